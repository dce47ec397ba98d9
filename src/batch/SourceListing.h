#pragma once
// The list of source documents of a folder: the names whose extension matches the picker mask,
// sorted without regard to case, and their sizes.

#include "text/StrUtils.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quillet {

// The extensions of a picker mask. Every "*" is dropped; the rest is split at ";" when it has one,
// otherwise at "," when it has one, otherwise it is the only entry. Entries keep their blanks and
// their case: "*.docx" gives {".docx"}, "*.docx; *.dotx" gives {".docx", " .dotx"}.
StringList SplitMask(std::string_view mask);

// How often name matches the mask: the number of entries of SplitMask(mask) equal to the name's
// extension (from its last "." on, empty without a dot) lower-cased in ASCII. "REPORT.DOCX"
// matches "*.docx" once; a mask entry in capitals matches nothing.
int MaskMatchCount(std::string_view name, std::string_view mask);

// Fills files with the names (without folder) of the entries of folder, a path ending in "/", whose
// extension matches an entry of SplitMask(mask), and sizes with their sizes in bytes, one per name.
// The extension is the name from its last "." on (empty without a dot), lower-cased in ASCII before
// it is compared exactly with each mask entry, so "REPORT.DOCX" matches ".docx" and a mask entry in
// capitals matches nothing. A name is added once per equal mask entry. Every kind of entry counts,
// so a folder named "old.docx" is listed; "." and ".." never are. The names are sorted by
// CompareNamesIgnoringCase; a size is FileSizeOf(folder + name), 0 when it cannot be found.
// Both lists are emptied first. Returns false, with both lists empty, when the folder cannot be
// searched (missing, not a folder, not readable); true otherwise, also when nothing matched.
bool ListSourceFiles(const std::string& folder, std::string_view mask, StringList& files,
                     std::vector<std::int64_t>& sizes);

// What a source path names, found without opening it (opening a named pipe would wait for a
// writer).
enum class SourceKind {
    Document,   // a regular file, or a link to one
    Folder,     // a folder, or a link to one
    NotAFile,   // something that can hold no document: a named pipe, a socket, a device, a dangling link
    Missing,    // nothing at all by that name
    Unreachable // it cannot be looked at: the operating system's reason says why
};

struct SourceInfo {
    SourceKind kind = SourceKind::Missing;
    // For NotAFile what the path names ("a named pipe (FIFO)", "a socket", "a device", "a symbolic
    // link to nothing"); for Unreachable the operating system's reason ("Permission denied").
    std::string reason;
    // The file's identity (Document and Folder), telling two spellings of one file apart from two
    // files.
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
};

// Examines path, following symbolic links. Never raises, never opens the path.
SourceInfo ExamineSource(const std::string& path);

// Negative, zero or positive as a sorts before, equal to or after b. Names are compared with the
// letters A-Z folded to lower case; names equal that way are ordered by their bytes, so the order
// is total and "A.docx" comes right before "a.docx". Bytes above 127 (UTF-8 sequences) are compared
// as unsigned bytes, which orders UTF-8 names by code point after every ASCII character.
int CompareNamesIgnoringCase(std::string_view a, std::string_view b);

} // namespace quillet
