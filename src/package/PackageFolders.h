#pragma once
// Working folders of the conversion: listing, clearing and copying the flat folders a package is
// extracted into, and copying single files. Folder texts end in "/"; a path inside a folder is the
// folder text followed by the entry name.

#include "text/Errors.h"
#include "text/StrUtils.h"

#include <string>

namespace quillet {

// A working folder cannot be cleared safely (empty path, the filesystem root, a folder that is a
// symbolic link). The message names the path.
class EWorkFolderError : public Error {
public:
    using Error::Error;
};

// Every entry name of folder, in the order the directory search returns them, without the folder
// part. The entries "." and ".." are included when the filesystem reports them (Linux filesystems
// do). Every kind of entry counts: files, folders, symbolic links, hidden entries. A folder that
// does not exist or cannot be read gives an empty list. Never raises.
StringList ListFolderEntries(const std::string& folder);

// Deletes every non-folder entry directly in folder (a symbolic link is deleted as a link, its
// target is untouched), then removes the folder itself. Subfolders are left alone, so a folder that
// has one stays. Deletions and the removal that fail are ignored: leftovers stay, nothing raises.
// An empty folder text or a folder that does not exist does nothing.
void ClearFolderFiles(const std::string& folder);

// Copies every regular file directly in sourceFolder into targetFolder under the same name,
// replacing files already there. Subfolders, symbolic links and other special entries are skipped.
// Returns false, without creating targetFolder, when there is no regular file to copy (also when
// sourceFolder does not exist). Otherwise creates targetFolder when it is missing (one level: its
// parent must exist), copies and returns true. Raises EInOutError when targetFolder cannot be
// created or a file cannot be copied; files copied before the failure stay.
bool CopyFolderFiles(const std::string& sourceFolder, const std::string& targetFolder);

// Copies the bytes of the file source into target, creating target or replacing its content.
// Raises EInOutError naming the failing path when source is missing, unreadable or a folder,
// when target cannot be created or written, or when both name the same file (copying would
// truncate the source). Both files are closed on every path out.
void CopyFileBytes(const std::string& source, const std::string& target);

// Removes everything inside folder, recursively, and keeps the folder itself. Symbolic links found
// inside are removed as links and never followed, so nothing outside folder is touched. A folder
// that does not exist does nothing. Raises EWorkFolderError for an empty folder text, for the
// filesystem root and for a folder that is itself a symbolic link; raises EInOutError naming the
// entry when one cannot be removed (stale parts left behind could be taken for the next package's).
void ClearWorkDir(const std::string& folder);

} // namespace quillet
