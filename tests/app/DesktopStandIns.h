#pragma once

#include "ChildProcess.h"
#include "SessionBus.h"

#include <chrono>
#include <filesystem>
#include <string>

// Stand-ins for the desktop programs that morlindo hands files and addresses to. Each writes down what it was
// given instead of doing it, so that a test can read what reached the desktop.

// Writes into folder an executable xdg-open that appends its arguments to record, one call a line.
void writeXdgOpenStandIn(const std::filesystem::path& folder, const std::filesystem::path& record);

// Starts fake_file_manager as process on bus; it appends "ShowItems <uri>..." to record for each call and, with
// fail, answers each call with an error. Returns whether it owns org.freedesktop.FileManager1 within the timeout.
bool startFileManagerStandIn(ChildProcess& process, const SessionBus& bus, const std::filesystem::path& record,
                             bool fail = false, std::chrono::milliseconds timeout = std::chrono::seconds(10));

// The URI of a local file as morlindo hands it to the file manager.
std::string fileUri(const std::filesystem::path& path);
