#pragma once
// The few platform services the core needs, kept behind one small layer so that another platform
// (or a test) can supply its own. The window installs callbacks; the command line leaves the pump
// empty and prints notices on stderr.

#include <functional>
#include <string>
#include <string_view>

namespace quillet::platform {

// Processes pending window events. Long-running core loops (ZIP extraction) call PumpMessages()
// between blocks so the window stays responsive. Empty by default.
void SetMessagePump(std::function<void()> pump);
void PumpMessages();

// Shows a notice that does not stop the work (e.g. an entry with an unknown compression method).
// The window shows a message box; the default writes "warning: <text>" to stderr.
void SetNotifier(std::function<void(std::string_view)> notifier);
void Notify(std::string_view text);

// Sets the process's memory allocator up for texts of many megabytes that each pass allocates and
// frees: freed blocks are kept for the next pass instead of being handed back to the system and
// faulted in again page by page. Called once at start-up; does nothing where the allocator has no
// such settings.
void PrepareMemoryForLargeTexts();

// Folder of the running executable, without a trailing separator.
std::string ApplicationDir();

// Stop requests. A long-running batch is stopped from outside (a signal handler of the command
// line, the window's stop button) by recording a request; the batch looks at it at its safe points
// (between documents, between passes, between ZIP entries and data blocks) and ends the document in
// progress there, so that nothing it writes or removes is left half done.
//
// The reason a request carries: the number of the signal that asked for it, or kStopByUser.
inline constexpr int kStopByUser = -1;

// Records a stop request. Only the first reason is kept until ClearStopRequest. Safe to call from a
// signal handler (it only stores into a lock-free atomic) and from any thread.
void RequestStop(int reason = kStopByUser) noexcept;
// True while a stop request is recorded.
bool StopRequested() noexcept;
// The recorded reason, 0 when there is none.
int StopReason() noexcept;
// Forgets the request, so that the next batch can run.
void ClearStopRequest() noexcept;

} // namespace quillet::platform
