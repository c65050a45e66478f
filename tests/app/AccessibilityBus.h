#pragma once

#include "ProcessGroup.h"

#include <QProcessEnvironment>

#include <chrono>

class SessionBus;

// The AT-SPI bus of a desktop session (at-spi-bus-launcher, which starts the bus daemon and the registry), on a
// test's private session bus, so that programs publish their user interface for AccessibleDesktop to read.
// Ends with the object.
class AccessibilityBus {
public:
    // Throws std::runtime_error when it does not come up within the timeout.
    AccessibilityBus(const QProcessEnvironment& environment, const SessionBus& bus, std::chrono::milliseconds timeout);

private:
    ProcessGroup m_launcher;
};
