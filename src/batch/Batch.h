#pragma once
// The batch: converting a list of documents one after the other, each into a page and a media
// folder, recording each document's result and going on when one fails. The window and the
// command line both drive it; neither needs anything else of the core.

#include "engine/ConversionContext.h"
#include "engine/Pipeline.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace quillet {

class TZipReader;

// Texts of the result columns.
inline constexpr std::string_view kStatusOk = "OK";
inline constexpr std::string_view kStatusError = "Error";
inline constexpr std::string_view kStatusPassed = " Passed";
inline constexpr std::string_view kTargetError = "-";
inline constexpr std::string_view kTargetPassed = " - ";
inline constexpr std::string_view kFinishedMessage = "Files Conversion Finished.\r\nHTML files have been saved in \r\n";
// The finish message of a batch in which no page was saved (every checked document failed).
inline constexpr std::string_view kNothingSavedMessage = "Files Conversion Finished.\nNo HTML file was saved.";
inline constexpr std::string_view kBigFileWarning =
    "Warning: Big file in list, conversion may be slow, please be patient.";
// The status a document's conversion begins with, followed by the source path.
inline constexpr std::string_view kOpeningStatus = "Opening ";
// Sources above this size get the big-file warning: 16 MiB, where a conversion takes seconds rather
// than a blink (a 2.4 MB document converts in about 0.4 s, so about 6 MB a second).
inline constexpr std::int64_t kBigFileBytes = 16 * 1024 * 1024;

// A size as the list shows it: kilobytes of 1024 bytes, rounded to the nearest (a half rounds up),
// and at least 1 KB for a file that is not empty. 5120 bytes give "5 KB", 1 byte gives "1 KB",
// 1535 bytes "1 KB", 1536 bytes "2 KB"; 0 or less gives "0 KB".
std::string SizeText(std::int64_t bytes);

// The source name with every ".docx" replaced by ".htm", ignoring case: "Report.DOCX" gives "Report.htm".
std::string OutputNameFor(std::string_view sourceName);
// The file name part of outputPath with every ".htm" removed, case respected.
std::string OutputBaseNameFor(std::string_view outputPath);
// The folder part of outputPath, "/", OutputBaseNameFor(outputPath) and ".media/".
std::string MediaFolderFor(std::string_view outputPath);

// True when path names folder itself or something below it, judged on the absolute paths with
// "." and ".." resolved and with symbolic links followed as far as the paths exist. False when
// either text is empty.
bool PathIsWithin(const std::string& path, const std::string& folder);

// Turns the destination text into the batch's output folder: blanks and control characters
// trimmed, a "/" appended when missing. Raises EInOutError when nothing is left.
std::string OutputDirFrom(std::string_view destination);
// OutputDirFrom, and the folder is created when it does not exist, with any folders above it that
// are missing. Raises EInOutError naming the folder when it cannot be created or cannot be written
// into.
std::string PrepareOutputDir(std::string_view destination);

// The folder the window extracts packages into: appDir + "/tmp/" when it exists or can be created
// and is writable, otherwise fallbackDir + "/tmp/" (a per-user cache folder), created if missing.
// Raises EInOutError when neither can be used.
std::string ChooseWorkDir(const std::string& appDir, const std::string& fallbackDir);

// One document of the list.
struct BatchRow {
    std::string fileName;   // name without folder, as listed
    std::string sourcePath; // full path of the source document
    std::int64_t sourceSize = 0;
    bool checked = true;
    // Result columns after a batch (empty before).
    std::string targetSize;
    std::string status;
    // The error that failed the document ("Error" rows only).
    std::string error;
    // A failed document whose page from an earlier conversion is still on disk: the page there is
    // not this batch's.
    bool earlierPageKept = false;
};

