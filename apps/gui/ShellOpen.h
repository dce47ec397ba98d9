#pragma once
// Opening files and folders with the desktop's own programs (the browser for the help page, the file
// manager for the result folder).

#include <QString>

namespace quillet {

// Asks the desktop to open path with the program it uses for it. Failures (a missing folder, no
// program for the type) are ignored: the tool shows no message for them.
void ShellOpen(const QString& path);

// The help page of an application in appDir: appDir + "/help.htm" beside the executable, or, for an
// installed copy, the page in the shared data folder (appDir + "/../share/quillet/help.htm"). The
// first that exists; appDir + "/help.htm" when neither does.
QString HelpPagePath(const QString& appDir);

// Opens the help page through the desktop when the file exists; does nothing otherwise.
void OpenHelpPage(const QString& appDir);

} // namespace quillet
