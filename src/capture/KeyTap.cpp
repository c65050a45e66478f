#include "capture/KeyTap.h"

#include <utility>

KeyTap::KeyTap(KeyHandler onKey, std::unique_ptr<KeyTapBackend> backend)
    : m_onKey(std::move(onKey))
    , m_backend(std::move(backend))
{
}

KeyTap::~KeyTap()
{
    stop();
}

bool KeyTap::start()
{
    if (m_started)
        return true;
    m_started = m_backend->start(m_onKey);
    return m_started;
}

void KeyTap::stop()
{
    if (!m_started)
        return;
    m_backend->stop();
    m_started = false;
}

bool KeyTap::hasPermission()
{
    return m_backend->hasPermission();
}

void KeyTap::requestPermission()
{
}
