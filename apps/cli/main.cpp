// quillet-cli: converts .docx documents into stand-alone HTML pages from the command line.

#include "CliSources.h"
#include "CliText.h"
#include "batch/Batch.h"
#include "batch/WorkFolder.h"
#include "platform/Platform.h"
#include "text/FileIO.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <string>
#include <sys/ioctl.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using namespace quillet;
using namespace quillet::cli;

namespace {

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;
// The documents a folder source lists, and the names a file source may have.
constexpr std::string_view kSourceMask = "*.docx";
constexpr const char* kProgram = "quillet-cli";

// The signals that stop a batch. Their handler only records the request; the batch stops at its
// next safe point and the main flow removes the working folder and exits with 128 + the signal.
constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE};

extern "C" void recordStopSignal(int signal) {
    platform::RequestStop(signal);
}

void installStopHandlers() {
    struct sigaction action {};
    action.sa_handler = recordStopSignal;
    sigemptyset(&action.sa_mask);
    // Restarted calls: an interrupted write to the list must not be mistaken for a failed one.
    action.sa_flags = SA_RESTART;
    for (int signal : kStopSignals)
        sigaction(signal, &action, nullptr);
}

const char* signalName(int signal) {
    switch (signal) {
    case SIGINT:
        return "SIGINT";
    case SIGTERM:
        return "SIGTERM";
    case SIGHUP:
        return "SIGHUP";
    case SIGQUIT:
        return "SIGQUIT";
    case SIGPIPE:
        return "SIGPIPE";
    default:
        return "a signal";
    }
}

// Makes sure descriptors 0 to 2 are open, so that no file this run opens takes one of their numbers
// (the list would then be written into it). Returns true when standard output was closed.
bool openStandardDescriptors() {
    bool stdoutClosed = false;
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        if (fd == STDOUT_FILENO)
            stdoutClosed = true;
        const int opened = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (opened >= 0 && opened != fd) {
            ::dup2(opened, fd);
            ::close(opened);
        }
    }
    return stdoutClosed;
}

void printError(const std::string& text) {
    std::fprintf(stderr, "%s: %s\n", kProgram, EscapeControls(text).c_str());
}

// The list on standard output. Every line is flushed at once, so a reader of a pipe sees each
// document when it is done. A line that cannot be written is remembered: the run then fails.
class Report {
public:
    explicit Report(bool enabled, bool closed) : m_enabled(enabled) {
        if (closed)
            m_error = EBADF;
    }
    void line(std::string_view text) {
        if (!m_enabled || m_error != 0)
            return;
        if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fputc('\n', stdout) == EOF ||
            std::fflush(stdout) != 0)
            m_error = errno != 0 ? errno : EIO;
    }
    // 0 when everything asked for was written, otherwise the operating system's error.
    int error() const { return m_enabled ? m_error : 0; }

private:
    bool m_enabled;
    int m_error = 0;
};

// Progress on a terminal: one line on stderr that is rewritten in place, with the position in the
// batch of the document last begun, its gauge and its status, cut to the terminal's width. With
// several documents at once the line shows whichever reported last.
class TerminalStatus final : public StatusSink {
public:
    explicit TerminalStatus(bool enabled, std::size_t total) : m_enabled(enabled), m_total(total) {}
    void showStatus(std::string_view text) override {
        // Every document begins with this status.
        if (text.starts_with(kOpeningStatus)) {
            m_position = std::min(m_position + 1, m_total);
            m_gauge = 0;
        }
        m_status = EscapeControls(text);
        draw();
    }
    void showGauge(int percent) override {
        m_gauge = percent;
        draw();
    }
    void clear() {
        if (m_enabled && m_drawn) {
            std::fputs("\r\033[K", stderr);
            std::fflush(stderr);
            m_drawn = false;
        }
    }

private:
    void draw() {
        if (!m_enabled)
            return;
        char head[64];
        std::snprintf(head, sizeof head, "%zu/%zu [%3d%%] ", m_position, m_total, m_gauge);
        std::string text = std::string(head) + m_status;
        struct winsize size {};
        // One cell short of the width: a line that fills the terminal would wrap before \r.
        if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 1)
            text = std::string(FitToWidth(text, size.ws_col - 1u));
        std::fprintf(stderr, "\r\033[K%s", text.c_str());
        std::fflush(stderr);
        m_drawn = true;
    }
    bool m_enabled;
    bool m_drawn = false;
    std::size_t m_total;
    std::size_t m_position = 0;
    int m_gauge = 0;
    std::string m_status;
};

std::string withSlash(std::string dir) {
    if (dir.empty() || dir.back() != '/')
        dir += '/';
    return dir;
}

bool isBlank(const std::string& text) {
    return text.find_first_not_of(" \t\r\n") == std::string::npos;
}

std::string closingCount(int converted, int failed, int skipped) {
    std::string text = std::to_string(converted) + " converted, " + std::to_string(failed) + " failed";
    if (skipped > 0)
        text += ", " + std::to_string(skipped) + " skipped";
    return text;
}

