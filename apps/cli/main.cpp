// quillet-cli: converts .docx documents into stand-alone HTML pages from the command line.

#include "batch/Batch.h"
#include "batch/SourceListing.h"
#include "package/PackageFolders.h"
#include "platform/Platform.h"
#include "text/FileIO.h"

#include <CLI/CLI.hpp>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <pthread.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using namespace quillet;

namespace {

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;
// The documents a folder source lists, and the names a file source may have.
constexpr std::string_view kSourceMask = "*.docx";

// Progress on a terminal: one line on stderr that is rewritten in place.
class TerminalStatus final : public StatusSink {
public:
    explicit TerminalStatus(bool enabled) : m_enabled(enabled) {}
    void showStatus(std::string_view text) override {
        m_status = text;
        draw();
    }
    void showGauge(int percent) override {
        m_gauge = percent;
        draw();
    }
    void clear() {
        if (m_enabled && m_drawn) {
            std::fputs("\r\033[K", stderr);
            m_drawn = false;
        }
    }

private:
    void draw() {
        if (!m_enabled)
            return;
        std::fprintf(stderr, "\r\033[K[%3d%%] %.*s", m_gauge, static_cast<int>(m_status.size()), m_status.data());
        std::fflush(stderr);
        m_drawn = true;
    }
    bool m_enabled;
    bool m_drawn = false;
    int m_gauge = 0;
    std::string m_status;
};

// The extraction folder: a subfolder of a private temporary folder that is removed at exit, or of
// the folder given with --work-dir, which stays. Only the subfolder is ever emptied, so a
// --work-dir that holds other files never loses them.
class WorkFolder {
public:
    explicit WorkFolder(const std::string& given) {
        if (given.empty()) {
            const char* tmp = std::getenv("TMPDIR");
            std::string pattern = (tmp && *tmp ? std::string(tmp) : std::string("/tmp")) + "/quillet-XXXXXX";
            if (!::mkdtemp(pattern.data()))
                throw EInOutError("Cannot create a temporary working folder in " + pattern, errno);
            m_root = pattern;
            m_owned = true;
        } else {
            m_root = given;
            fs::create_directories(m_root);
        }
        m_packageDir = (fs::path(m_root) / "package").string() + "/";
    }
    ~WorkFolder() {
        if (m_owned) {
            std::error_code ec;
            fs::remove_all(m_root, ec);
        }
    }
    WorkFolder(const WorkFolder&) = delete;
    WorkFolder& operator=(const WorkFolder&) = delete;
    const std::string& packageDir() const { return m_packageDir; }
    // The folder to remove on an interrupt; empty when the folder is the user's own.
    std::string ownedRoot() const { return m_owned ? m_root : std::string(); }

private:
    std::string m_root;
    std::string m_packageDir;
    bool m_owned = false;
};

// Ctrl-C, a hang-up or a termination request still removes the private working folder: the
// signals are taken by one thread that cleans up and ends the process.
void removeOnInterrupt(std::string ownedRoot) {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    std::thread([signals, root = std::move(ownedRoot)] {
        int received = 0;
        if (sigwait(&signals, &received) != 0)
            return;
        if (!root.empty()) {
            std::error_code ec;
            fs::remove_all(root, ec);
        }
        std::fputs("\nquillet-cli: interrupted\n", stderr);
        std::_Exit(128 + received);
    }).detach();
}

std::string withSlash(std::string dir) {
    if (dir.empty() || dir.back() != '/')
        dir += '/';
    return dir;
}

std::string padRight(const std::string& text, std::size_t width) {
    return text.size() >= width ? text : text + std::string(width - text.size(), ' ');
}
std::string padLeft(const std::string& text, std::size_t width) {
    return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

} // namespace

int main(int argc, char** argv) {
    CLI::App app{"Converts Word documents (.docx) into stand-alone HTML pages: one NAME.htm per document and a "
                 "NAME.media folder with its pictures."};
    bool noOptimize = false;
    bool noPageMargin = false;
    bool quiet = false;
    std::string outputDir;
    std::string workDir;
    std::vector<std::string> sources;
    app.add_flag("--no-optimize", noOptimize, "Do not tidy the pages (\"Optimize HTML\" off)");
    app.add_flag("--no-page-margin", noPageMargin, "Do not draw the page box with the document's margins");
    app.add_option("-o,--output", outputDir, "Output folder (default: the first source folder's output/)");
    app.add_option("--work-dir", workDir,
                   "Working folder to extract packages into (kept; default: a private "
                   "temporary folder removed at exit)");
    app.add_flag("-q,--quiet", quiet, "Print only errors");
    app.set_version_flag("--version", "quillet-cli 0.1.0");
    app.add_option("SOURCE", sources, "A folder of .docx documents, or .docx files")->required();
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        return app.exit(e) == 0 ? kExitOk : kExitUsage;
    }

