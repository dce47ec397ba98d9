// Fuzz target for the ZIP reader: the input is written as an archive file, its directory read and
// every entry extracted into a scratch folder that is emptied after each input. Errors the reader
// raises on purpose (quillet::Error) are expected; anything else, a crash, a sanitizer report or a
// file written outside the scratch folder is a finding.
#include "package/ZipReader.h"
#include "platform/Platform.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

struct Scratch {
    fs::path root;
    fs::path archive;
    fs::path dest;

    Scratch() {
        std::string pattern = (fs::temp_directory_path() / "quillet-zipfuzz-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            std::abort();
        root = pattern;
        archive = root / "input.docx";
        dest = root / "out";
        quillet::platform::SetNotifier([](std::string_view) {});
    }
    ~Scratch() {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
};

Scratch& scratch() {
    static Scratch s;
    return s;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Scratch& s = scratch();
    {
        std::ofstream out(s.archive, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    std::error_code ec;
    fs::remove_all(s.dest, ec);

    quillet::TZipReader reader;
    reader.SetOverwriteMode(quillet::TUZOverwriteMode::Always);
    // Small enough to keep each run fast; large enough for every seed.
    reader.SetMaxTotalUncompressed(8u << 20);
    try {
        reader.SetZipName(s.archive.string());
        reader.LoadDirectory();
        reader.SetDoAll(true);
        reader.SetDestDir(s.dest.string());
        reader.SetRecreateDirs(true);
        reader.SetRetainAttributes(true);
        reader.ExtractAll();
    } catch (const quillet::Error&) {
    }

    // Nothing but the archive and the scratch folder may exist in the root.
    for (const auto& entry : fs::directory_iterator(s.root)) {
        if (entry.path() != s.archive && entry.path() != s.dest)
            std::abort();
    }
    fs::remove_all(s.dest, ec);
    return 0;
}
