// Stopping a batch from outside: wherever the request comes, the document in progress is cut short
// without a result and without a page, and no row says something false.
#include "../package/ZipBuilder.h"
#include "batch/Batch.h"
#include "common/ScratchDir.h"
#include "package/ZipReader.h"
#include "platform/Platform.h"
#include "text/FileIO.h"

#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>

using quillet::test::ZipBuilder;

namespace quillet {
namespace {

namespace fs = std::filesystem;

// Requests a stop at its n-th report (0: never) and counts the reports.
class StopAtSink final : public StatusSink {
public:
    explicit StopAtSink(int stopAt) : m_stopAt(stopAt) {}
    void showStatus(std::string_view) override { tick(); }
    void showGauge(int) override { tick(); }
    int calls() const { return m_calls; }

private:
    // Status and gauge reports count alike, so n indexes every report in call order. With stopAt
    // 0, the incremented count is at least 1 and never matches.
    void tick() {
        if (++m_calls == m_stopAt)
            platform::RequestStop(SIGINT);
    }
    int m_stopAt;
    int m_calls = 0;
};

class BatchStopTest : public ::testing::Test {
protected:
    // Three sources, so a stop can land before, inside or between documents.
    static constexpr const char* kNames[] = {"a.docx", "b.docx", "c.docx"};

    void SetUp() override {
        // The stop request outlives a single test, so one left behind by an earlier test would
        // stop this batch at once.
        platform::ClearStopRequest();
        fs::create_directories(m_scratch.path() / "src");
        for (const char* name : kNames) {
            ZipBuilder zip;
            zip.Deflated("[Content_Types].xml", "<Types/>");
            zip.Deflated("word/document.xml", "<w:document><w:body><w:p><w:r><w:t>" + std::string(name) +
                                                  "</w:t></w:r></w:p><w:sectPr/></w:body></w:document>");
            // Stored data of more than one block, so that extraction has safe points inside an entry.
            zip.Stored("word/media/image1.png", std::string(100000, 'p'));
            SaveTextFile(m_scratch.file(std::string("src/") + name), zip.Build());
        }
    }
    void TearDown() override {
        platform::ClearStopRequest();
        // Removes the pump that the extraction test installs, so later tests run without it.
        platform::SetMessagePump({});
    }

    // Rows carrying only a name and a path, so any status, size or error seen afterwards was set
    // by this run.
    std::vector<BatchRow> rows() const {
        std::vector<BatchRow> result;
        for (const char* name : kNames) {
            BatchRow row;
            row.fileName = name;
            row.sourcePath = m_scratch.file(std::string("src/") + name);
            result.push_back(row);
        }
        return result;
    }

    // Runs one batch into a fresh output folder and checks what must hold however it was stopped:
    // finished rows come first and are OK with their page and pictures; the rest have no result and
    // no page; afterRow ran for the finished rows only.
    void runAndCheck(const std::string& tag, StatusSink& sink) {
        SCOPED_TRACE(tag);
        // A fresh output folder per tag, so a page left by an earlier stop point cannot pass for a
        // result of this one.
        const std::string out = m_scratch.file("out-" + tag) + "/";
        fs::create_directories(out);
        BatchDriver driver(m_scratch.file("work"));
        auto list = rows();
        std::size_t visited = 0;
        // A stopped document does not count as failed, so the count stays 0 even though the batch
        // ends early.
        const int failed = driver.convertFiles(list, out, sink, [&](std::size_t) { ++visited; });
        EXPECT_EQ(failed, 0);
        // The request must still be pending afterwards, which shows that the sink or pump really
        // fired. Clearing it readies the next run.
        EXPECT_TRUE(platform::StopRequested());
        platform::ClearStopRequest();
        std::size_t finished = 0;
        // Finished rows are the leading run of OK rows; the loop below requires that no row after
        // them holds any result.
        while (finished < list.size() && list[finished].status == kStatusOk)
            ++finished;
        EXPECT_EQ(visited, finished);
        for (std::size_t i = 0; i < list.size(); ++i) {
            // "a.docx" becomes "a.htm" and then base "a", so its page is out/a.htm and its picture
            // out/a.media/image1.png.
            const std::string base = out + OutputBaseNameFor(OutputNameFor(list[i].fileName));
            if (i < finished) {
                EXPECT_TRUE(fs::exists(base + ".htm")) << list[i].fileName;
                // 100000 is the stored picture's size, so a picture cut short by the stop shows up
                // here.
                EXPECT_EQ(FileSizeOf(base + ".media/image1.png"), 100000) << list[i].fileName;
            } else {
                EXPECT_EQ(list[i].status, "") << list[i].fileName;
                EXPECT_EQ(list[i].targetSize, "") << list[i].fileName;
                EXPECT_EQ(list[i].error, "") << list[i].fileName;
                EXPECT_FALSE(fs::exists(base + ".htm")) << list[i].fileName;
            }
        }
    }

