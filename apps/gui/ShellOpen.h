#pragma once
// Opening files and folders with the desktop's own programs (the browser for the help page, the file
// manager for the result folder).

#include <QString>

namespace quillet {

// Asks the desktop to open path with the program it uses for it. Returns why it could not ("it
// does not exist", "no program to open it was found"), or an empty text when it was handed over.
QString ShellOpen(const QString& path);

// The help page of an application in appDir: appDir + "/help.htm" beside the executable, or, for an
// installed copy, the page in the shared data folder (appDir + "/../share/quillet/help.htm"). The
// first that exists; appDir + "/help.htm" when neither does.
QString HelpPagePath(const QString& appDir);

// Opens the help page through the desktop when the file exists; does nothing otherwise. Returns
// ShellOpen's reason when the page exists but could not be opened.
QString OpenHelpPage(const QString& appDir);

} // namespace quillet
