#include "TextRecognition.h"

#include <QBuffer>
#include <QPainter>
#include <QProcess>
#include <QProcessEnvironment>

#include <stdexcept>

namespace {

// Tesseract reads glyphs of 20 to 40 pixels best; panels draw 11 to 16.
constexpr int enlargement = 3;
constexpr int margin = 16;
// Generous: many tests may read at once. Only a failure waits this long.
constexpr int timeoutMs = 120000;

// Dark text on white, enlarged, with a margin: the page tesseract is made for.
QImage prepared(const QImage& image)
{
    QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
    qint64 sum = 0;
    for (int y = 0; y < grey.height(); ++y) {
        const uchar* line = grey.constScanLine(y);
        for (int x = 0; x < grey.width(); ++x)
            sum += line[x];
    }
    if (sum < qint64(128) * grey.width() * grey.height())
        grey.invertPixels();
    const QImage large = grey.scaled(grey.size() * enlargement, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QImage page(large.size() + QSize(2 * margin, 2 * margin), QImage::Format_Grayscale8);
    page.fill(Qt::white);
    QPainter painter(&page);
    painter.drawImage(margin, margin, large);
    return page;
}

} // namespace

std::string recognizedText(const QImage& image)
{
    if (image.isNull())
        return {};
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    prepared(image).save(&buffer, "PNG");

    QProcess tesseract;
    // One thread: tesseract's own threads only slow it down when tests run side by side.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("OMP_THREAD_LIMIT"), QStringLiteral("1"));
    tesseract.setProcessEnvironment(environment);
    // One line of text; no config files of the user's.
    tesseract.start(QStringLiteral("tesseract"),
                    {QStringLiteral("stdin"), QStringLiteral("stdout"), QStringLiteral("-l"), QStringLiteral("eng"),
                     QStringLiteral("--psm"), QStringLiteral("7")});
    if (!tesseract.waitForStarted(timeoutMs))
        throw std::runtime_error("tesseract did not start: " + tesseract.errorString().toStdString());
    tesseract.write(png);
    tesseract.closeWriteChannel();
    if (!tesseract.waitForFinished(timeoutMs) || tesseract.exitCode() != 0)
        throw std::runtime_error("tesseract failed: " + tesseract.readAllStandardError().toStdString());
    return QString::fromUtf8(tesseract.readAllStandardOutput()).simplified().toStdString();
}