// Why the file at path cannot be a .docx package, judged from its bytes, or empty when it may be one:
// "the file is empty", "the document is encrypted (password-protected)" (an encrypted document is
// an OLE compound file holding an "EncryptedPackage" stream), "an OLE compound file (an older Word
// document?), not a ZIP package", or "not a ZIP package" when the file holds no ZIP record
// signature at all. Empty also when the file cannot be read.
std::string PackageFormatCause(const std::string& path);

// text with the cause added after it: "Cannot open file a.docx" and "Permission denied" give
// "Cannot open file a.docx: Permission denied". A full stop ending text is dropped first; an empty
// cause leaves text as it is.
std::string WithCause(std::string_view text, std::string_view cause);

// The cause of a failed document in a few plain words, for a list row: "the file is empty", "not a
// Word document", "a value cannot be read: '18pt'", "the document is damaged", "permission denied",
// "the disk is full" and the like, judged from message (a row's error). Where no plain words are
// known, the last cause the message gives (the text after its last ": "), or the message itself.
std::string PlainCause(std::string_view message);

// Builds one checked row per listed file of sourceDir (a folder text ending in "/").
std::vector<BatchRow> RowsFromListing(const std::string& sourceDir, const StringList& files,
                                      const std::vector<std::int64_t>& sizes);

// What became of one row of a batch.
enum class RowOutcome { Converted, Failed, Passed, Stopped };

// For each row, whether an earlier checked row of the list has the same page: such a row fails
// instead of overwriting the page of the earlier one.
std::vector<bool> PagesTakenEarlier(const std::vector<BatchRow>& rows, const std::string& outputDir);

// The source documents of a batch, told by their files (device and inode, so that every name and
// link of a file counts), and the folders that hold them: a batch never writes a page over one of
// them, nor replaces or writes into a media folder that holds one. Taken once, before the batch;
// read-only afterwards, so the threads of one batch may share it.
class BatchSources {
public:
    // The sources of the checked rows; a source that cannot be found is left out.
    explicit BatchSources(const std::vector<BatchRow>& rows);
    BatchSources() = default;

    // Adds one source.
    void add(const std::string& sourcePath);
    // The source that path, followed through links, names; empty when it names none.
    std::string sourceAt(const std::string& path) const;
    // A source inside folder (followed through links), at any depth; empty when there is none
    // (also when folder does not exist).
    std::string sourceWithin(const std::string& folder) const;

private:
    struct FileId {
        std::uint64_t device = 0;
        std::uint64_t inode = 0;
        bool operator<(const FileId& other) const {
            return device != other.device ? device < other.device : inode < other.inode;
        }
    };
    // Each source file, with its path.
    std::map<FileId, std::string> m_files;
    // Each folder that holds a source at any depth, with the path of one such source.
    std::map<FileId, std::string> m_folders;
};

// What a front end follows of a batch, row by row, on the thread that runs the batch.
class BatchObserver {
public:
    virtual ~BatchObserver() = default;
    // Row i is next: its result columns have just been cleared, nothing of it is converted yet.
    virtual void rowStarted(std::size_t row) { static_cast<void>(row); }
    // Row i has its result columns. Returning false ends the batch after this row; the rows after it
    // are left without results.
    virtual bool rowFinished(std::size_t row) = 0;
};

// Runs documents through extraction, the passes and writing. One instance serves a whole session:
// it owns the conversion state, the ZIP reader and the working folder.
class BatchDriver {
public:
    // workDir is the folder every package is extracted into (ending in "/"); it is emptied before
    // each extraction and must belong to the tool alone.
    explicit BatchDriver(std::string workDir);
    ~BatchDriver();
    BatchDriver(const BatchDriver&) = delete;
    BatchDriver& operator=(const BatchDriver&) = delete;

    ConversionContext& context() { return m_ctx; }
    const std::string& workDir() const { return m_workDir; }
    TZipReader& zipReader() { return *m_zip; }

