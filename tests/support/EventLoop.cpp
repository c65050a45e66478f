#include "support/EventLoop.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTimer>

#include <algorithm>

bool processEventsUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout)
{
    const QDeadlineTimer deadline(timeout, Qt::PreciseTimer);
    // Wakes the loop at the deadline when nothing else does. Armed again each round: a timer may fire a little
    // before the deadline counts as passed, and the loop must not then wait for an event that never comes.
    QTimer wakeUp;
    wakeUp.setSingleShot(true);
    wakeUp.setTimerType(Qt::PreciseTimer);
    // done() is asked once per round and its answer kept: a state that holds only for a moment counts.
    while (true) {
        if (done())
            return true;
        if (deadline.hasExpired())
            return false;
        wakeUp.start(std::max<qint64>(deadline.remainingTime(), 1));
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
}
