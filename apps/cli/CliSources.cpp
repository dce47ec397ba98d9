/*
 * Turns the command line's SOURCE arguments into batch rows, each with a table label, plus notices
 * for what was left out. Each argument is examined once. A folder is listed through
 * ListSourceFiles with the mask and each listed entry is examined again. A file argument must
 * match the mask. Fatal cases throw SourceError, and lesser ones add a notice and count as
 * skipped. Every row goes through addRow, which keys documents by device and inode so the first
 * sighting wins, and labelsFor runs only after all sources are gathered.
 */
#include "CliSources.h"

#include "batch/SourceListing.h"
#include "text/FileIO.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <filesystem>
#include <set>
#include <utility>

namespace fs = std::filesystem;

namespace quillet::cli {

namespace {

// Makes sure a file name can be appended directly; an empty text becomes "/".
std::string withSlash(std::string dir) {
    if (dir.empty() || dir.back() != '/')
        dir += '/';
    return dir;
}

// The operating system's reason a folder cannot be listed.
std::string listingError(const std::string& folder) {
    // A second opendir recovers errno for the failure; if the folder now opens, there is no
    // operating system reason to give, so a generic text is returned.
    DIR* dir = ::opendir(folder.c_str());
    if (dir) {
        ::closedir(dir);
        return "the listing failed";
    }
    return std::strerror(errno);
}

// Document, Unreachable and any other kind fall to the default branch, which shows only the
// examiner's reason.
std::string notADocument(const std::string& path, const SourceInfo& info) {
    switch (info.kind) {
    case SourceKind::Folder:
        return "skipped " + path + ": a folder, not a document";
    case SourceKind::NotAFile:
        return "skipped " + path + ": " + info.reason + ", not a document";
    case SourceKind::Missing:
        return "skipped " + path + ": it is gone";
    default:
        return "skipped " + path + ": " + info.reason;
    }
}

// The path as an absolute one with "." and ".." resolved, links left as they are.
fs::path absoluteOf(const std::string& path) {
    std::error_code ec;
    // When the absolute form cannot be had, the path as given is normalized instead.
    fs::path absolute = fs::absolute(path, ec);
    return (ec ? fs::path(path) : absolute).lexically_normal();
}

std::vector<std::string> labelsFor(const std::vector<BatchRow>& rows) {
    std::vector<fs::path> paths;
    paths.reserve(rows.size());
    for (const BatchRow& row : rows)
        paths.push_back(absoluteOf(row.sourcePath));

    // The nearest folder that holds every row's folder.
    fs::path common;
    // The first folder seeds common; each later folder cuts it to the leading components both
    // share, so "/d/a" and "/d/b" leave "/d" and give the labels "a/report.docx" and
    // "b/report.docx".
    bool first = true;
    bool oneFolder = true;
    for (const fs::path& path : paths) {
        const fs::path folder = path.parent_path();
        if (first) {
            common = folder;
            first = false;
            continue;
        }
        if (folder != common)
            oneFolder = false;
        fs::path shared;
        for (auto a = common.begin(), b = folder.begin(); a != common.end() && b != folder.end() && *a == *b; ++a, ++b)
            shared /= *a;
        common = shared;
    }

    std::vector<std::string> labels;
    labels.reserve(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i)
        labels.push_back(oneFolder ? rows[i].fileName : paths[i].lexically_relative(common).string());
    return labels;
}

} // namespace

GatheredSources GatherSources(const std::vector<std::string>& sources, std::string_view mask) {
    GatheredSources result;
    // Keying on device and inode makes the same file reached under two spellings, or through its
    // folder and by name, count once.
    std::set<std::pair<std::uint64_t, std::uint64_t>> seen;
    auto addRow = [&](const std::string& path, std::string name, const SourceInfo& info) {
        // A repeat is dropped silently: no notice, and skipped is not raised.
        if (!seen.insert({info.device, info.inode}).second)
            return;
        BatchRow row;
        row.fileName = std::move(name);
        row.sourcePath = path;
        row.sourceSize = FileSizeOf(path);
        result.rows.push_back(std::move(row));
    };

    for (const std::string& source : sources) {
        // Checked before ExamineSource, so an empty argument never reaches the file system.
        if (source.empty())
            throw SourceError("SOURCE is an empty text; name a folder or a .docx document");
        const SourceInfo info = ExamineSource(source);
        switch (info.kind) {
        case SourceKind::Missing:
            throw SourceError("no such file or folder: " + source);
        case SourceKind::Unreachable:
            throw SourceError("cannot read " + source + ": " + info.reason);
        case SourceKind::NotAFile:
            result.notices.push_back(notADocument(source, info));
            ++result.skipped;
            break;
        case SourceKind::Folder: {
            const std::string dir = withSlash(source);
            // Only the first folder or file source sets firstFolder; later ones leave it alone.
            if (result.firstFolder.empty())
                result.firstFolder = dir;
            StringList files;
            std::vector<std::int64_t> sizes;
            if (!ListSourceFiles(dir, mask, files, sizes))
                throw SourceError("cannot read folder " + source + ": " + listingError(dir));
            // An empty folder is reported but is not an error and does not raise skipped.
            if (files.empty())
                result.notices.push_back("There's no proper files in this folder: " + source);
            for (const std::string& name : files) {
                const std::string path = dir + name;
                // The listing matches names only, so each entry is examined again and only a
                // regular document becomes a row.
                const SourceInfo entry = ExamineSource(path);
                if (entry.kind == SourceKind::Document) {
                    addRow(path, name, entry);
                } else {
                    result.notices.push_back(notADocument(path, entry));
                    ++result.skipped;
                }
            }
            break;
        }
        case SourceKind::Document: {
            const fs::path path(source);
            // Only documents: any other name would give a page that keeps the source's own name.
            if (MaskMatchCount(path.filename().string(), mask) == 0)
                throw SourceError("not a .docx document: " + source);
            if (result.firstFolder.empty())
                result.firstFolder = withSlash(path.parent_path().empty() ? "." : path.parent_path().string());
            addRow(source, path.filename().string(), info);
            break;
        }
        }
    }
    // labels lines up with rows by index, so it must be built after the last row is added.
    result.labels = labelsFor(result.rows);
    return result;
}

} // namespace quillet::cli
