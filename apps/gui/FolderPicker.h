#pragma once
// What the two folder pickers share: a drive box above a directory list, and "OK" and "Cancel".

#include <QDialog>
#include <QRect>

class QPushButton;

namespace quillet {

class DriveBox;
class TNewDLBox;

class FolderPicker : public QDialog {
    Q_OBJECT
public:
    DriveBox* driveBox() const { return m_drive; }
    TNewDLBox* directoryList() const { return m_dirList; }
    QPushButton* okButton() const { return m_ok; }
    QPushButton* cancelButton() const { return m_cancel; }

    // The drive box's choice of entry index: a file system opens its root in the directory list,
    // " My Documents" and " Desktop" open the user's documents and desktop folders.
    void Drive1Change(int index);

protected:
    // A tool window of the given client size with the drive box at (12, 10), driveWidth wide, the
    // directory list at dirList, and "OK" and "Cancel" (81 pixels wide) with their left edges at
    // okLeft and cancelLeft on the line buttonTop. "OK" runs Button1Click; "Cancel" closes.
    FolderPicker(QWidget* parent, const QString& caption, QSize client, int driveWidth, QRect dirList, int buttonTop,
                 int okLeft, int cancelLeft);
    // "OK" pressed.
    virtual void Button1Click() = 0;

private:
    DriveBox* m_drive;
    TNewDLBox* m_dirList;
    QPushButton* m_ok;
    QPushButton* m_cancel;
    // True while a drive box choice opens its folder: the box then keeps showing the choice.
    bool m_choosing = false;
};

} // namespace quillet