    test::ScratchDir m_scratch{"quillet-stop"};
};

TEST_F(BatchStopTest, AStopAtAnyProgressReportCutsTheDocumentShortWithoutAnError) {
    // A run that never stops counts the reports, and that count bounds the loop below, so a stop
    // is tried at every report in turn.
    StopAtSink counting(0);
    BatchDriver driver(m_scratch.file("work"));
    auto list = rows();
    fs::create_directories(m_scratch.file("out"));
    ASSERT_EQ(driver.convertFiles(list, m_scratch.file("out") + "/", counting), 0);
    ASSERT_GT(counting.calls(), 10);
    for (int stopAt = 1; stopAt <= counting.calls(); ++stopAt) {
        StopAtSink sink(stopAt);
        runAndCheck("report-" + std::to_string(stopAt), sink);
    }
}

TEST_F(BatchStopTest, AStopDuringExtractionCutsTheDocumentShortWithoutAnError) {
    int pumps = 0;
    // The pump runs during extraction; this first run counts its calls, just as the sink test
    // counts reports.
    platform::SetMessagePump([&] { ++pumps; });
    NullStatusSink quiet;
    {
        // This driver lives only inside the braces, so it is gone before the runs that stop.
        BatchDriver driver(m_scratch.file("work"));
        auto list = rows();
        fs::create_directories(m_scratch.file("out"));
        ASSERT_EQ(driver.convertFiles(list, m_scratch.file("out") + "/", quiet), 0);
    }
    ASSERT_GT(pumps, 10);
    const int total = pumps;
    for (int stopAt = 1; stopAt <= total; ++stopAt) {
        int seen = 0;
        // Each run installs a new pump whose own counter starts at 0 and requests a stop at call
        // number stopAt.
        platform::SetMessagePump([&] {
            if (++seen == stopAt)
                platform::RequestStop(SIGTERM);
        });
        runAndCheck("pump-" + std::to_string(stopAt), quiet);
    }
}

TEST_F(BatchStopTest, ARequestMadeBeforeTheBatchStopsItBeforeTheFirstDocument) {
    BatchDriver driver(m_scratch.file("work"));
    auto list = rows();
    list[0].status = "OK"; // left from an earlier batch
    // Requested before the batch starts, so no document begins, yet the stale OK on the first row
    // must still be cleared.
    platform::RequestStop(SIGHUP);
    NullStatusSink quiet;
    fs::create_directories(m_scratch.file("out"));
    EXPECT_EQ(driver.convertFiles(list, m_scratch.file("out") + "/", quiet), 0);
    EXPECT_EQ(list[0].status, "");
    EXPECT_FALSE(fs::exists(m_scratch.file("out/a.htm")));
    // The reason that was given, SIGHUP, stays readable after the batch.
    EXPECT_EQ(platform::StopReason(), SIGHUP);

    // convFile alone raises the reader's cancel error.
    EXPECT_THROW(driver.convFile(list[0].sourcePath, m_scratch.file("out/a.htm"), quiet), EUserCanceled);
    platform::ClearStopRequest();
    // Once cleared, the same call converts, so the earlier throw came only from the pending
    // request.
    driver.convFile(list[0].sourcePath, m_scratch.file("out/a.htm"), quiet);
    EXPECT_TRUE(fs::exists(m_scratch.file("out/a.htm")));
}

TEST(StopRequestTest, TheFirstReasonIsKeptUntilCleared) {
    platform::ClearStopRequest();
    EXPECT_FALSE(platform::StopRequested());
    EXPECT_EQ(platform::StopReason(), 0);
    // The first reason wins: SIGQUIT survives the later SIGINT until cleared, and a request
    // without an argument records kStopByUser.
    platform::RequestStop(SIGQUIT);
    platform::RequestStop(SIGINT);
    EXPECT_EQ(platform::StopReason(), SIGQUIT);
    platform::ClearStopRequest();
    platform::RequestStop();
    EXPECT_EQ(platform::StopReason(), platform::kStopByUser);
    // Cleared at the end so no request leaks into later tests.
    platform::ClearStopRequest();
}

} // namespace
} // namespace quillet
