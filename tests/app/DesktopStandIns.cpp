#include "DesktopStandIns.h"

#include "Wait.h"

#include <QProcessEnvironment>
#include <QStringList>
#include <QUrl>

#include <fstream>

void writeXdgOpenStandIn(const std::filesystem::path& folder, const std::filesystem::path& record)
{
    std::filesystem::create_directories(folder);
    const std::filesystem::path script = folder / "xdg-open";
    // "$*" joins all arguments with spaces, so each call adds exactly one line to the record.
    std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$*\" >> '" << record.string() << "'\n";
    // owner_all sets read, write and execute for the owner only, which makes the script runnable.
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
}

bool startFileManagerStandIn(ChildProcess& process, const SessionBus& bus, const std::filesystem::path& record,
                             bool fail, std::chrono::milliseconds timeout)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
    process.setProcessEnvironment(environment);
    QStringList arguments{QString::fromStdString(record.string())};
    if (fail)
        arguments << QStringLiteral("--fail");
    process.start(QStringLiteral(MORLINDO_FAKE_FILE_MANAGER), arguments);
    return pollUntil([&] { return bus.hasOwner(QStringLiteral("org.freedesktop.FileManager1")); }, timeout);
}

std::string fileUri(const std::filesystem::path& path)
{
    return QUrl::fromLocalFile(QString::fromStdString(path.string())).toString(QUrl::FullyEncoded).toStdString();
}
