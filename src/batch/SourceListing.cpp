/*
 * Lists and classifies source documents. SplitMask turns a picker mask into extension entries, and
 * countMatches compares each name's lower-cased extension against them; both MaskMatchCount and
 * ListSourceFiles rely on this. ListSourceFiles then sorts the names with CompareNamesIgnoringCase
 * and looks up their sizes. ExamineSource classifies a path with stat, and calls lstat only to
 * tell a dangling link from a missing name.
 */
#include "batch/SourceListing.h"

#include "text/FileIO.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>
#include <system_error>

namespace fs = std::filesystem;

namespace quillet {

namespace {

char AsciiLower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// The name from its last "." on, lower-cased in ASCII; empty when the name has no dot.
std::string LowerExtension(std::string_view name) {
    // Only the last dot counts: "archive.tar.GZ" gives ".gz".
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos)
        return {};
    std::string extension(name.substr(dot));
    std::transform(extension.begin(), extension.end(), extension.begin(), AsciiLower);
    return extension;
}

int countMatches(std::string_view name, const StringList& extensions) {
    const std::string extension = LowerExtension(name);
    // A name without a dot has the empty extension, so it matches an empty mask entry: the mask
    // "*" becomes {""}, which matches "README" but not "a.docx".
    return static_cast<int>(std::count(extensions.begin(), extensions.end(), extension));
}

} // namespace

int MaskMatchCount(std::string_view name, std::string_view mask) {
    return countMatches(name, SplitMask(mask));
}

StringList SplitMask(std::string_view mask) {
    std::string rest;
    rest.reserve(mask.size());
    for (char c : mask) {
        if (c != '*')
            rest.push_back(c);
    }
    // A mask holding both separators is split only at ";", so any commas stay inside its entries.
    if (rest.find(';') != std::string::npos)
        return SplitString(rest, ";");
    if (rest.find(',') != std::string::npos)
        return SplitString(rest, ",");
    return {rest};
}

bool ListSourceFiles(const std::string& folder, std::string_view mask, StringList& files,
                     std::vector<std::int64_t>& sizes) {
    files.clear();
    sizes.clear();
    std::error_code ec;
    // The error_code form turns a missing or unreadable folder into a false result instead of an
    // exception.
    fs::directory_iterator it(folder, ec);
    if (ec)
        return false;
    const StringList extensions = SplitMask(mask);
    // The iterator never yields "." or "..": they are no documents, whatever the mask.
    for (const fs::directory_iterator end; it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // A name is listed once per equal mask entry.
        for (int n = countMatches(name, extensions); n > 0; --n)
            files.push_back(name);
    }
    // A folder that vanishes or fails half-way keeps what was read; the result is still a listing.
    std::sort(files.begin(), files.end(),
              [](const std::string& a, const std::string& b) { return CompareNamesIgnoringCase(a, b) < 0; });
    // Sizes are looked up after sorting, so sizes[i] belongs to files[i]; a name listed twice is
    // looked up twice.
    sizes.reserve(files.size());
    for (const std::string& name : files)
        sizes.push_back(FileSizeOf(folder + name));
    return true;
}

SourceInfo ExamineSource(const std::string& path) {
    SourceInfo info;
    struct stat st {};
    // stat follows links, so ENOENT may come from a link whose target is gone; lstat tells that
    // case apart from a name that does not exist.
    if (::stat(path.c_str(), &st) != 0) {
        const int code = errno;
        struct stat linkInfo {};
        if (code == ENOENT && ::lstat(path.c_str(), &linkInfo) == 0 && S_ISLNK(linkInfo.st_mode)) {
            info.kind = SourceKind::NotAFile;
            info.reason = "a symbolic link to nothing";
        } else if (code == ENOENT) {
            info.kind = SourceKind::Missing;
        } else {
            info.kind = SourceKind::Unreachable;
            info.reason = std::strerror(code);
        }
        return info;
    }
    // Device and inode are filled for every path stat reaches, including those classed as
    // NotAFile.
    info.device = static_cast<std::uint64_t>(st.st_dev);
    info.inode = static_cast<std::uint64_t>(st.st_ino);
    if (S_ISREG(st.st_mode)) {
        info.kind = SourceKind::Document;
    } else if (S_ISDIR(st.st_mode)) {
        info.kind = SourceKind::Folder;
    } else {
        info.kind = SourceKind::NotAFile;
        if (S_ISFIFO(st.st_mode))
            info.reason = "a named pipe (FIFO)";
        else if (S_ISSOCK(st.st_mode))
            info.reason = "a socket";
        else if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode))
            info.reason = "a device";
        else
            info.reason = "not a regular file";
    }
    return info;
}

int CompareNamesIgnoringCase(std::string_view a, std::string_view b) {
    const std::size_t common = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < common; ++i) {
        const auto x = static_cast<unsigned char>(AsciiLower(a[i]));
        const auto y = static_cast<unsigned char>(AsciiLower(b[i]));
        if (x != y)
            return x < y ? -1 : 1;
    }
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    // This is reached only when the names are equal after folding and of equal length, so the raw
    // bytes decide: 'A' (65) before 'a' (97).
    return a.compare(b) < 0 ? -1 : (a == b ? 0 : 1);
}

} // namespace quillet