    // Gather the documents: a folder is listed as the source picker lists it, a file is taken as given.
    std::vector<BatchRow> rows;
    std::string firstFolder;
    for (const std::string& source : sources) {
        std::error_code ec;
        if (fs::is_directory(source, ec)) {
            const std::string dir = withSlash(source);
            if (firstFolder.empty())
                firstFolder = dir;
            StringList files;
            std::vector<std::int64_t> sizes;
            if (!ListSourceFiles(dir, kSourceMask, files, sizes)) {
                std::cerr << "quillet-cli: cannot read folder " << source << '\n';
                return kExitUsage;
            }
            if (files.empty())
                std::cerr << "There's no proper files in this folder: " << source << '\n';
            for (auto& row : RowsFromListing(dir, files, sizes))
                rows.push_back(std::move(row));
        } else if (fs::exists(source, ec)) {
            // Only documents: any other name would give a page that keeps the source's own name.
            if (MaskMatchCount(fs::path(source).filename().string(), kSourceMask) == 0) {
                std::cerr << "quillet-cli: not a .docx document: " << source << '\n';
                return kExitUsage;
            }
            if (firstFolder.empty())
                firstFolder =
                    withSlash(fs::path(source).parent_path().empty() ? std::string(".")
                                                                     : fs::path(source).parent_path().string());
            BatchRow row;
            row.fileName = fs::path(source).filename().string();
            row.sourcePath = source;
            row.sourceSize = FileSizeOf(source);
            rows.push_back(std::move(row));
        } else {
            std::cerr << "quillet-cli: no such file or folder: " << source << '\n';
            return kExitUsage;
        }
    }

    std::string outDir = outputDir.empty() ? firstFolder + "output/" : withSlash(outputDir);
    try {
        fs::create_directories(outDir);
    } catch (const std::exception& e) {
        std::cerr << "quillet-cli: cannot create output folder " << outDir << ": " << e.what() << '\n';
        return kExitUsage;
    }

    std::unique_ptr<WorkFolder> work;
    try {
        work = std::make_unique<WorkFolder>(workDir);
    } catch (const std::exception& e) {
        std::cerr << "quillet-cli: " << e.what() << '\n';
        return kExitUsage;
    }

    // The extraction folder is emptied before every document, so no source and no page may lie in it.
    std::vector<std::string> keptPaths{outDir};
    for (const BatchRow& row : rows)
        keptPaths.push_back(row.sourcePath);
    for (const std::string& kept : keptPaths) {
        if (PathIsWithin(kept, work->packageDir())) {
            std::cerr << "quillet-cli: " << kept << " lies inside the working folder " << work->packageDir()
                      << ", which is emptied before each document\n";
            return kExitUsage;
        }
    }

    removeOnInterrupt(work->ownedRoot());
    platform::SetNotifier([](std::string_view text) { std::cerr << "warning: " << text << '\n'; });
    BatchDriver driver(work->packageDir());
    PrepareEngine(driver.context(), !noOptimize, !noPageMargin);

    TerminalStatus status(!quiet && ::isatty(STDERR_FILENO));
    std::size_t nameWidth = std::string("File Name").size();
    for (const auto& row : rows)
        nameWidth = std::max(nameWidth, row.fileName.size() + 2);
    if (!quiet) {
        std::cout << padRight("File Name", nameWidth) << "  " << padLeft("Source Size", 11) << "  "
                  << padLeft("Target Size", 11) << "  Status\n";
        for (const auto& row : rows)
            if (row.sourceSize > kBigFileBytes) {
                std::cerr << kBigFileWarning << '\n';
                break;
            }
        std::cout.flush();
    }

    const int failed = driver.convertFiles(rows, outDir, status, [&](std::size_t i) {
        const BatchRow& row = rows[i];
        status.clear();
        if (!quiet) {
            std::cout << padRight("  " + row.fileName, nameWidth) << "  " << padLeft(FormatSizeKB(row.sourceSize), 11)
                      << "  " << padLeft(row.targetSize, 11) << "  " << row.status << '\n';
            if (!row.error.empty())
                std::cout << "    " << row.error << '\n';
            std::cout.flush();
        } else if (!row.error.empty()) {
            std::cerr << row.sourcePath << ": " << row.error << '\n';
        }
    });
    status.clear();

    if (!quiet) {
        // The finish message as the window shows it, with the line ends of a terminal.
        std::cout << ReplaceAll(kFinishedMessage, "\r\n", "\n") << outDir << '\n';
    }
    return failed == 0 ? kExitOk : kExitFailed;
}
