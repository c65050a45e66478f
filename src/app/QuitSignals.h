#pragma once

#include <QObject>

#include <memory>

class QSocketNotifier;

// Turns SIGTERM, SIGINT and SIGHUP into received() on the main thread, so that the program can end a recording
// session and write what it holds before it exits. The signal handler only writes the signal's number into a
// pipe that the event loop reads; signals that arrive while the program is ending are read and dropped by the
// same path, so they cannot cut a write short. One object per process. Its destruction leaves the three signals
// ignored: by then the program is on its way out, and a late signal must not turn a clean end into a killed one.
class QuitSignals : public QObject {
    Q_OBJECT

public:
    // Throws std::system_error when the pipe cannot be made or a handler cannot be installed, and then leaves the
    // three signals as they were.
    explicit QuitSignals(QObject* parent = nullptr);
    ~QuitSignals() override;

signals:
    void received(int signalNumber);

private:
    void readPipe();

    std::unique_ptr<QSocketNotifier> m_notifier;
};
