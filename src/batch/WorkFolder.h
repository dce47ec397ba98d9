#pragma once
// The working folder a run extracts packages into, held for the whole run so that no other run
// shares it, and never one that holds the user's own files.
//
// Two kinds exist. A private folder is made below a temporary folder, named
// "quillet-work-<process id>-XXXXXX", and removed when the run ends; a run killed before that
// leaves it behind, and a later run removes it. A named folder is one the user chose: it stays,
// and only its subfolder "package/" is ever emptied, which is refused when "package/" holds files
// this tool did not put there.
//
// Both are locked with an advisory lock (flock) on a file in the folder: "quillet.lock" in a
// private folder, ".quillet.lock" in a named one. The operating system drops the lock when the
// process ends in any way, so a folder whose lock can be taken belongs to no running process.

#include "package/PackageFolders.h"

#include <memory>
#include <string>

namespace quillet {

// Another run holds the working folder. The message names the folder.
class EWorkFolderBusy : public EWorkFolderError {
public:
    using EWorkFolderError::EWorkFolderError;
};

class WorkFolder {
public:
    // Prefix of the private folders' names.
    static constexpr const char* kPrivatePrefix = "quillet-work-";

    // Creates, locks and returns a private folder below tempBase (which must exist). Raises
    // EInOutError naming the folder when it cannot be created or locked.
    static std::unique_ptr<WorkFolder> CreatePrivate(const std::string& tempBase);

    // Takes the folder dir for this run: creates it when missing (with its parents), locks it and
    // prepares dir/package/. A package/ folder is created and marked (the file ".quillet-package"
    // beside it) when missing, adopted and marked when empty, and used when marked. Raises
    // EWorkFolderBusy when another run holds dir; EWorkFolderError when package/ is not a real
    // folder or holds entries this tool did not make; EInOutError (with the operating system's
    // reason) when dir cannot be created, or the lock or the mark cannot be written. Every message
    // names the folder.
    static std::unique_ptr<WorkFolder> OpenNamed(const std::string& dir);

    // A private folder is removed with everything in it; a named one keeps its content. The lock is
    // released last.
    ~WorkFolder();
    WorkFolder(const WorkFolder&) = delete;
    WorkFolder& operator=(const WorkFolder&) = delete;

    // The folder itself, without a trailing "/".
    const std::string& root() const { return m_root; }
    // The folder packages are extracted into, ending in "/": root() + "/package/".
    const std::string& packageDir() const { return m_packageDir; }
    bool isPrivate() const { return m_private; }

    // Removes a private folder now (the destructor then has nothing left to do); does nothing for
    // a named one. Never raises; what cannot be removed stays.
    void removePrivate() noexcept;

private:
    WorkFolder(std::string root, int lockFd, bool isPrivate);

    std::string m_root;
    std::string m_packageDir;
    int m_lockFd;
    bool m_private;
};

// Removes the private folders directly below tempBase whose run has ended: folders (not links)
// named with WorkFolder::kPrivatePrefix, owned by this user, holding a lock file that no process
// holds. A folder without a lock file is left alone: its run may be creating it right now. Returns
// the number of folders removed. Never raises.
int RemoveAbandonedWorkFolders(const std::string& tempBase);

} // namespace quillet
