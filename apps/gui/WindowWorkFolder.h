#pragma once
// The folder the window extracts every package into, held for the window's whole life.

#include <string>

namespace quillet {

class WindowWorkFolder {
public:
    // Takes appDir + "/tmp/" (appDir is the application folder) or, when that cannot be written or
    // the tool runs from an installed copy, cacheDir + "/tmp/" (the user's cache folder), and locks
    // it so that a second window never extracts into the same folder: a window that finds it
    // locked works in a private folder below the system's temporary folder instead. Raises
    // EInOutError when no folder can be used.
    WindowWorkFolder(const std::string& appDir, const std::string& cacheDir);
    // Removes everything the window extracted and the folder itself, then releases the lock.
    ~WindowWorkFolder();
    WindowWorkFolder(const WindowWorkFolder&) = delete;
    WindowWorkFolder& operator=(const WindowWorkFolder&) = delete;

    // The folder, ending in "/".
    const std::string& path() const { return m_path; }
    // True when another window held the shared folder and this one works in a private folder.
    bool isPrivate() const { return m_private; }

    // True when appDir is the program folder of an installed copy (its data lives in
    // appDir + "/../share/quillet"), which is no place for working files.
    static bool IsInstalledCopy(const std::string& appDir);

private:
    std::string m_path;
    int m_lockFd = -1;
    bool m_private = false;
};

} // namespace quillet
