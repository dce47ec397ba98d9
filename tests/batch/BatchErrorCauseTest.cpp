// A document that cannot be converted says why: the error's own text, then the cause the tool
// knows.
#include "../package/ZipBuilder.h"
#include "batch/Batch.h"
#include "common/ScratchDir.h"
#include "engine/Pipeline.h"
#include "text/Errors.h"
#include "text/FileIO.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using quillet::test::ZipBuilder;
using quillet::test::ZipEntrySpec;

namespace quillet {
namespace {

namespace fs = std::filesystem;

// A minimal main part holding one run of text; packages built around it convert, so any error in a
// case comes from the packaging, not from the document.
const std::string kDocument = "<w:document><w:body><w:p><w:r><w:t>text</w:t></w:r></w:p></w:body></w:document>";

// An OLE compound file as a word processor writes for a password-protected document: the OLE
// signature, and somewhere a directory entry naming the "EncryptedPackage" stream in UTF-16.
std::string oleFile(bool encrypted) {
    // The eight signature bytes come first, then zeros up to byte 1024, so the stream name below
    // starts at offset 1024, clear of the signature.
    std::string bytes("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
    bytes.resize(1024, '\0');
    // Each character is followed by a zero byte, which is UTF-16 for these ASCII names. The two
    // variants differ only in this name, so the locked and old cases tell apart solely by it.
    for (char c : std::string(encrypted ? "EncryptedPackage" : "WordDocument")) {
        bytes.push_back(c);
        bytes.push_back('\0');
    }
    // Zero-padded to 4096 bytes; apart from the signature and the name, every byte is zero.
    bytes.resize(4096, '\0');
    return bytes;
}

// errorFor builds a fresh BatchDriver on each call, and every call shares the scratch folder's
// "work" directory.
class BatchErrorCauseTest : public ::testing::Test {
protected:
    // The error convFile raises for the source at path, or "" when it converts.
    std::string errorFor(const std::string& path, const std::string& output = {}) {
        BatchDriver driver(m_scratch.file("work"));
        NullStatusSink sink;
        try {
            // An empty output means the default page in the scratch folder. The full-device check
            // passes /dev/full instead, so that the write is what fails.
            driver.convFile(path, output.empty() ? m_scratch.file("page.htm") : output, sink);
        } catch (const std::exception& e) {
            // Only std::exception is caught; any other thrown type escapes and fails the test.
            return e.what();
        }
        return "";
    }

    test::ScratchDir m_scratch{"quillet-cause"};
};

// The engine's own text for a package without a main document part.
std::string noMainPartText() {
    // A MainDocumentPart over a folder that does not exist yields the engine's exact message, so
    // the expected texts below follow whatever wording the engine uses.
    try {
        MainDocumentPart("/nonexistent/");
    } catch (const EConversionError& e) {
        return e.what();
    }
    // An empty result makes the ASSERT_NE in the first test stop it before every case compares
    // against "".
    return "";
}

TEST_F(BatchErrorCauseTest, PackagesThatAreNoPackagesSayWhatTheyAre) {
    // The empty-file case expects this text with "the file is empty" appended through WithCause;
    // the no-main-part case expects it bare.
    const std::string noMainPart = noMainPartText();
    ASSERT_NE(noMainPart, "");
    // A well-formed package. Its first half is the cut case, which loses the end record at the
    // archive's tail.
    const std::string valid = ZipBuilder().Deflated("word/document.xml", kDocument).Build();
    struct Case {
        const char* name;
        std::string bytes;
        std::string expected;
        // The few words the window's row shows.
        const char* plain;
    } cases[] = {
        {"text.docx", "just some text, long enough to hold an end record if it were one",
         "Incomplete Zip File: not a ZIP package", "not a Word document"},
        {"short.docx", "PK", "Incomplete Zip File: not a ZIP package", "not a Word document"},
        {"empty.docx", "", WithCause(noMainPart, "the file is empty"), "the file is empty"},
        {"locked.docx", oleFile(true), "Incomplete Zip File: the document is encrypted (password-protected)",
         "the document is password-protected"},
        {"old.docx", oleFile(false),
         "Incomplete Zip File: an OLE compound file (an older Word document?), not a ZIP package",
         "an older Word document (.doc), not a .docx"},
        {"cut.docx", valid.substr(0, valid.size() / 2),
         "Incomplete Zip File: the archive's end record is missing; the file may be cut short",
         "the document is damaged or cut short"},
        {"crc.docx",
         ZipBuilder()
             .Deflated("[Content_Types].xml", "<Types/>")
             .Add({.name = "word/document.xml", .data = kDocument, .method = 8, .crc = 0x12345678})
             .Build(),
         "word/document.xml is damaged: CRC mismatch", "the document is damaged"},
        {"size.docx", ZipBuilder().Add({.name = "word/document.xml", .data = kDocument, .declaredSize = 10}).Build(),
         "word/document.xml is damaged: larger than its declared size", "the document is damaged"},
        {"nomain.docx", ZipBuilder().Deflated("word/styles.xml", "<w:styles/>").Build(), noMainPart,
         "not a Word document"},
    };
    // Each case writes its own file name, so no earlier case's bytes remain, and SCOPED_TRACE
    // names the failing case.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = m_scratch.file(c.name);
        SaveTextFile(path, c.bytes);
        const std::string error = errorFor(path);
        EXPECT_EQ(error, c.expected);
        // PlainCause reduces the full text to the short words of the row, e.g. "Incomplete Zip
        // File: not a ZIP package" becomes "not a Word document".
        EXPECT_EQ(PlainCause(error), c.plain);
    }
}

TEST_F(BatchErrorCauseTest, FilesThatCannotBeOpenedOrWrittenGiveTheSystemsReason) {
    const std::string good = m_scratch.file("good.docx");
    SaveTextFile(good, ZipBuilder().Deflated("word/document.xml", kDocument).Build());
    // A directory with a .docx name, so nothing but the attempt to open it can tell that it is not
    // a file.
    fs::create_directories(m_scratch.file("folder.docx"));
    const std::string fifo = m_scratch.file("pipe.docx");
    // The FIFO case needs the pipe, so the test stops here if mkfifo fails.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        std::string source;
        std::string expected;
        const char* plain;
    } cases[] = {
        {m_scratch.file("missing.docx"),
         "Cannot open file " + m_scratch.file("missing.docx") + ": No such file or directory", "the file is gone"},
        {good + "/inner.docx", "Cannot open file " + good + "/inner.docx: Not a directory", "Not a directory"},
        {m_scratch.file("folder.docx"), "Cannot open file " + m_scratch.file("folder.docx") + ": a folder, not a file",
         "a folder, not a file"},
        // Never waits for a writer.
        {fifo, "Cannot open file " + fifo + ": a named pipe (FIFO), not a file", "not a file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        // The ENOTDIR case has no plain wording of its own, so its row keeps the system text, as
        // unknown causes do in the PlainCause test below.
        const std::string error = errorFor(c.source);
        EXPECT_EQ(error, c.expected);
        EXPECT_EQ(PlainCause(error), c.plain);
    }

    // A page on a full device.
    const std::string full = errorFor(good, "/dev/full");
    EXPECT_NE(full.find("No space left on device"), std::string::npos) << full;
    EXPECT_EQ(PlainCause(full), "the disk is full");

    // Root ignores file modes, so for root the locked file would open; the case runs only for
    // other users.
    if (::geteuid() != 0) {
        const std::string locked = m_scratch.file("locked.docx");
        SaveTextFile(locked, "x");
        ::chmod(locked.c_str(), 0);
        EXPECT_EQ(errorFor(locked), "Cannot open file " + locked + ": Permission denied");
        EXPECT_EQ(PlainCause(errorFor(locked)), "permission denied");
    }
}

TEST(PlainCauseTest, ValuesTheDocumentGivesAreQuoted) {
    // The value is taken from between the quotes, wherever the quote starts, and an inner space is
    // kept, as in 'x y'.
    EXPECT_EQ(PlainCause("'18pt' is not a valid integer value"), "a value cannot be read: '18pt'");
    EXPECT_EQ(PlainCause("List level 'x y' is not a valid integer value"), "a value cannot be read: 'x y'");
    EXPECT_EQ(PlainCause("Another document of this batch was already saved as /out/a.htm"),
              "another document has the same page name");
    // A text that matches no known pattern comes back unchanged.
    EXPECT_EQ(PlainCause("Something unforeseen"), "Something unforeseen");
}

TEST(WithCauseTest, TheCauseFollowsTheTextWithoutItsFullStop) {
    // A trailing full stop is dropped before ": " and the cause are added, and an empty cause
    // leaves the text as it was, its stop included.
    EXPECT_EQ(WithCause("Cannot open file a", "Permission denied"), "Cannot open file a: Permission denied");
    EXPECT_EQ(WithCause("No main part.", "the file is empty"), "No main part: the file is empty");
    EXPECT_EQ(WithCause("Kept as it is.", ""), "Kept as it is.");
}

} // namespace
} // namespace quillet
