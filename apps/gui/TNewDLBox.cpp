/*
 * Builds the directory list as a new tree on each setDirectory call. The tree is a chain of items
 * from the root down to the current folder, each nested in the one above, with the current
 * folder's subfolders as its children. Every item carries its absolute folder in a data role. A
 * click or an activation on any item goes through openItem, which rebuilds the whole tree for that
 * item's folder. directoryChanged is emitted only when the resulting folder differs from the last
 * one.
 */
#include "TNewDLBox.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QStyle>

namespace quillet {

namespace {
// The item data role that holds each line's absolute folder path; folderOf reads it back, and an
// item without it gives an empty string.
constexpr int kFolderRole = Qt::UserRole;
}

TNewDLBox::TNewDLBox(QWidget* parent) : QTreeWidget(parent) {
    setHeaderHidden(true);
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setExpandsOnDoubleClick(false);
    setUniformRowHeights(true);
    setIndentation(10);
    setColumnCount(1);
    connect(this, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) { openItem(item); });
    connect(this, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem* item) { openItem(item); });
    // Starts at the process's current folder, so directory() holds an absolute folder once
    // construction ends.
    setDirectory(QDir::currentPath());
}

QString TNewDLBox::folderOf(const QTreeWidgetItem* item) {
    return item ? item->data(0, kFolderRole).toString() : QString();
}

void TNewDLBox::openItem(QTreeWidgetItem* item) {
    // Clicking the line of the current folder does nothing, so the tree is not cleared and rebuilt
    // under the click.
    if (item && folderOf(item) != m_directory)
        setDirectory(folderOf(item));
}

void TNewDLBox::setDirectory(const QString& path) {
    // An empty path means the current folder. A path that is not a folder climbs its parents until
    // an existing folder or the root is reached, e.g. /home/a/missing/x becomes /home/a.
    QString folder = QDir::cleanPath(QFileInfo(path.isEmpty() ? QDir::currentPath() : path).absoluteFilePath());
    while (!QFileInfo(folder).isDir() && folder != QDir::rootPath())
        folder = QFileInfo(folder).absolutePath();

    const QIcon openIcon = style()->standardIcon(QStyle::SP_DirOpenIcon);
    const QIcon closedIcon = style()->standardIcon(QStyle::SP_DirClosedIcon);
    // Every item is deleted here, including the one whose click led to this call, so no item
    // pointer stays valid across setDirectory.
    clear();

    // The path from the root down to the current folder, each line inside the one above.
    auto* line = new QTreeWidgetItem(this, QStringList(QDir::rootPath()));
    line->setData(0, kFolderRole, QDir::rootPath());
    line->setIcon(0, openIcon);
    QString walked;
    for (const QString& part : folder.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        // walked grows one part at a time, e.g. /usr/lib gives a line "usr" holding /usr and,
        // inside it, a line "lib" holding /usr/lib.
        walked += QLatin1Char('/') + part;
        line = new QTreeWidgetItem(line, QStringList(part));
        line->setData(0, kFolderRole, walked);
        line->setIcon(0, openIcon);
    }
    QTreeWidgetItem* current = line;

    const QDir dir(folder);
    const QStringList subfolders =
        dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase | QDir::LocaleAware);
    for (const QString& name : subfolders) {
        auto* sub = new QTreeWidgetItem(current, QStringList(name));
        sub->setData(0, kFolderRole, dir.filePath(name));
        sub->setIcon(0, closedIcon);
    }
    expandAll();
    setCurrentItem(current);
    scrollToItem(current);

    // The comparison uses the cleaned path, so reopening the same folder under another spelling
    // emits nothing.
    if (folder != m_directory) {
        m_directory = folder;
        Q_EMIT directoryChanged(m_directory);
    }
}

} // namespace quillet
