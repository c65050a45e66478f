#include "app/TrayLabel.h"

#include <QCoreApplication>

TrayLabel trayLabel(bool isRecording, bool showAccuracy, std::optional<double> accuracy)
{
    TrayLabel label;
    label.image = isRecording ? TrayIconImage::keyboardFill : TrayIconImage::keyboard;
    if (showAccuracy && accuracy) {
        // "%.1f": one decimal, with a point whatever the locale.
        label.text = QCoreApplication::translate("TrayLabel", "%1%").arg(QString::asprintf("%.1f", *accuracy));
    }
    return label;
}

QString trayToolTip(const TrayLabel& label)
{
    return label.text.isEmpty() ? QStringLiteral("morlindo") : label.text;
}
