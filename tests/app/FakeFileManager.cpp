// A file manager for tests: owns org.freedesktop.FileManager1 on the session bus that DBUS_SESSION_BUS_ADDRESS
// names and appends one line per ShowItems call to a record file: "ShowItems <uri> <uri>...". With --fail it
// records the call and answers with an error, as a file manager that cannot show the file would.
//   fake_file_manager <record file> [--fail]
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusError>
#include <QFile>
#include <QStringList>

#include <cstdio>

class FileManager : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")

public:
    FileManager(QString recordPath, bool fail)
        : m_recordPath(std::move(recordPath))
        , m_fail(fail)
    {
    }

public slots:
    void ShowItems(const QStringList& uris, const QString& startupId)
    {
        Q_UNUSED(startupId);
        QFile record(m_recordPath);
        if (record.open(QIODevice::Append | QIODevice::Text))
            record.write((QStringLiteral("ShowItems ") + uris.join(QLatin1Char(' ')) + QLatin1Char('\n')).toUtf8());
        if (m_fail)
            sendErrorReply(QDBusError::Failed, QStringLiteral("cannot show that"));
    }

private:
    QString m_recordPath;
    bool m_fail;
};

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() < 2) {
        std::fputs("usage: fake_file_manager <record file> [--fail]\n", stderr);
        return 2;
    }
    FileManager fileManager(arguments.at(1), arguments.contains(QStringLiteral("--fail")));
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), &fileManager,
                            QDBusConnection::ExportAllSlots)
        || !bus.registerService(QStringLiteral("org.freedesktop.FileManager1"))) {
        std::fprintf(stderr, "fake_file_manager: %s\n", qPrintable(bus.lastError().message()));
        return 1;
    }
    return QCoreApplication::exec();
}

#include "FakeFileManager.moc"
