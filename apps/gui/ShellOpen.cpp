/*
 * Opens paths with the desktop's programs through QDesktopServices and looks for the help page,
 * checking on disk before each step.
 */
#include "ShellOpen.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QUrl>

namespace quillet {

QString ShellOpen(const QString& path) {
    // Checked first, so a missing path gets its own reason instead of a general failure to open.
    if (!QFileInfo::exists(path))
        return QStringLiteral("it does not exist");
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(path)))
        return QStringLiteral("no program to open it was found");
    return QString();
}

QString HelpPagePath(const QString& appDir) {
    const QString beside = appDir + QStringLiteral("/help.htm");
    if (QFileInfo(beside).isFile())
        return beside;
    // cleanPath folds the ".." away, giving the share folder that sits beside the executable's
    // folder.
    const QString installed = QDir::cleanPath(appDir + QStringLiteral("/../share/quillet/help.htm"));
    return QFileInfo(installed).isFile() ? installed : beside;
}

QString OpenHelpPage(const QString& appDir) {
    const QString page = HelpPagePath(appDir);
    return QFileInfo(page).isFile() ? ShellOpen(page) : QString();
}

} // namespace quillet
