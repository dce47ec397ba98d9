#pragma once
// Writing a page and its media folder so that a reader never sees half of them: both are written
// under hidden temporary names beside their final places and renamed into place only when both
// are complete. A conversion that fails or is stopped before commit() leaves the earlier page and
// pictures exactly as they were and no temporary file behind.
//
// Only a plain file or folder (or none) is ever replaced that way. A page path that names
// something else (a device such as /dev/null, a named pipe, a symbolic link) is written through
// directly, and a media folder reached through a symbolic link gets the pictures copied into it,
// so that such an entry is never swapped for a file of ours.

#include <string>
#include <string_view>

namespace quillet {

class PendingOutput {
public:
    // pagePath is the final page; mediaFolder its media folder (ending in "/").
    PendingOutput(std::string pagePath, std::string mediaFolder);
    // Removes whatever was written and not committed.
    ~PendingOutput();
    PendingOutput(const PendingOutput&) = delete;
    PendingOutput& operator=(const PendingOutput&) = delete;

    // Writes the page under its temporary name. Raises EInOutError naming the final page and the
    // system's reason (e.g. "No space left on device").
    void writePage(std::string_view html);
    // Copies the plain files of sourceFolder (the package's pictures) into a temporary media
    // folder; nothing happens when there are none. Raises EInOutError like writePage.
    void copyPictures(const std::string& sourceFolder);
    // Has commit() remove an earlier media folder when no pictures were copied: a page without
    // pictures gets no media folder, not the pictures of an earlier page. A media folder reached
    // through a symbolic link is left alone.
    void removeStaleMedia() { m_removeStaleMedia = true; }
    // Puts the media folder (when pictures were copied; it replaces an earlier one as a whole),
    // then the page, in place.
    void commit();

private:
    std::string m_page;
    std::string m_media; // without the trailing "/"
    std::string m_tempPage;
    std::string m_tempMedia;     // empty until pictures were copied
    bool m_pageInPlace = false;  // the page is written to its final path directly
    bool m_mediaInPlace = false; // the pictures are copied into the final folder directly
    bool m_removeStaleMedia = false;
    bool m_committed = false;
};

} // namespace quillet
