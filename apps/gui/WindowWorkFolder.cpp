/*
 * Opens the window's working folder. It chooses a base folder, passing an empty application folder
 * for an installed copy, removes abandoned private folders below that base, then creates a new
 * private folder there.
 */
#include "WindowWorkFolder.h"

#include "batch/Batch.h"

#include <filesystem>

namespace fs = std::filesystem;

namespace quillet {

bool IsInstalledCopy(const std::string& appDir) {
    std::error_code ec;
    // The error code keeps a failing check from throwing; a failed check counts as false.
    return !fs::exists(fs::path(appDir) / "help.htm", ec) &&
           fs::is_directory(fs::path(appDir) / ".." / "share" / "quillet", ec);
}

std::unique_ptr<WorkFolder> OpenWindowWorkFolder(const std::string& appDir, const std::string& cacheDir) {
    const std::string base = ChooseWorkDir(IsInstalledCopy(appDir) ? std::string() : appDir, cacheDir);
    RemoveAbandonedWorkFolders(base);
    return WorkFolder::CreatePrivate(base);
}

} // namespace quillet
