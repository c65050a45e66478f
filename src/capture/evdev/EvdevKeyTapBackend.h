#pragma once

#include "capture/KeyTapBackend.h"
#include "capture/KeyTranslation.h"

#include <filesystem>
#include <map>
#include <memory>

class EvdevKeyboard;
class QFileSystemWatcher;

// Reads every keyboard under /dev/input (a device that reports backspace and the letter keys), for Wayland and any
// session that is not X11. Follows keyboards that are plugged in or out while it runs. Opens the devices read-only
// and never grabs them, so every key still reaches the desktop.
class EvdevKeyTapBackend : public KeyTapBackend {
public:
    explicit EvdevKeyTapBackend(std::filesystem::path inputDirectory = "/dev/input");
    ~EvdevKeyTapBackend() override;

    // False when no keyboard can be opened.
    bool start(KeyHandler onKey) override;
    void stop() override;
    // Whether at least one keyboard can be opened for reading (on most systems: the user is in the input group).
    bool hasPermission() override;

private:
    void followKeyboards();

    std::filesystem::path m_inputDirectory;
    KeyHandler m_onKey;
    // Shared by the keyboards, which let go of what they hold when they go: declared before them.
    HeldModifiers m_modifiers;
    std::unique_ptr<QFileSystemWatcher> m_watcher;
    std::map<std::filesystem::path, std::unique_ptr<EvdevKeyboard>> m_keyboards;
};
