#include "app/DesktopServices.h"

#include "DesktopStandIns.h"
#include "SessionBus.h"
#include "Wait.h"
#include "support/EventLoop.h"
#include "support/FileText.h"
#include "support/TempDir.h"

#include <QDBusConnection>
#include <QFile>

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

namespace {

// The xdg-open stand-in, first on PATH. One for the whole test process: Qt looks for xdg-open once and keeps what
// it found.
class XdgOpenStandIn {
public:
    // Built on first use and kept for the whole process, so PATH is changed once and keeps
    // pointing at the script that Qt found.
    static XdgOpenStandIn& instance()
    {
        static XdgOpenStandIn standIn;
        return standIn;
    }

    // Forgets the calls so far.
    void clear() { std::filesystem::remove(record()); }
    bool called() const { return std::filesystem::exists(record()); }
    // Waits for the detached xdg-open to have written its line.
    std::string calls() const
    {
        pollUntil([this] { return called(); });
        return fileText(record());
    }

private:
    XdgOpenStandIn()
    {
        writeXdgOpenStandIn(m_dir / "bin", record());
        qputenv("PATH", QFile::encodeName(QString::fromStdString((m_dir / "bin").string())) + ':' + qgetenv("PATH"));
        // Qt asks these before xdg-open.
        qunsetenv("BROWSER");
        qunsetenv("DEFAULT_BROWSER");
    }
    std::filesystem::path record() const { return m_dir / "xdg-open.log"; }

    TempDir m_dir;
};

} // namespace

TEST(DesktopServices, RevealShowsTheFileInTheFileManagerOrElseOpensItsFolder)
{
    enum class FileManager { answers, fails, absent, noBus };
    const struct {
        const char* name;
        FileManager fileManager;
        bool throughFileManager;
    } cases[] = {
        {"a file manager shows the file", FileManager::answers, true},
        {"the file manager cannot show it", FileManager::fails, false},
        {"no file manager on the bus", FileManager::absent, false},
        {"no session bus", FileManager::noBus, false},
    };
    // Each case has its own temporary folder and its own bus, so one case's file manager cannot
    // answer another case.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::filesystem::path folder = dir / "data home" / "morlindo";
        const std::filesystem::path file = folder / "morlindo.sqlite";
        const std::filesystem::path fileManagerRecord = dir / "file-manager.log";
        XdgOpenStandIn& xdgOpen = XdgOpenStandIn::instance();
        xdgOpen.clear();
        SessionBus bus;

        ChildProcess fileManager;
        if (c.fileManager == FileManager::answers || c.fileManager == FileManager::fails) {
            ASSERT_TRUE(
                startFileManagerStandIn(fileManager, bus, fileManagerRecord, c.fileManager == FileManager::fails));
        }

        const QString connectionName = QStringLiteral("desktop-services-test");
        std::optional<bool> revealedThroughFileManager;
        {
            // With no bus, the connection goes to an address where nothing listens, so the file
            // manager can never be reached.
            QDBusConnection connection = c.fileManager == FileManager::noBus
                ? QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"), connectionName)
                : QDBusConnection::connectToBus(bus.address(), connectionName);
            // The scope ends services and the connection object before disconnectFromBus, so the
            // next case can connect again under the same name.
            DesktopServices services(connection);
            QObject::connect(&services, &DesktopServices::revealed,
                             [&](bool throughFileManager) { revealedThroughFileManager = throughFileManager; });
            services.reveal(file);
            ASSERT_TRUE(processEventsUntil([&] { return revealedThroughFileManager.has_value(); }));
        }
        QDBusConnection::disconnectFromBus(connectionName);

        EXPECT_EQ(*revealedThroughFileManager, c.throughFileManager);
        if (c.fileManager == FileManager::answers || c.fileManager == FileManager::fails) {
            // The file manager is asked for the file even in the case where it then refuses.
            EXPECT_EQ(fileText(fileManagerRecord), "ShowItems " + fileUri(file) + "\n");
        }
        // When the file manager did not show the file, the file's folder, not the file, goes to
        // xdg-open.
        if (!c.throughFileManager) {
            EXPECT_EQ(xdgOpen.calls(), fileUri(folder) + "\n");
        }
    }
}

TEST(DesktopServices, AddressesGoToTheDefaultApplication)
{
    for (const char* address : {"mailto:feedback@morlindo.example", "https://morlindo.example/releases"}) {
        SCOPED_TRACE(address);
        XdgOpenStandIn& xdgOpen = XdgOpenStandIn::instance();
        xdgOpen.clear();
        // open is static and is not given a bus connection.
        DesktopServices::open(QUrl(QString::fromUtf8(address)));
        EXPECT_EQ(xdgOpen.calls(), std::string(address) + "\n");
    }
}