    // Converts one document: extraction into the working folder, the passes, the page at
    // outputPath and the pictures into its media folder. Errors propagate; the steps after the
    // failing one do not run. Raises EConversionError, before anything is cleared, when the source
    // or the page lies inside the working folder (emptying it would delete them), and before
    // anything is written, when the page would be written over the source or over a source that
    // guardSources names, or when the document has pictures and its media folder holds one of
    // those sources (the folder is replaced as a whole, or written into when it is a link).
    //
    // Errors of the package carry their cause where it is known, after the error's own text: the
    // operating system's reason a file cannot be opened or written, what the source is when it is no
    // ZIP package (PackageFormatCause), or that the main document part is in the package but damaged
    // ("word/document.xml is damaged: CRC mismatch").
    //
    // A stop request (platform::RequestStop) is looked at before the document starts, between ZIP
    // entries and data blocks, after the extraction, at each status the passes report and before the
    // page is saved; it raises EUserCanceled there, leaving no page. Once saving has begun the
    // document is finished. Whoever catches the error tells a stop from a failure by
    // platform::StopRequested().
    void convFile(const std::string& sourcePath, const std::string& outputPath, StatusSink& sink);

    // Converts every checked row into outputDir (ending in "/") with the given options and fills
    // the result columns; unchecked rows get " - " and " Passed". A failing document gets "-",
    // "Error" and its message, and the batch goes on. A document whose page would replace a page
    // this batch already wrote fails instead of overwriting it. afterRow runs after each row (for repaints
    // and the progress bar). Returns the number of failed documents.
    //
    // A stop request ends the batch at the next safe point: the document cut short and every row
    // after it are left without result columns and without an afterRow call, and the caller finds
    // platform::StopRequested() set. A request made before the call stops the batch before its first
    // row; the caller clears it (platform::ClearStopRequest) before a batch it wants to run.
    int convertFiles(std::vector<BatchRow>& rows, const std::string& outputDir, StatusSink& sink,
                     const std::function<void(std::size_t row)>& afterRow = {});
    // The same batch, followed row by row by observer, which may also end it after any row.
    int convertFiles(std::vector<BatchRow>& rows, const std::string& outputDir, StatusSink& sink,
                     BatchObserver& observer);

    // One row of a batch into outputDir: its result columns are cleared, then filled as
    // convertFiles does. pageTaken: an earlier row of the batch has the same page (the row then
    // fails). Stopped when a stop request ended it (the columns stay empty).
    RowOutcome convertRow(BatchRow& row, const std::string& outputDir, bool pageTaken, StatusSink& sink);

    // The sources of the batch under way, which no page or media folder of convFile may reach
    // (convertFiles sets them for its own rows, ConvertFilesInParallel for every thread's driver).
    // sources must outlive their use; null guards only each document's own source.
    void guardSources(const BatchSources* sources) { m_sources = sources; }

private:
    ConversionContext m_ctx;
    std::unique_ptr<TZipReader> m_zip;
    std::string m_workDir;
    const BatchSources* m_sources = nullptr;
};

// Converts the rows as BatchDriver::convertFiles does, on as many threads as workDirs names, each
// thread with a driver of its own (conversion state, ZIP reader and the working folder of its
// entry of workDirs), with the given options. The pages are the same as a one-thread batch gives.
// afterRow runs on the calling thread in list order; sink receives the progress of all threads,
// one call at a time. A stop request ends the batch at the next safe point of every thread: rows
// cut short get no result and no afterRow call, rows finished before it are reported in order.
// The threads take the rows in list order, or the largest documents first with largestFirst.
// Returns the number of failed documents.
int ConvertFilesInParallel(std::vector<BatchRow>& rows, const std::string& outputDir,
                           const std::vector<std::string>& workDirs, bool optimizeHtml, bool pageMargin,
                           StatusSink& sink, const std::function<void(std::size_t row)>& afterRow = {},
                           bool largestFirst = false);

} // namespace quillet
