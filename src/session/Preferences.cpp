#include "session/Preferences.h"

namespace {
const QString organisationAndApplication = QStringLiteral("morlindo");
} // namespace

Preferences::Preferences()
    : m_settings(QSettings::NativeFormat, QSettings::UserScope, organisationAndApplication, organisationAndApplication)
{
}

Preferences::Preferences(const QString& iniPath)
    : m_settings(iniPath, QSettings::IniFormat)
{
}

void Preferences::registerDefaults(const QHash<QString, bool>& defaults)
{
    m_defaults.insert(defaults);
}

bool Preferences::boolValue(const QString& key, bool declaredDefault) const
{
    if (m_settings.contains(key))
        return m_settings.value(key).toBool();
    return m_defaults.value(key, declaredDefault);
}

void Preferences::setBool(const QString& key, bool value)
{
    m_settings.setValue(key, value);
    emit changed(key);
}
