#include "batch/Batch.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <numeric>
#include <stdexcept>
#include <thread>

namespace quillet {

namespace {

// Hands the progress of several threads to one sink, one call at a time.
class SerialSink final : public StatusSink {
public:
    explicit SerialSink(StatusSink& inner) : m_inner(inner) {}
    void showStatus(std::string_view text) override {
        const std::lock_guard lock(m_mutex);
        m_inner.showStatus(text);
    }
    void showGauge(int percent) override {
        const std::lock_guard lock(m_mutex);
        m_inner.showGauge(percent);
    }

private:
    StatusSink& m_inner;
    std::mutex m_mutex;
};

} // namespace

int ConvertFilesInParallel(std::vector<BatchRow>& rows, const std::string& outputDir,
                           const std::vector<std::string>& workDirs, bool optimizeHtml, bool pageMargin,
                           StatusSink& sink, const std::function<void(std::size_t)>& afterRow, bool largestFirst) {
    const std::vector<bool> taken = PagesTakenEarlier(rows, outputDir);
    const BatchSources sources(rows);
    // Each row is taken by one thread; its outcome is published under the mutex.
    std::vector<RowOutcome> outcomes(rows.size(), RowOutcome::Stopped);
    std::vector<bool> finished(rows.size(), false);
    // The threads take the rows in list order, so that the list is printed as the documents finish
    // and a stop leaves the first rows done. Largest first keeps every thread busy to the end
    // instead; the rows are still reported in list order.
    std::vector<std::size_t> order(rows.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    if (largestFirst)
        std::stable_sort(order.begin(), order.end(),
                         [&rows](std::size_t a, std::size_t b) { return rows[a].sourceSize > rows[b].sourceSize; });
    std::atomic<std::size_t> next{0};
    std::mutex mutex;
    std::condition_variable rowFinished;
    SerialSink serial(sink);

    // Threads still taking rows, and the first error that ended one early (a row's own errors are
    // its result; this is what lies outside them, such as memory running out).
    std::size_t running = workDirs.size();
    std::exception_ptr failure;

    auto work = [&](const std::string& workDir) {
        try {
            BatchDriver driver(workDir);
            PrepareEngine(driver.context(), optimizeHtml, pageMargin);
            driver.guardSources(&sources);
            for (std::size_t k = next++; k < rows.size(); k = next++) {
                const std::size_t i = order[k];
                const RowOutcome outcome = driver.convertRow(rows[i], outputDir, taken[i], serial);
                const std::lock_guard lock(mutex);
                outcomes[i] = outcome;
                finished[i] = true;
                rowFinished.notify_all();
            }
        } catch (...) {
            const std::lock_guard lock(mutex);
            if (!failure)
                failure = std::current_exception();
        }
        const std::lock_guard lock(mutex);
        --running;
        rowFinished.notify_all();
    };

    std::vector<std::thread> threads;
    threads.reserve(workDirs.size());
    int failed = 0;
    try {
        for (const std::string& workDir : workDirs)
            threads.emplace_back(work, workDir);
        for (std::size_t i = 0; i < rows.size(); ++i) {
            {
                std::unique_lock lock(mutex);
                rowFinished.wait(lock, [&] { return finished[i] || running == 0; });
                if (!finished[i])
                    std::rethrow_exception(
                        failure ? failure
                                : std::make_exception_ptr(std::runtime_error("the conversion threads ended early")));
            }
            if (outcomes[i] == RowOutcome::Stopped)
                continue;
            if (outcomes[i] == RowOutcome::Failed)
                ++failed;
            if (afterRow)
                afterRow(i);
        }
    } catch (...) {
        // Whatever went wrong here, no thread may outlive the rows it writes to.
        next = rows.size();
        for (std::thread& thread : threads)
            thread.join();
        throw;
    }
    for (std::thread& thread : threads)
        thread.join();
    return failed;
}

} // namespace quillet
