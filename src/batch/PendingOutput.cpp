#include "batch/PendingOutput.h"

#include "package/PackageFolders.h"
#include "text/Errors.h"
#include "text/FileIO.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <random>
#include <system_error>
#include <unistd.h>

namespace quillet {

namespace fs = std::filesystem;

namespace {

// A hidden name beside path that no other writer uses: the process, a per-process counter and a
// random number.
std::string temporaryNameBeside(const std::string& path, std::string_view kind) {
    static std::atomic<unsigned> counter{0};
    thread_local std::mt19937 random{std::random_device{}()};
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    return folder + ".quillet-" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + "-" +
           std::to_string(random() % 1000000) + "-" + name + std::string(kind);
}

[[noreturn]] void raiseFor(const std::string& what, const std::string& path, int code) {
    throw EInOutError("Cannot " + what + " \"" + path + "\": " + std::strerror(code), code);
}

void removeQuietly(const std::string& path) {
    std::error_code ec;
    fs::remove_all(path, ec);
}

// True when path names nothing, or an entry of the given plain type (not through a link).
bool absentOr(const std::string& path, fs::file_type type) {
    std::error_code ec;
    const fs::file_type found = fs::symlink_status(path, ec).type();
    return found == fs::file_type::not_found || found == type;
}

std::string withoutTrailingSlash(std::string folder) {
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return folder;
}

// Puts folder temp in the place of folder target, which may hold an earlier version. Where the
// file system can, the two are swapped in one step, so the old files stay until the new ones are
// in place; otherwise the old folder is set aside first. temp is gone afterwards.
void replaceFolder(const std::string& temp, const std::string& target) {
    if (::rename(temp.c_str(), target.c_str()) == 0)
        return;
    if (errno != ENOTEMPTY && errno != EEXIST)
        raiseFor("create the media folder", target + "/", errno);
    if (::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) == 0) {
        removeQuietly(temp);
        return;
    }
    const std::string aside = temporaryNameBeside(target, ".old");
    if (::rename(target.c_str(), aside.c_str()) != 0)
        raiseFor("replace the media folder", target + "/", errno);
    if (::rename(temp.c_str(), target.c_str()) != 0) {
        const int code = errno;
        ::rename(aside.c_str(), target.c_str());
        raiseFor("replace the media folder", target + "/", code);
    }
    removeQuietly(aside);
}

} // namespace

PendingOutput::PendingOutput(std::string pagePath, std::string mediaFolder)
    : m_page(std::move(pagePath)), m_media(withoutTrailingSlash(std::move(mediaFolder))),
      m_tempPage(temporaryNameBeside(m_page, ".tmp")), m_pageInPlace(!absentOr(m_page, fs::file_type::regular)),
      m_mediaInPlace(!absentOr(m_media, fs::file_type::directory)) {}

PendingOutput::~PendingOutput() {
    if (m_committed)
        return;
    if (!m_pageInPlace)
        removeQuietly(m_tempPage);
    if (!m_tempMedia.empty())
        removeQuietly(m_tempMedia);
}

void PendingOutput::writePage(std::string_view html) {
    // Opening a named pipe for writing waits for a reader, possibly for ever.
    std::error_code ec;
    const fs::file_type type = fs::status(m_page, ec).type();
    if (type == fs::file_type::fifo || type == fs::file_type::socket)
        throw EInOutError("Cannot save the page \"" + m_page + "\": a named pipe or socket, not a file", EINVAL);
    try {
        SaveTextFile(m_pageInPlace ? m_page : m_tempPage, html);
    } catch (const EInOutError& e) {
        if (!m_pageInPlace)
            removeQuietly(m_tempPage);
        raiseFor("save the page", m_page, e.code());
    }
}

void PendingOutput::copyPictures(const std::string& sourceFolder) {
    const std::string temp = m_mediaInPlace ? m_media : temporaryNameBeside(m_media, ".media");
    try {
        if (CopyFolderFiles(sourceFolder, temp + "/") && !m_mediaInPlace)
            m_tempMedia = temp;
    } catch (const EInOutError& e) {
        if (!m_mediaInPlace)
            removeQuietly(temp);
        raiseFor("save the pictures in", m_media + "/", e.code());
    }
}

void PendingOutput::commit() {
    const bool pictures = !m_tempMedia.empty();
    if (pictures) {
        replaceFolder(m_tempMedia, m_media);
        m_tempMedia.clear();
    }
    if (!m_pageInPlace && ::rename(m_tempPage.c_str(), m_page.c_str()) != 0)
        raiseFor("save the page", m_page, errno);
    // After the page: a page that could not be saved keeps the pictures it shows.
    if (m_removeStaleMedia && !m_mediaInPlace && !pictures) {
        std::error_code ec;
        if (fs::symlink_status(m_media, ec).type() == fs::file_type::directory)
            removeQuietly(m_media);
    }
    m_committed = true;
}

} // namespace quillet
