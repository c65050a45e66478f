/*
 * Starts the AT-SPI bus launcher with the test's environment. It then polls until the name
 * org.a11y.Bus has an owner on the given session bus, or throws with the launcher's standard error
 * when the timeout passes first.
 */
#include "AccessibilityBus.h"

#include "SessionBus.h"
#include "Wait.h"

#include <stdexcept>

AccessibilityBus::AccessibilityBus(const QProcessEnvironment& environment, const SessionBus& bus,
                                   std::chrono::milliseconds timeout)
{
    m_launcher.setProcessEnvironment(environment);
    m_launcher.start(QStringLiteral("/usr/libexec/at-spi-bus-launcher"), {QStringLiteral("--launch-immediately")});
    if (!pollUntil([&] { return bus.hasOwner(QStringLiteral("org.a11y.Bus")); }, timeout))
        throw std::runtime_error("the AT-SPI bus did not come up: " + m_launcher.readAllStandardError().toStdString());
}
