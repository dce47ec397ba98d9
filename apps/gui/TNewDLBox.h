#pragma once
// A directory list: one line per folder of the current path, from the file system root down to
// the current folder, and one line per subfolder of the current folder. A single click on a line
// opens that folder (makes it current), as a double click does in other lists.

#include <QString>
#include <QTreeWidget>

namespace quillet {

class TNewDLBox : public QTreeWidget {
    Q_OBJECT
public:
    explicit TNewDLBox(QWidget* parent = nullptr);

    // The current folder: an absolute path without a trailing "/" (the root is "/").
    QString directory() const { return m_directory; }
    // Opens path; a path that is not an existing folder opens its nearest existing parent.
    void setDirectory(const QString& path);
    // The folder a line stands for.
    static QString folderOf(const QTreeWidgetItem* item);

Q_SIGNALS:
    // The current folder changed to path.
    void directoryChanged(const QString& path);

private:
    void openItem(QTreeWidgetItem* item);
    QString m_directory;
};

} // namespace quillet
