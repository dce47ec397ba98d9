#include "platform/Platform.h"

#include <atomic>
#include <filesystem>
#include <iostream>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace quillet::platform {

namespace {
std::function<void()>& pumpSlot() {
    static std::function<void()> pump;
    return pump;
}
std::function<void(std::string_view)>& notifierSlot() {
    static std::function<void(std::string_view)> notifier;
    return notifier;
}
// Written from signal handlers: it must be a lock-free atomic.
std::atomic<int> g_stopReason{0};
static_assert(std::atomic<int>::is_always_lock_free);
} // namespace

void SetMessagePump(std::function<void()> pump) {
    pumpSlot() = std::move(pump);
}

void PumpMessages() {
    if (auto& pump = pumpSlot())
        pump();
}

void SetNotifier(std::function<void(std::string_view)> notifier) {
    notifierSlot() = std::move(notifier);
}

void Notify(std::string_view text) {
    if (auto& notifier = notifierSlot())
        notifier(text);
    else
        std::cerr << "warning: " << text << '\n';
}

void PrepareMemoryForLargeTexts() {
#if defined(__GLIBC__)
    // Blocks up to 256 MB come from the heap rather than from a mapping of their own, and the
    // heap keeps up to 512 MB of freed memory: a conversion's peak stays what it was, but the
    // passes after the first reuse memory that is already mapped.
    mallopt(M_MMAP_THRESHOLD, 256 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 512 * 1024 * 1024);
#endif
}

std::string ApplicationDir() {
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec)
        return std::filesystem::current_path().string();
    return exe.parent_path().string();
}

void RequestStop(int reason) noexcept {
    int none = 0;
    g_stopReason.compare_exchange_strong(none, reason == 0 ? kStopByUser : reason);
}

bool StopRequested() noexcept {
    return g_stopReason.load() != 0;
}

int StopReason() noexcept {
    return g_stopReason.load();
}

void ClearStopRequest() noexcept {
    g_stopReason.store(0);
}

} // namespace quillet::platform
