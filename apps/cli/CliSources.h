#pragma once
// The command line's SOURCE arguments turned into the batch's rows.

#include "batch/Batch.h"

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace quillet::cli {

// A SOURCE argument that cannot be used at all (missing, unreadable, not a .docx document). The
// message names the argument.
class SourceError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct GatheredSources {
    std::vector<BatchRow> rows;
    // What the table shows for each row: the file name when every row comes from one folder,
    // otherwise the path below the folders' nearest common folder ("a/report.docx",
    // "b/report.docx"), so that rows from different folders can be told apart.
    std::vector<std::string> labels;
    // Entries left out, one line each ("skipped DIR/x.docx: a folder, not a document") and the
    // folders that hold no document.
    std::vector<std::string> notices;
    int skipped = 0;
    // The first folder source, or the folder of the first file source, ending in "/".
    std::string firstFolder;
};

// Gathers the documents of sources in order. A folder gives its entries matching mask, sorted as
// the source listing sorts them; an entry that is not a regular file (a sub-folder, a named pipe,
// a socket, a device, a dangling link) is never opened: it is left out with a notice. A file is
// taken as given when its name matches mask. A document reached twice (given twice, or as a file
// and through its folder, or under two spellings) gives one row, the first. Raises SourceError for
// an empty argument, a missing source, one that cannot be looked at (with the operating system's
// reason), a folder that cannot be listed, and a file whose name does not match mask; a named
// pipe, socket or device given as a source is left out with a notice.
GatheredSources GatherSources(const std::vector<std::string>& sources, std::string_view mask);

} // namespace quillet::cli
