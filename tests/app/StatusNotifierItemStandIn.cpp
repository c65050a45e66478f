#include "StatusNotifierItemStandIn.h"

#include "SessionBus.h"

#include <QProcessEnvironment>

#include <algorithm>
#include <stdexcept>

StatusNotifierItemStandIn::StatusNotifierItemStandIn(const SessionBus& bus, const Setting& setting)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
    m_process.setProcessEnvironment(environment);
    // Its standard error goes straight to the test's own, so only standard output is read as
    // calls.
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QStringList arguments{QStringLiteral("--id"), QString::fromStdString(setting.id)};
    if (setting.itemIsMenu)
        arguments << QStringLiteral("--item-is-menu");
    if (!setting.label.empty())
        arguments << QStringLiteral("--label") << QString::fromStdString(setting.label);
    if (setting.refuseActivate)
        arguments << QStringLiteral("--refuse-activate");
    m_process.start(QStringLiteral(MORLINDO_FAKE_STATUS_NOTIFIER_ITEM), arguments);
    if (!m_process.waitForStarted())
        throw std::runtime_error("fake_status_notifier_item did not start: " + m_process.errorString().toStdString());
}

const std::vector<std::string>& StatusNotifierItemStandIn::calls()
{
    // Output can stop mid-line, so the tail after the last '\n' waits in m_partialLine for a later
    // read. For example, "Activate 10 20\nAbout" adds one call and keeps "About".
    m_partialLine += m_process.readAllStandardOutput();
    for (qsizetype end = m_partialLine.indexOf('\n'); end >= 0; end = m_partialLine.indexOf('\n')) {
        m_calls.push_back(m_partialLine.left(end).toStdString());
        m_partialLine.remove(0, end + 1);
    }
    return m_calls;
}

bool StatusNotifierItemStandIn::hasCall(const std::string& line)
{
    const std::vector<std::string>& all = calls();
    return std::find(all.begin(), all.end(), line) != all.end();
}

void StatusNotifierItemStandIn::forgetCalls()
{
    // Drains first, so lines already written but not yet read are forgotten too and do not turn up
    // after the clear.
    calls();
    m_calls.clear();
}
