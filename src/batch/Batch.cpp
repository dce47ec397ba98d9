#include "batch/Batch.h"

#include "batch/PendingOutput.h"
#include "package/PackageExtract.h"
#include "package/PackageFolders.h"
#include "package/ZipReader.h"
#include "platform/Platform.h"
#include "text/Errors.h"
#include "text/FileIO.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <set>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace quillet {

namespace fs = std::filesystem;

std::string SizeText(std::int64_t bytes) {
    if (bytes <= 0)
        return "0 KB";
    return std::to_string(std::max<std::int64_t>(1, (bytes + 512) / 1024)) + " KB";
}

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

std::string OutputDirFrom(std::string_view destination) {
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
    return dir;
}

std::string PrepareOutputDir(std::string_view destination) {
    std::string dir = OutputDirFrom(destination);
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) {
        fs::create_directories(dir, ec);
        if (ec || !fs::is_directory(dir, ec)) {
            const int code = ec ? ec.value() : EEXIST;
            throw EInOutError("Cannot create folder \"" + dir + "\": " + std::strerror(code), code);
        }
    }
    // Every page would fail; better to say so once, before the batch.
    if (::access(dir.c_str(), W_OK | X_OK) != 0) {
        const int code = errno;
        throw EInOutError("Cannot write into folder \"" + dir + "\": " + std::strerror(code), code);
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

namespace {

// Reads a file in blocks, without blocking on a named pipe; every block is handed to visit with
// the last overlap bytes of the previous block in front, so that a pattern of up to overlap + 1
// bytes is never split. Stops when visit returns true. Returns false when the file cannot be read.
template <typename Visit>
bool scanFile(const std::string& path, std::size_t overlap, Visit visit) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return false;
    }
    std::string window;
    std::array<char, 64 * 1024> block{};
    bool ok = true;
    for (;;) {
        const ssize_t got = ::read(fd, block.data(), block.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            ok = false;
        if (got <= 0)
            break;
        window.append(block.data(), static_cast<std::size_t>(got));
        if (visit(std::string_view(window)))
            break;
        window.erase(0, window.size() > overlap ? window.size() - overlap : 0);
    }
    ::close(fd);
    return ok;
}

constexpr std::string_view kOleSignature{"\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8};
// The stream name "EncryptedPackage" as an OLE directory entry stores it: UTF-16, little-endian.
constexpr std::string_view kEncryptedPackageName{"E\0n\0c\0r\0y\0p\0t\0e\0d\0P\0a\0c\0k\0a\0g\0e\0", 32};
// Signatures of the ZIP records: central header, local header, end record, ZIP64 end record and
// locator.
constexpr std::array<std::string_view, 5> kZipSignatures{
    std::string_view{"PK\x01\x02", 4}, std::string_view{"PK\x03\x04", 4}, std::string_view{"PK\x05\x06", 4},
    std::string_view{"PK\x06\x06", 4}, std::string_view{"PK\x06\x07", 4}};

bool holdsZipSignature(std::string_view bytes) {
    return std::any_of(kZipSignatures.begin(), kZipSignatures.end(),
                       [&](std::string_view sig) { return bytes.find(sig) != std::string_view::npos; });
}

} // namespace

std::string PackageFormatCause(const std::string& path) {
    bool first = true;
    bool zip = false;
    bool ole = false;
    bool encrypted = false;
    const bool read = scanFile(path, kEncryptedPackageName.size() - 1, [&](std::string_view bytes) {
        if (first) {
            ole = bytes.substr(0, kOleSignature.size()) == kOleSignature;
            first = false;
        }
        if (ole) {
            encrypted = bytes.find(kEncryptedPackageName) != std::string_view::npos;
            return encrypted;
        }
        zip = holdsZipSignature(bytes);
        return zip;
    });
    if (!read)
        return {};
    if (first)
        return "the file is empty";
    if (encrypted)
        return "the document is encrypted (password-protected)";
    if (ole)
        return "an OLE compound file (an older Word document?), not a ZIP package";
    if (!zip)
        return "not a ZIP package";
    return {};
}

std::string WithCause(std::string_view text, std::string_view cause) {
    if (cause.empty())
        return std::string(text);
    if (!text.empty() && text.back() == '.')
        text.remove_suffix(1);
    std::string result(text);
    result += ": ";
    result += cause;
    return result;
}

std::string PlainCause(std::string_view message) {
    // Checked in order: the first clue found names the cause.
    struct Clue {
        std::string_view found;
        std::string_view cause;
    };
    static constexpr Clue kClues[] = {
        {"the file is empty", "the file is empty"},
        {"password-protected", "the document is password-protected"},
        {"an older Word document", "an older Word document (.doc), not a .docx"},
        {"not a ZIP package", "not a Word document"},
        {"has no main document part", "not a Word document"},
        {"Another document of this batch was already saved as", "another document has the same page name"},
        {"would overwrite", "the page would replace a source document"},
        {"holds the source document", "the media folder holds a source document"},
        {"inside the working folder", "it lies inside the working folder"},
        {"No space left on device", "the disk is full"},
        {"Permission denied", "permission denied"},
        {"No such file or directory", "the file is gone"},
        {"a named pipe", "not a file"},
        {"is damaged", "the document is damaged"},
        {"may be cut short", "the document is damaged or cut short"},
        {"compressed data is damaged", "the document is damaged"},
    };
    for (const Clue& clue : kClues)
        if (message.find(clue.found) != std::string_view::npos)
            return std::string(clue.cause);
    // A number the document gives that is none: "'18pt' is not a valid integer value".
    constexpr std::string_view kNotANumber = " is not a valid integer value";
    if (const std::size_t at = message.find(kNotANumber); at != std::string_view::npos) {
        const std::size_t open =
            at >= 2 && message[at - 1] == '\'' ? message.rfind('\'', at - 2) : std::string_view::npos;
        if (open == std::string_view::npos)
            return "a value cannot be read";
        return "a value cannot be read: " + std::string(message.substr(open, at - open));
    }
    const std::size_t colon = message.rfind(": ");
    return std::string(colon == std::string_view::npos ? message : message.substr(colon + 2));
}

BatchSources::BatchSources(const std::vector<BatchRow>& rows) {
    for (const BatchRow& row : rows)
        if (row.checked)
            add(row.sourcePath);
}

void BatchSources::add(const std::string& sourcePath) {
    struct stat entry {};
    if (::stat(sourcePath.c_str(), &entry) != 0)
        return;
    m_files.emplace(FileId{entry.st_dev, entry.st_ino}, sourcePath);
    // The folders above the entry as named and, for a source that is a link, above the file it
    // leads to: replacing either kind of folder would take the source with it.
    std::error_code ec;
    const fs::path absolute = fs::absolute(sourcePath, ec);
    for (fs::path dir :
         {fs::weakly_canonical(absolute.parent_path(), ec), fs::weakly_canonical(absolute, ec).parent_path()}) {
        for (;; dir = dir.parent_path()) {
            if (::stat(dir.c_str(), &entry) != 0)
                break;
            // The folders above one already held are held already.
            if (!m_folders.emplace(FileId{entry.st_dev, entry.st_ino}, sourcePath).second || dir == dir.parent_path())
                break;
        }
    }
}

std::string BatchSources::sourceAt(const std::string& path) const {
    struct stat entry {};
    if (::stat(path.c_str(), &entry) != 0)
        return {};
    const auto found = m_files.find(FileId{entry.st_dev, entry.st_ino});
    return found == m_files.end() ? std::string() : found->second;
}

std::string BatchSources::sourceWithin(const std::string& folder) const {
    struct stat entry {};
    if (::stat(folder.c_str(), &entry) != 0 || !S_ISDIR(entry.st_mode))
        return {};
    const auto found = m_folders.find(FileId{entry.st_dev, entry.st_ino});
    return found == m_folders.end() ? std::string() : found->second;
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

// True when folder holds a plain file (not through a link): the pictures a package brought.
bool hasPlainFiles(const std::string& folder) {
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (it->symlink_status(ec).type() == fs::file_type::regular)
            return true;
    return false;
}

// The safe point between steps: raises EUserCanceled when a stop was requested.
void stopPoint() {
    if (platform::StopRequested())
        throw EUserCanceled();
}

// Passes the engine's progress on, and makes each report a safe point to stop at: the passes run
// between those reports and share no state that a stop could leave half changed.
class StoppingSink final : public StatusSink {
public:
    explicit StoppingSink(StatusSink& inner) : m_inner(inner) {}
    void showStatus(std::string_view text) override {
        m_inner.showStatus(text);
        stopPoint();
    }
    void showGauge(int percent) override {
        m_inner.showGauge(percent);
        stopPoint();
    }

private:
    StatusSink& m_inner;
};

constexpr std::string_view kMainPart = "word/document.xml";

// Extracts the package, giving the reader's errors their cause.
void extractWithCause(TZipReader& zip, const std::string& sourcePath, const std::string& destDir) {
    try {
        ExtractPackage(zip, sourcePath, destDir);
    } catch (const EUserCanceled&) {
        throw;
    } catch (const EFOpenError& e) {
        if (e.cause().empty())
            throw;
        throw EConversionError(WithCause(e.what(), e.cause()));
    } catch (const ECantWriteUCF& e) {
        if (e.cause().empty())
            throw;
        throw EConversionError(WithCause(e.what(), e.cause()));
    } catch (const EIncompleteZip& e) {
        std::string cause = PackageFormatCause(sourcePath);
        if (cause.empty())
            cause = "the archive's end record is missing; the file may be cut short";
        throw EConversionError(WithCause(e.what(), cause));
    } catch (const EZipReaderError& e) {
        const std::string cause = PackageFormatCause(sourcePath);
        if (cause.empty())
            throw;
        throw EConversionError(WithCause(e.what(), cause));
    } catch (const EZCompressionError& e) {
        throw EConversionError(WithCause(e.what(), "the compressed data is damaged"));
    }
}

// True when the extracted package has a main document part.
bool hasMainPart(const std::string& packageDir) {
    try {
        MainDocumentPart(packageDir);
        return true;
    } catch (const EConversionError&) {
        return false;
    }
}

// Loads the extracted parts. A missing main part gets the reason: the package's own entry was left
// out by the reader (damaged, or not extractable), or the source is no package at all.
void loadWithCause(ConversionContext& ctx, const TZipReader& zip, const std::string& sourcePath) {
    try {
        LoadPackageTexts(ctx);
    } catch (const EConversionError& e) {
        if (hasMainPart(ctx.packageDir))
            throw;
        for (const TSkippedEntry& skipped : zip.SkippedEntries()) {
            if (skipped.name != kMainPart)
                continue;
            const std::string what = skipped.damaged ? " is damaged" : " could not be extracted";
            throw EConversionError(WithCause(std::string(kMainPart) + what, skipped.reason));
        }
        const std::string cause = PackageFormatCause(sourcePath);
        if (cause.empty())
            throw;
        throw EConversionError(WithCause(e.what(), cause));
    }
}

} // namespace

void BatchDriver::convFile(const std::string& sourcePath, const std::string& outputPath, StatusSink& sink) {
    stopPoint();
    sink.showGauge(0);
    ResetDocumentState(m_ctx);
    sink.showStatus(std::string(kOpeningStatus) + sourcePath);
    m_ctx.outputBaseName = OutputBaseNameFor(outputPath);
    if (sameFile(sourcePath, outputPath))
        throw EConversionError("The page would overwrite its source document: " + outputPath);
    if (const std::string source = m_sources ? m_sources->sourceAt(outputPath) : std::string(); !source.empty())
        throw EConversionError("The page would overwrite the source document " + source + ": " + outputPath);
    // The working folder is emptied below, so nothing the user keeps may live in it.
    if (PathIsWithin(sourcePath, m_workDir))
        throw EConversionError("The source document lies inside the working folder " + m_workDir + ": " + sourcePath);
    if (PathIsWithin(outputPath, m_workDir))
        throw EConversionError("The page would be saved inside the working folder " + m_workDir + ": " + outputPath);

    // Empty the whole working folder, not just its pictures: a package lacking a part must never
    // be converted with the part an earlier package left behind.
    ClearWorkDir(m_workDir);
    extractWithCause(*m_zip, sourcePath, m_workDir);
    stopPoint();

    sink.showStatus("Converting " + sourcePath);
    loadWithCause(m_ctx, *m_zip, sourcePath);
    StoppingSink stopping(sink);
    RunPasses(m_ctx, stopping);

    stopPoint();
    // From here on the document is finished even when a stop is requested: a page without its
    // pictures would be worse than waiting for the copy.
    sink.showStatus("Saving " + outputPath);
    if (m_ctx.workText.empty() || outputPath.empty())
        return;
    const std::string media = MediaFolderFor(outputPath);
    const std::string pictures = m_workDir + "word/media/";
    // The media folder is replaced as a whole (removed when the page has no pictures), or written
    // into when it is a link: it must not hold a source.
    BatchSources own;
    own.add(sourcePath);
    std::string source = own.sourceWithin(media);
    if (source.empty() && m_sources)
        source = m_sources->sourceWithin(media);
    const bool hasPictures = hasPlainFiles(pictures);
    if (hasPictures && !source.empty())
        throw EConversionError("The pictures cannot be saved: the media folder " + media +
                               " holds the source document " + source);
    PendingOutput output(outputPath, media);
    output.writePage(m_ctx.workText);
    output.copyPictures(pictures);
    if (source.empty())
        output.removeStaleMedia();
    output.commit();
}

namespace {

void clearResults(BatchRow& row) {
    row.targetSize.clear();
    row.status.clear();
    row.error.clear();
    row.earlierPageKept = false;
}

} // namespace

RowOutcome BatchDriver::convertRow(BatchRow& row, const std::string& outputDir, bool pageTaken, StatusSink& sink) {
    clearResults(row);
    if (platform::StopRequested())
        return RowOutcome::Stopped;
    if (!row.checked) {
        row.targetSize = kTargetPassed;
        row.status = kStatusPassed;
        return RowOutcome::Passed;
    }
    const std::string outputPath = outputDir + OutputNameFor(row.fileName);
    try {
        if (pageTaken)
            throw EConversionError("Another document of this batch was already saved as " + outputPath);
        convFile(row.sourcePath, outputPath, sink);
        row.targetSize = SizeText(FileSizeOf(outputPath));
        row.status = kStatusOk;
        return RowOutcome::Converted;
    } catch (const std::exception& e) {
        // Cut short, not failed: whatever the error says, a stop caused it.
        if (platform::StopRequested())
            return RowOutcome::Stopped;
        row.targetSize = kTargetError;
        row.status = kStatusError;
        row.error = ErrorMessage(e);
        // A page another row of this batch wrote, or a source, is no earlier page of this document.
        std::error_code ec;
        row.earlierPageKept = !pageTaken && fs::is_regular_file(outputPath, ec) &&
                              !sameFile(row.sourcePath, outputPath) &&
                              (!m_sources || m_sources->sourceAt(outputPath).empty());
        return RowOutcome::Failed;
    }
}

std::vector<bool> PagesTakenEarlier(const std::vector<BatchRow>& rows, const std::string& outputDir) {
    // Pages written by this batch: two documents whose names differ only in the extension's case
    // ("a.docx", "a.DOCX") or that come from different folders would otherwise share one page.
    std::set<std::string> written;
    std::vector<bool> taken(rows.size(), false);
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (rows[i].checked)
            taken[i] = !written.insert(outputDir + OutputNameFor(rows[i].fileName)).second;
    return taken;
}

int BatchDriver::convertFiles(std::vector<BatchRow>& rows, const std::string& outputDir, StatusSink& sink,
                              const std::function<void(std::size_t)>& afterRow) {
    struct AfterEachRow final : BatchObserver {
        const std::function<void(std::size_t)>& afterRow;
        explicit AfterEachRow(const std::function<void(std::size_t)>& f) : afterRow(f) {}
        bool rowFinished(std::size_t row) override {
            if (afterRow)
                afterRow(row);
            return true;
        }
    } observer(afterRow);
    return convertFiles(rows, outputDir, sink, observer);
}

int BatchDriver::convertFiles(std::vector<BatchRow>& rows, const std::string& outputDir, StatusSink& sink,
                              BatchObserver& observer) {
    const std::vector<bool> taken = PagesTakenEarlier(rows, outputDir);
    const BatchSources sources(rows);
    const BatchSources* const earlier = m_sources;
    guardSources(&sources);
    struct Restore {
        BatchDriver& driver;
        const BatchSources* sources;
        ~Restore() { driver.guardSources(sources); }
    } restore{*this, earlier};
    int failed = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        clearResults(rows[i]);
        observer.rowStarted(i);
        const RowOutcome outcome = convertRow(rows[i], outputDir, taken[i], sink);
        if (outcome == RowOutcome::Failed)
            ++failed;
        if (outcome == RowOutcome::Stopped || !observer.rowFinished(i)) {
            // Rows not reached keep no result of an earlier batch either.
            for (std::size_t j = i + 1; j < rows.size(); ++j)
                clearResults(rows[j]);
            break;
        }
    }
    return failed;
}

} // namespace quillet
