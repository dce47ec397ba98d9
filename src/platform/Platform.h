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

// Folder of the running executable, without a trailing separator.
std::string ApplicationDir();

} // namespace quillet::platform
