#include "capture/evdev/EvdevKeyTapBackend.h"

#include "capture/evdev/EvdevKeyboard.h"
#include "capture/evdev/UniqueFd.h"

#include <QFileSystemWatcher>
#include <QString>

#include <libevdev/libevdev.h>
#include <linux/input.h>

#include <algorithm>
#include <array>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include <fcntl.h>

namespace {

constexpr std::array letterKeys{
    KEY_A, KEY_B, KEY_C, KEY_D, KEY_E, KEY_F, KEY_G, KEY_H, KEY_I, KEY_J, KEY_K, KEY_L, KEY_M,
    KEY_N, KEY_O, KEY_P, KEY_Q, KEY_R, KEY_S, KEY_T, KEY_U, KEY_V, KEY_W, KEY_X, KEY_Y, KEY_Z,
};

// Mice, power buttons and media remotes report EV_KEY too; a keyboard is what one types on.
bool isKeyboard(const libevdev* device)
{
    auto reports = [device](unsigned key) { return libevdev_has_event_code(device, EV_KEY, key) != 0; };
    return reports(KEY_BACKSPACE) && std::ranges::all_of(letterKeys, reports);
}

// The device, open for reading and non-blocking, when it is a keyboard this user may read; else nothing.
UniqueFd openKeyboard(const std::filesystem::path& path)
{
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!fd)
        return {};
    libevdev* device = nullptr;
    if (libevdev_new_from_fd(fd.get(), &device) < 0)
        return {};
    const bool keyboard = isKeyboard(device);
    libevdev_free(device);
    return keyboard ? std::move(fd) : UniqueFd();
}

std::vector<std::filesystem::path> eventDevices(const std::filesystem::path& directory)
{
    std::vector<std::filesystem::path> devices;
    // A directory that cannot be read, or stops being readable, simply lists what was read so far.
    std::error_code error;
    for (std::filesystem::directory_iterator entry(directory, error), end; !error && entry != end;
         entry.increment(error)) {
        if (std::string_view(entry->path().filename().c_str()).starts_with("event"))
            devices.push_back(entry->path());
    }
    return devices;
}

} // namespace

EvdevKeyTapBackend::EvdevKeyTapBackend(std::filesystem::path inputDirectory)
    : m_inputDirectory(std::move(inputDirectory))
{
}

EvdevKeyTapBackend::~EvdevKeyTapBackend() = default;

bool EvdevKeyTapBackend::start(KeyHandler onKey)
{
    std::error_code error;
    if (!std::filesystem::is_directory(m_inputDirectory, error))
        return false;

    m_onKey = std::move(onKey);
    m_modifiers = HeldModifiers();
    // Watch before the first look, so that a keyboard plugged in meanwhile is not missed.
    m_watcher = std::make_unique<QFileSystemWatcher>();
    m_watcher->addPath(QString::fromStdString(m_inputDirectory.string()));
    QObject::connect(m_watcher.get(), &QFileSystemWatcher::directoryChanged, m_watcher.get(),
                     [this] { followKeyboards(); });
    followKeyboards();

    if (m_keyboards.empty()) {
        stop();
        return false;
    }
    return true;
}

void EvdevKeyTapBackend::stop()
{
    m_keyboards.clear();
    m_watcher.reset();
    m_onKey = nullptr;
}

bool EvdevKeyTapBackend::hasPermission()
{
    return std::ranges::any_of(eventDevices(m_inputDirectory),
                               [](const std::filesystem::path& path) { return static_cast<bool>(openKeyboard(path)); });
}

// Called at the start and whenever an entry under the input directory comes, goes or changes its permissions
// (udev sets those just after a device appears).
void EvdevKeyTapBackend::followKeyboards()
{
    const std::vector<std::filesystem::path> present = eventDevices(m_inputDirectory);
    std::erase_if(m_keyboards, [&present](const auto& keyboard) {
        return keyboard.second->isGone() || std::ranges::find(present, keyboard.first) == present.end();
    });
    for (const std::filesystem::path& path : present) {
        if (m_keyboards.contains(path))
            continue;
        if (UniqueFd fd = openKeyboard(path))
            m_keyboards.emplace(path, std::make_unique<EvdevKeyboard>(std::move(fd), m_modifiers, m_onKey));
    }
}
