#include "capture/evdev/EvdevKeyboard.h"

#include <QSocketNotifier>

#include <array>
#include <cerrno>
#include <cstddef>
#include <utility>

#include <unistd.h>

namespace {

// Records taken per read; the loop reads again until the device has none left.
constexpr std::size_t eventsPerRead = 64;

} // namespace

EvdevKeyboard::EvdevKeyboard(UniqueFd device, KeyTranslator& translator, const KeyTapBackend::KeyHandler& onKey)
    : m_device(std::move(device))
    , m_decoder(translator)
    , m_onKey(onKey)
    , m_notifier(std::make_unique<QSocketNotifier>(m_device.get(), QSocketNotifier::Read))
{
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, m_notifier.get(), [this] { readEvents(); });
}

EvdevKeyboard::~EvdevKeyboard()
{
    close();
}

void EvdevKeyboard::readEvents()
{
    std::array<input_event, eventsPerRead> events;
    while (m_device) {
        const ssize_t bytes = ::read(m_device.get(), events.data(), sizeof(events));
        if (bytes < 0 && errno == EINTR)
            continue;
        if (bytes < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return;
        if (bytes <= 0) {
            // End of file, or ENODEV from an unplugged keyboard.
            close();
            return;
        }
        // evdev hands out whole records only.
        const std::size_t count = static_cast<std::size_t>(bytes) / sizeof(input_event);
        for (std::size_t i = 0; i < count; ++i) {
            if (const std::optional<KeyDown> key = m_decoder.decode(events[i]))
                m_onKey(key->keyCode, key->flags);
        }
    }
}

void EvdevKeyboard::close()
{
    // The notifier must let go of the descriptor before it is closed.
    if (m_notifier)
        m_notifier->setEnabled(false);
    m_device.reset();
}
