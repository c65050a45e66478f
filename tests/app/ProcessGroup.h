#pragma once

#include "ChildProcess.h"

#include <csignal>

#include <sys/prctl.h>
#include <unistd.h>

// A program together with whatever it starts in turn (a desktop shell starts Xwayland, the AT-SPI bus starts a
// bus daemon and a registry), all ended at once with the object or by stop(). Like ChildProcess, the program
// itself also ends when the test process dies first.
class ProcessGroup : public ChildProcess {
public:
    ProcessGroup()
    {
        setChildProcessModifier([] {
            ::setpgid(0, 0);
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        });
    }
    ~ProcessGroup() override { stop(); }

    // Ends the whole group now, as a crash would, and waits for the program.
    void stop()
    {
        if (state() != QProcess::NotRunning) {
            ::kill(-static_cast<pid_t>(processId()), SIGKILL);
            waitForFinished();
        }
    }
};
