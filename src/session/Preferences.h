#pragma once

#include <QHash>
#include <QObject>
#include <QSettings>
#include <QString>

namespace PreferenceKey {
inline const QString showAccuracyInMenuBar = QStringLiteral("showAccuracyInMenuBar");
inline const QString playSessionBell = QStringLiteral("playSessionBell");
} // namespace PreferenceKey

// The user's boolean preferences, with defaults registered by the program at start-up. A key the user has set
// reads as set; otherwise it reads its registered default, and false without one. Registered defaults belong to
// this object and are never written, so the program keeps one Preferences and hands it to whoever reads.
// Main thread only.
class Preferences : public QObject {
    Q_OBJECT

public:
    // The user's settings: organisation and application "morlindo", user scope, native format
    // (~/.config/morlindo/morlindo.conf unless XDG_CONFIG_HOME says otherwise).
    Preferences();
    // A settings file of the caller's choosing, in INI format, the native format on Linux.
    explicit Preferences(const QString& iniPath);

    // Adds to the defaults registered before; a key registered again takes the new value.
    void registerDefaults(const QHash<QString, bool>& defaults);

    bool boolValue(const QString& key) const { return boolValue(key, false); }
    // As above, but a key with neither a value nor a registered default reads declaredDefault: the default that a
    // reader declares for itself without registering it.
    bool boolValue(const QString& key, bool declaredDefault) const;
    // Emits changed(key) after the value is stored, also when it is the value already held.
    void setBool(const QString& key, bool value);

signals:
    void changed(const QString& key);

private:
    QSettings m_settings;
    QHash<QString, bool> m_defaults;
};
