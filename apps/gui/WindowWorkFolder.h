#pragma once
// Where the window extracts its packages.

#include "batch/WorkFolder.h"

#include <memory>
#include <string>

namespace quillet {

// The window's working folder: a private, locked folder (WorkFolder::CreatePrivate) below
// appDir + "/tmp/" (appDir is the application folder), or below cacheDir + "/tmp/" (the user's cache
// folder) when the application folder cannot be written or the tool runs from an installed copy.
// Each window has its own, so two windows never extract into the same folder; it is removed with
// everything in it when the window goes. Private folders left there by windows that ended without
// removing theirs are removed first. Raises EInOutError when no folder can be used.
std::unique_ptr<WorkFolder> OpenWindowWorkFolder(const std::string& appDir, const std::string& cacheDir);

// True when appDir is the program folder of an installed copy (its data lives in
// appDir + "/../share/quillet"), which is no place for working files.
bool IsInstalledCopy(const std::string& appDir);

} // namespace quillet
