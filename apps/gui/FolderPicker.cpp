/*
 * Builds the layout that both folder pickers share and keeps the drive box and the directory list
 * in step. Choosing a drive box entry moves the directory list to that entry's folder. Any other
 * move of the list makes the drive box show the file system that holds the new folder. m_choosing
 * tells these two paths apart, so a chosen " My Documents" or " Desktop" entry stays shown instead
 * of being replaced by its file system's root.
 */
#include "FolderPicker.h"

#include "DriveBox.h"
#include "TNewDLBox.h"
#include "WindowFonts.h"

#include <QPushButton>

namespace quillet {

namespace {
constexpr int kButtonWidth = 81;
constexpr int kButtonHeight = 25;
constexpr int kDriveBoxHeight = 24;
} // namespace

FolderPicker::FolderPicker(QWidget* parent, const QString& caption, QSize client, int driveWidth, QRect dirList,
                           int buttonTop, int okLeft, int cancelLeft)
    : QDialog(parent, Qt::Tool) {
    setWindowTitle(caption);
    setModal(true);
    setFixedSize(client);

    // The directory list's font is built by PreferredFont from the dialog's font, Verdana and 8
    // points.
    const QFont listFont = PreferredFont(font(), QStringLiteral("Verdana"), 8);

    m_drive = new DriveBox(this);
    m_drive->setObjectName(QStringLiteral("Drive1"));
    m_drive->setGeometry(12, 10, driveWidth, kDriveBoxHeight);

    m_dirList = new TNewDLBox(this);
    m_dirList->setObjectName(QStringLiteral("DirectoryListBox1"));
    m_dirList->setFont(listFont);
    m_dirList->setGeometry(dirList);

    m_ok = new QPushButton(QStringLiteral("OK"), this);
    m_ok->setObjectName(QStringLiteral("Button1"));
    m_ok->setGeometry(okLeft, buttonTop, kButtonWidth, kButtonHeight);
    // As the default button, "OK" is pressed by Return anywhere in the dialog.
    m_ok->setDefault(true);
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_cancel->setObjectName(QStringLiteral("btnCancel"));
    m_cancel->setGeometry(cancelLeft, buttonTop, kButtonWidth, kButtonHeight);

    // activated fires only on a user's choice, not on the setCurrentIndex inside showFileSystemOf.
    // This keeps the two connections from feeding each other.
    connect(m_drive, &QComboBox::activated, this, &FolderPicker::Drive1Change);
    connect(m_dirList, &TNewDLBox::directoryChanged, this, [this](const QString& folder) {
        if (!m_choosing)
            m_drive->showFileSystemOf(folder);
    });
    // A lambda calls the protected virtual Button1Click, so the subclass's version runs.
    connect(m_ok, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    // The drive box starts on the file system of the directory list's initial folder.
    m_drive->showFileSystemOf(m_dirList->directory());
}

void FolderPicker::Drive1Change(int index) {
    // Set around setDirectory so the directoryChanged handler leaves the drive box on the entry
    // that was chosen.
    m_choosing = true;
    m_dirList->setDirectory(m_drive->folderAt(index));
    m_choosing = false;
}

} // namespace quillet
