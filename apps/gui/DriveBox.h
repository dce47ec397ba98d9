#pragma once
// The drive box of the folder pickers: the mounted file systems, then " My Documents" and
// " Desktop", the user's documents and desktop folders, each of the two with its picture.

#include <QComboBox>
#include <QString>

namespace quillet {

class DriveBox : public QComboBox {
    Q_OBJECT
public:
    explicit DriveBox(QWidget* parent = nullptr);

    // The folder that choosing entry index opens: a file system's root, or the documents or desktop
    // folder for the two last entries.
    QString folderAt(int index) const;
    // True for the two last entries.
    bool isSpecial(int index) const { return index >= count() - 2; }
    // Shows the file system that holds folder, without announcing a choice.
    void showFileSystemOf(const QString& folder);
};

} // namespace quillet
