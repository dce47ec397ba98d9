#include "ShellOpen.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QUrl>

namespace quillet {

void ShellOpen(const QString& path) {
    QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

QString HelpPagePath(const QString& appDir) {
    const QString beside = appDir + QStringLiteral("/help.htm");
    if (QFileInfo(beside).isFile())
        return beside;
    const QString installed = QDir::cleanPath(appDir + QStringLiteral("/../share/quillet/help.htm"));
    return QFileInfo(installed).isFile() ? installed : beside;
}

void OpenHelpPage(const QString& appDir) {
    const QString page = HelpPagePath(appDir);
    if (QFileInfo(page).isFile())
        ShellOpen(page);
}

} // namespace quillet
