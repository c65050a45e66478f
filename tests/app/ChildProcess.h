#pragma once

#include <QProcess>

#include <csignal>
#include <sys/prctl.h>

// A program that a test starts. It is killed when the object goes, and also when the test process dies first.
class ChildProcess : public QProcess {
public:
    ChildProcess()
    {
        setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    }
    ~ChildProcess() override
    {
        if (state() != QProcess::NotRunning) {
            kill();
            waitForFinished();
        }
    }
};
