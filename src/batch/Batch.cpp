#include "batch/Batch.h"

#include "package/PackageExtract.h"
#include "package/PackageFolders.h"
#include "package/ZipReader.h"
#include "text/Errors.h"
#include "text/FileIO.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <set>
#include <system_error>
#include <unistd.h>

namespace quillet {

namespace fs = std::filesystem;

std::string OutputNameFor(std::string_view sourceName) {
    return ReplaceAll(sourceName, ".docx", ".htm", true);
}

std::string OutputBaseNameFor(std::string_view outputPath) {
    const std::size_t slash = outputPath.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? outputPath : outputPath.substr(slash + 1);
    return ReplaceAll(name, ".htm", "");
}

std::string MediaFolderFor(std::string_view outputPath) {
    const std::string media = OutputBaseNameFor(outputPath) + ".media/";
    const std::size_t slash = outputPath.rfind('/');
    if (slash == std::string_view::npos)
        return media;
    return std::string(outputPath.substr(0, slash)) + "/" + media;
}

namespace {

// The absolute form of path with "." and ".." resolved, links followed where the path exists, and
// no trailing separator.
fs::path resolvedPath(const std::string& path) {
    std::error_code ec;
    fs::path absolute = fs::absolute(path, ec);
    if (ec)
        absolute = path;
    fs::path resolved = fs::weakly_canonical(absolute, ec);
    if (ec)
        resolved = absolute.lexically_normal();
    if (!resolved.has_filename() && resolved.has_relative_path())
        resolved = resolved.parent_path();
    return resolved;
}

} // namespace

bool PathIsWithin(const std::string& path, const std::string& folder) {
    if (path.empty() || folder.empty())
        return false;
    const fs::path inner = resolvedPath(path);
    const fs::path outer = resolvedPath(folder);
    auto o = outer.begin();
    for (auto i = inner.begin(); o != outer.end(); ++o, ++i) {
        if (i == inner.end() || *i != *o)
            return false;
    }
    return true;
}

std::string PrepareOutputDir(std::string_view destination) {
    // Trim blanks and control characters, as a pasted path may carry them.
    std::size_t first = 0;
    std::size_t last = destination.size();
    while (first < last && static_cast<unsigned char>(destination[first]) <= ' ')
        ++first;
    while (last > first && static_cast<unsigned char>(destination[last - 1]) <= ' ')
        --last;
    std::string dir(destination.substr(first, last - first));
    if (dir.empty())
        throw EInOutError("No output folder given", EINVAL);
    if (dir.back() != '/')
        dir += '/';

    std::error_code ec;
    if (fs::is_directory(dir, ec))
        return dir;
    if (!fs::create_directory(dir, ec) || ec) {
        const int code = ec ? ec.value() : EEXIST;
        throw EInOutError("Cannot create folder \"" + dir + "\": " + std::strerror(code), code);
    }
    return dir;
}

namespace {

bool usableFolder(const fs::path& dir) {
    std::error_code ec;
    fs::create_directories(dir, ec);
    return fs::is_directory(dir, ec) && ::access(dir.c_str(), W_OK | X_OK) == 0;
}

} // namespace

std::string ChooseWorkDir(const std::string& appDir, const std::string& fallbackDir) {
    for (const std::string& base : {appDir, fallbackDir}) {
        if (base.empty())
            continue;
        const fs::path dir = fs::path(base) / "tmp";
        if (usableFolder(dir))
            return dir.string() + "/";
    }
    throw EInOutError("No writable working folder: neither \"" + appDir + "/tmp\" nor \"" + fallbackDir + "/tmp\"",
                      EACCES);
}

std::vector<BatchRow> RowsFromListing(const std::string& sourceDir, const StringList& files,
                                      const std::vector<std::int64_t>& sizes) {
    std::vector<BatchRow> rows;
    rows.reserve(files.size());
    for (std::size_t i = 0; i < files.size(); ++i) {
        BatchRow row;
        row.fileName = files[i];
        row.sourcePath = sourceDir + files[i];
        row.sourceSize = i < sizes.size() ? sizes[i] : 0;
        rows.push_back(std::move(row));
    }
    return rows;
}

BatchDriver::BatchDriver(std::string workDir) : m_zip(std::make_unique<TZipReader>()), m_workDir(std::move(workDir)) {
    if (!m_workDir.empty() && m_workDir.back() != '/')
        m_workDir += '/';
    m_ctx.packageDir = m_workDir;
    PrepareEngine(m_ctx, true, true);
    PrepareZipReader(*m_zip);
}

BatchDriver::~BatchDriver() = default;

namespace {

// True when both paths name one existing file (so writing the page would destroy the source).
bool sameFile(const std::string& a, const std::string& b) {
    std::error_code ec;
    return fs::exists(b, ec) && fs::equivalent(a, b, ec) && !ec;
}

} // namespace

void BatchDriver::convFile(const std::string& sourcePath, const std::string& outputPath, StatusSink& sink) {
    sink.showGauge(0);
    ResetDocumentState(m_ctx);
    sink.showStatus("Opening " + sourcePath);
    m_ctx.outputBaseName = OutputBaseNameFor(outputPath);
    if (sameFile(sourcePath, outputPath))
        throw EConversionError("The page would overwrite its source document: " + outputPath);
    // The working folder is emptied below, so nothing the user keeps may live in it.
    if (PathIsWithin(sourcePath, m_workDir))
        throw EConversionError("The source document lies inside the working folder " + m_workDir + ": " + sourcePath);
    if (PathIsWithin(outputPath, m_workDir))
        throw EConversionError("The page would be saved inside the working folder " + m_workDir + ": " + outputPath);

    // Empty the whole working folder, not just its pictures: a package lacking a part must never
    // be converted with the part an earlier package left behind.
    ClearWorkDir(m_workDir);
    ExtractPackage(*m_zip, sourcePath, m_workDir);

    sink.showStatus("Converting " + sourcePath);
    LoadPackageTexts(m_ctx);
    RunPasses(m_ctx, sink);

    sink.showStatus("Saving " + outputPath);
    SaveWorkText(m_ctx, outputPath);
    CopyFolderFiles(m_workDir + "word/media/", MediaFolderFor(outputPath));
}

int BatchDriver::convertFiles(std::vector<BatchRow>& rows, const std::string& outputDir, StatusSink& sink,
                              const std::function<void(std::size_t)>& afterRow) {
    int failed = 0;
    // Pages written by this batch: two documents whose names differ only in the extension's case
    // ("a.docx", "a.DOCX") or that come from different folders would otherwise share one page.
    std::set<std::string> written;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        BatchRow& row = rows[i];
        row.targetSize.clear();
        row.status.clear();
        row.error.clear();
        if (row.checked) {
            const std::string outputPath = outputDir + OutputNameFor(row.fileName);
            try {
                if (!written.insert(outputPath).second)
                    throw EConversionError("Another document of this batch was already saved as " + outputPath);
                convFile(row.sourcePath, outputPath, sink);
                row.targetSize = FormatSizeKB(FileSizeOf(outputPath));
                row.status = kStatusOk;
            } catch (const std::exception& e) {
                row.targetSize = kTargetError;
                row.status = kStatusError;
                row.error = ErrorMessage(e);
                ++failed;
            }
        } else {
            row.targetSize = kTargetPassed;
            row.status = kStatusPassed;
        }
        if (afterRow)
            afterRow(i);
    }
    return failed;
}

} // namespace quillet
