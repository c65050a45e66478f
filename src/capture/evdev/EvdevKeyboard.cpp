#include "capture/evdev/EvdevKeyboard.h"

#include <QSocketNotifier>

#include <array>
#include <cerrno>
#include <climits>
#include <cstddef>
#include <utility>

#include <sys/ioctl.h>
#include <unistd.h>

namespace {

// Records taken per read; the loop reads again until the device has none left.
constexpr std::size_t eventsPerRead = 64;

// The kernel fills its bit masks as arrays of longs.
constexpr std::size_t bitsPerLong = sizeof(unsigned long) * CHAR_BIT;
template <std::size_t bits> using KernelBits = std::array<unsigned long, (bits + bitsPerLong - 1) / bitsPerLong>;

template <std::size_t bits> bool testBit(const KernelBits<bits>& mask, std::size_t bit)
{
    return ((mask[bit / bitsPerLong] >> (bit % bitsPerLong)) & 1UL) != 0;
}

} // namespace

std::optional<DeviceKeyState> readDeviceKeyState(int fd)
{
    KernelBits<KEY_CNT> keys{};
    KernelBits<LED_CNT> leds{};
    if (::ioctl(fd, EVIOCGKEY(sizeof(keys)), keys.data()) < 0 || ::ioctl(fd, EVIOCGLED(sizeof(leds)), leds.data()) < 0)
        return std::nullopt;
    DeviceKeyState state;
    for (std::size_t key = 0; key < KEY_CNT; ++key)
        state.keys[key] = testBit<KEY_CNT>(keys, key);
    state.capsLockLit = testBit<LED_CNT>(leds, LED_CAPSL);
    return state;
}

EvdevKeyboard::EvdevKeyboard(UniqueFd device, HeldModifiers& modifiers, const KeyTapBackend::KeyHandler& onKey,
                             StateReader readState)
    : m_device(std::move(device))
    , m_readState(std::move(readState))
    , m_decoder(modifiers, [this] { return m_readState(m_device.get()); })
    , m_onKey(onKey)
    , m_notifier(std::make_unique<QSocketNotifier>(m_device.get(), QSocketNotifier::Read))
{
    m_decoder.open();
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
            break;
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
    // Only once the device has nothing left: the state read after lost events is then newer than all that was read.
    if (m_device)
        m_decoder.finishRead();
}

void EvdevKeyboard::close()
{
    // The notifier must let go of the descriptor before it is closed.
    if (m_notifier)
        m_notifier->setEnabled(false);
    m_device.reset();
    m_decoder.close();
}
