#pragma once

#include "ChildProcess.h"
#include "support/TempDir.h"

#include <QString>
#include <QStringList>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

// The real morlindo binary, started as a desktop would start it, with its folders in a test's temporary folder.
struct ProgramSetting {
    std::string displayName;
    std::filesystem::path dataHome;
    std::filesystem::path configHome;
    // DBUS_SESSION_BUS_ADDRESS; empty: a bus that does not exist.
    QString busAddress;
    // Put first on PATH, for stand-ins of desktop programs; empty: PATH as it is.
    std::filesystem::path programsFolder;
    // Set last, over everything above: a desktop's own variables, such as SESSION_MANAGER.
    std::vector<std::pair<QString, QString>> variables;
};

class RunningProgram : public ChildProcess {
public:
    // arguments: the command line, such as {"-display", ":3"}.
    explicit RunningProgram(const ProgramSetting& setting, const QStringList& arguments = {});

    // Waits for the end and returns the exit status; -1 when it did not end within the timeout or crashed.
    int waitForExit(int timeoutMs = 30000);
    void sendSignal(int signalNumber);

private:
    TempDir m_runtimeDir;
};