// The exit status of a run that a signal stopped, after the working folder is gone.
int stopped(WorkFolder* work, int converted, std::size_t total) {
    if (work)
        work->removePrivate();
    const int signal = platform::StopReason();
    std::fprintf(stderr, "%s: stopped by %s; %d of %zu documents converted\n", kProgram, signalName(signal), converted,
                 total);
    return 128 + signal;
}

} // namespace

int main(int argc, char** argv) {
    quillet::platform::PrepareMemoryForLargeTexts();
    installStopHandlers();
    const bool stdoutClosed = openStandardDescriptors();

    CLI::App app{"Converts Word documents (.docx) into stand-alone HTML pages: one NAME.htm per document and a "
                 "NAME.media folder with its pictures."};
    app.allow_extras();
    bool noOptimize = false;
    bool noPageMargin = false;
    bool quiet = false;
    std::string outputDir;
    std::string workDir;
    std::vector<std::string> sources;
    app.add_flag("--no-optimize", noOptimize, "Do not tidy the pages (\"Optimize HTML\" off)");
    app.add_flag("--no-page-margin", noPageMargin, "Do not draw the page box with the document's margins");
    CLI::Option* outputOption =
        app.add_option("-o,--output", outputDir, "Output folder (default: the first source folder's output/)");
    CLI::Option* workOption = app.add_option(
        "--work-dir", workDir,
        "Working folder: packages are extracted into DIR/package/, which is emptied before each document and kept "
        "afterwards. Refused while another run uses DIR, and when DIR/package/ holds files quillet-cli did not put "
        "there (default: a private temporary folder, removed at exit)");
    app.add_flag("-q,--quiet", quiet, "Print only errors");
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    unsigned jobs = cores;
    app.add_option("-j,--jobs", jobs,
                   "Documents converted at once, each with its own working folder (default: the number of cores, " +
                       std::to_string(cores) + "); the pages and the list are the same for any number")
        ->check(CLI::Range(1u, 256u));
    bool largestFirst = false;
    app.add_flag("--largest-first", largestFirst,
                 "With -j above 1, convert the largest documents first (keeps every job busy to the end; the list "
                 "is still printed in list order)");
    app.set_version_flag("--version", "quillet-cli " QUILLET_VERSION);
    app.add_option("SOURCE", sources, "A folder of .docx documents, or .docx files (after -- any name is a SOURCE)");
    app.footer("Exit status: 0 every document converted; 1 a document failed, nothing to convert, or the list could "
               "not be written; 2 a usage error; 128+N stopped by signal N (Ctrl-C gives 130).");
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        return app.exit(e) == 0 ? kExitOk : kExitUsage;
    }

    // Usage errors name the argument they concern. The parser keeps the "--" that ends the options
    // among the arguments it did not take; it is no error.
    std::vector<std::string> unknown = app.remaining();
    std::erase(unknown, "--");
    if (!unknown.empty()) {
        const std::string& arg = unknown.front();
        printError("unknown option: " + arg + " (a SOURCE whose name starts with \"-\" can be given as ./" + arg +
                   " or after --; run with --help for the options)");
        return kExitUsage;
    }
    if (sources.empty()) {
        printError("SOURCE is required: a folder of .docx documents, or .docx files (run with --help for more)");
        return kExitUsage;
    }
    if (outputOption->count() > 0 && isBlank(outputDir)) {
        printError("-o/--output: the output folder name is empty");
        return kExitUsage;
    }
    if (workOption->count() > 0 && isBlank(workDir)) {
        printError("--work-dir: the working folder name is empty");
        return kExitUsage;
    }

    GatheredSources gathered;
    try {
        gathered = GatherSources(sources, kSourceMask);
    } catch (const SourceError& e) {
        printError(e.what());
        return kExitUsage;
    }
    for (const std::string& notice : gathered.notices)
        printError(notice);
    std::vector<BatchRow>& rows = gathered.rows;
    if (rows.empty()) {
        printError("nothing to convert");
        return kExitFailed;
    }
    if (platform::StopRequested())
        return stopped(nullptr, 0, rows.size());

    const std::string outDir = outputDir.empty() ? gathered.firstFolder + "output/" : withSlash(outputDir);
    {
        std::error_code ec;
        fs::create_directories(outDir, ec);
        if (ec || !fs::is_directory(outDir, ec)) {
            printError((outputOption->count() > 0 ? "-o/--output: " : "") + ("cannot create output folder " + outDir) +
                       ": " + (ec ? ec.message() : std::string("a file of that name exists")));
            return kExitUsage;
        }
        // Every page would fail: say so once, at once.
        if (::access(outDir.c_str(), W_OK | X_OK) != 0) {
            printError((outputOption->count() > 0 ? "-o/--output: " : "") +
                       ("cannot write into output folder " + outDir) + ": " + std::strerror(errno));
            return kExitUsage;
        }
    }

    std::unique_ptr<WorkFolder> work;
    try {
        if (workOption->count() > 0) {
            work = WorkFolder::OpenNamed(workDir);
        } else {
            const char* tmp = std::getenv("TMPDIR");
            const std::string tempBase = tmp && *tmp ? tmp : "/tmp";
            RemoveAbandonedWorkFolders(tempBase);
            work = WorkFolder::CreatePrivate(tempBase);
        }
    } catch (const std::exception& e) {
        printError(workOption->count() > 0 ? "--work-dir " + workDir + ": " + e.what() : std::string(e.what()));
        return kExitUsage;
    }

    // The extraction folder is emptied before every document, so no source and no page may lie in it.
    std::vector<std::string> keptPaths{outDir};
    for (const BatchRow& row : rows)
        keptPaths.push_back(row.sourcePath);
    for (const std::string& kept : keptPaths) {
        if (PathIsWithin(kept, work->packageDir())) {
            printError((workOption->count() > 0 ? "--work-dir: " : "") + kept + " lies inside the working folder " +
                       work->packageDir() + ", which is emptied before each document");
            return kExitUsage;
        }
    }

    platform::SetNotifier(
        [](std::string_view text) { std::fprintf(stderr, "warning: %s\n", EscapeControls(text).c_str()); });
    const bool stdoutIsTerminal = !stdoutClosed && ::isatty(STDOUT_FILENO);
    // Failures go to stderr too whenever the list may not be seen: with -q, or when it goes to a file
    // or a pipe.
    const bool failuresToStderr = quiet || !stdoutIsTerminal;
    Report report(!quiet, stdoutClosed);
    TerminalStatus status(!quiet && ::isatty(STDERR_FILENO), rows.size());

    std::vector<std::string> labels;
    labels.reserve(rows.size());
    std::size_t nameWidth = DisplayWidth("File Name");
    for (const std::string& label : gathered.labels) {
        labels.push_back("  " + EscapeControls(label));
        nameWidth = std::max(nameWidth, DisplayWidth(labels.back()));
    }
    report.line(PadRight("File Name", nameWidth) + "  " + PadLeft("Source Size", 11) + "  " +
                PadLeft("Target Size", 11) + "  Status");
    if (!quiet) {
        for (const auto& row : rows)
            if (row.sourceSize > kBigFileBytes) {
                std::fprintf(stderr, "%.*s\n", static_cast<int>(kBigFileWarning.size()), kBigFileWarning.data());
                break;
            }
    }

    int converted = 0;
    auto reportRow = [&](std::size_t i) {
        const BatchRow& row = rows[i];
        status.clear();
        if (row.status == kStatusOk)
            ++converted;
        report.line(PadRight(labels[i], nameWidth) + "  " + PadLeft(SizeText(row.sourceSize), 11) + "  " +
                    PadLeft(row.targetSize, 11) + "  " + row.status);
        if (!row.error.empty()) {
            report.line("    " + EscapeControls(row.error));
            if (failuresToStderr)
                std::fprintf(stderr, "%s: %s\n", EscapeControls(row.sourcePath).c_str(),
                             EscapeControls(row.error).c_str());
        }
    };
    // One document at a time in the working folder itself; several at once each in a folder of
    // their own below it.
    const std::size_t threads = std::min<std::size_t>(jobs, rows.size());
    int failed = 0;
    if (threads <= 1) {
        BatchDriver driver(work->packageDir());
        PrepareEngine(driver.context(), !noOptimize, !noPageMargin);
        failed = driver.convertFiles(rows, outDir, status, reportRow);
    } else {
        std::vector<std::string> workDirs;
        for (std::size_t k = 1; k <= threads; ++k)
            workDirs.push_back(work->packageDir() + "job-" + std::to_string(k) + "/");
        failed =
            ConvertFilesInParallel(rows, outDir, workDirs, !noOptimize, !noPageMargin, status, reportRow, largestFirst);
    }
    status.clear();

    if (platform::StopRequested())
        return stopped(work.get(), converted, rows.size());
    work->removePrivate();

    // The finish message as the window shows it, with the line ends of a terminal; it names the
    // output folder only when a page was saved there.
    const std::string finished =
        converted > 0 ? ReplaceAll(kFinishedMessage, "\r\n", "\n") + outDir : std::string(kNothingSavedMessage);
    std::size_t start = 0;
    for (std::size_t end; (end = finished.find('\n', start)) != std::string::npos; start = end + 1)
        report.line(std::string_view(finished).substr(start, end - start));
    report.line(EscapeControls(finished.substr(start)));
    const std::string count = closingCount(converted, failed, gathered.skipped);
    report.line(count);
    if (failed > 0 && failuresToStderr)
        printError(count);

    if (const int error = report.error()) {
        printError("cannot write the list to standard output: " + std::string(std::strerror(error)));
        return kExitFailed;
    }
    // A signal that came while the finish message was written (a reader that went away) still
    // ends the run as stopped.
    if (platform::StopRequested())
        return stopped(work.get(), converted, rows.size());
    return failed == 0 ? kExitOk : kExitFailed;
}
