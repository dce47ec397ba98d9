/*
 * Fills the folder pickers' drive box and maps its entries back to folders. The constructor lists
 * the root file system first, then each valid, ready mount that is not a system mount and not yet
 * listed, with its root stored as the entry's data. It then appends the documents and desktop
 * entries, which carry no data. folderAt resolves those two last entries through QStandardPaths at
 * each call. showFileSystemOf searches only the mount entries for the longest root that holds a
 * folder, so it never selects either of the two last entries.
 */
#include "DriveBox.h"

#include <QDir>
#include <QSignalBlocker>
#include <QStandardPaths>
#include <QStorageInfo>
#include <QStyle>
#include <algorithm>

namespace quillet {

namespace {

// File systems that only the system uses; mounts below /run/media (removable media) stay.
bool isSystemMount(const QString& root) {
    static const QStringList hidden = {QStringLiteral("/proc"), QStringLiteral("/sys"),  QStringLiteral("/dev"),
                                       QStringLiteral("/run"),  QStringLiteral("/snap"), QStringLiteral("/boot/efi")};
    // Removable media are mounted under /run/media, which the "/run" prefix would otherwise hide.
    if (root.startsWith(QStringLiteral("/run/media/")))
        return false;
    return std::any_of(hidden.begin(), hidden.end(), [&](const QString& prefix) {
        // A prefix matches whole path parts only: "/devices" stays listed while "/dev" and
        // "/dev/pts" are hidden.
        return root == prefix || root.startsWith(prefix + QLatin1Char('/'));
    });
}

} // namespace

DriveBox::DriveBox(QWidget* parent) : QComboBox(parent) {
    // The root file system always comes first, with an empty label, so index 0 is always a root
    // and shows as the bare path.
    QStringList roots{QDir::rootPath()};
    QStringList labels{QString()};
    for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
        const QString root = volume.rootPath();
        // roots.contains skips a root that is already listed, such as the root file system
        // reported a second time.
        if (!volume.isValid() || !volume.isReady() || roots.contains(root) || isSystemMount(root))
            continue;
        roots << root;
        labels << volume.name();
    }
    const QIcon driveIcon = style()->standardIcon(QStyle::SP_DriveHDIcon);
    for (qsizetype i = 0; i < roots.size(); ++i) {
        // A labelled volume reads "/media/usb  [STICK]", with two spaces before the bracket; one
        // without a label shows only its root.
        const QString text = labels[i].isEmpty() ? roots[i] : roots[i] + QStringLiteral("  [") + labels[i] + ']';
        addItem(driveIcon, text, roots[i]);
    }
    addItem(style()->standardIcon(QStyle::SP_DirHomeIcon), QStringLiteral(" My Documents"));
    addItem(style()->standardIcon(QStyle::SP_DesktopIcon), QStringLiteral(" Desktop"));
}

QString DriveBox::folderAt(int index) const {
    // The two last entries have no item data, so their folders are looked up here instead.
    if (index == count() - 1)
        return QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    if (index == count() - 2)
        return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return itemData(index).toString();
}

void DriveBox::showFileSystemOf(const QString& folder) {
    int best = 0;
    qsizetype bestLength = 0;
    for (int i = 0; i < count() - 2; ++i) {
        const QString root = itemData(i).toString();
        // The root folder holds every path and so is the fallback. Among the roots that hold the
        // folder, the longest wins: for "/media/usb/docs", "/media/usb" (10 characters) beats "/"
        // (1).
        const bool holds = folder == root || root == QDir::rootPath() || folder.startsWith(root + QLatin1Char('/'));
        if (holds && root.size() > bestLength) {
            best = i;
            bestLength = root.size();
        }
    }
    // The box's signals are blocked while its selection changes.
    const QSignalBlocker quiet(this);
    setCurrentIndex(best);
}

} // namespace quillet
