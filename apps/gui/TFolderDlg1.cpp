/*
 * Adds a file list to the FolderPicker layout and refills it with ListSourceFiles whenever the
 * directory list moves, the mask changes or the dialog is shown. The listing is skipped while the
 * dialog is hidden, so setting the mask before exec lists nothing. Button1Click lists the chosen
 * folder once more, this time into the caller's SourceSelection.
 */
#include "TFolderDlg1.h"

#include "AppInfo.h"
#include "GuiText.h"
#include "TNewDLBox.h"
#include "batch/SourceListing.h"

#include <QListWidget>
#include <QMessageBox>
#include <QStyle>

namespace quillet {

TFolderDlg1::TFolderDlg1(SourceSelection& source, QWidget* parent)
    : FolderPicker(parent, QStringLiteral("Select Folder"), QSize(377, 253), 165, QRect(12, 40, 163, 203), 226, 189,
                   285),
      m_source(source) {
    setObjectName(QStringLiteral("FolderDlg1"));
    m_files = new QListWidget(this);
    m_files->setObjectName(QStringLiteral("FileListBox1"));
    m_files->setFont(directoryList()->font());
    m_files->setGeometry(184, 10, 185, 209);
    // The list only shows what "OK" will take.
    m_files->setSelectionMode(QAbstractItemView::NoSelection);
    m_files->setFocusPolicy(Qt::NoFocus);
    // Connected after FolderPicker's own directoryChanged handler, so the drive box is updated
    // before the file list is refilled.
    connect(directoryList(), &TNewDLBox::directoryChanged, this, [this] { showCurrentFiles(); });
}

void TFolderDlg1::setMask(const QString& mask) {
    m_mask = mask;
    showCurrentFiles();
}

void TFolderDlg1::showEvent(QShowEvent* event) {
    FolderPicker::showEvent(event);
    showCurrentFiles();
}

void TFolderDlg1::showCurrentFiles() {
    // A hidden dialog lists nothing; showEvent fills the list once the dialog appears.
    if (!isVisible())
        return;
    StringList files;
    std::vector<std::int64_t> sizes;
    // The folder and the mask go to the core as the file system's bytes, with a "/" appended to
    // the folder.
    ListSourceFiles(LocalPath(directoryList()->directory()) + "/", LocalPath(m_mask), files, sizes);
    m_files->clear();
    const QIcon icon = style()->standardIcon(QStyle::SP_FileIcon);
    for (std::size_t i = 0; i < files.size(); ++i) {
        // A mask that names an extension twice lists a file twice; the list shows it once.
        if (i == 0 || files[i] != files[i - 1])
            m_files->addItem(new QListWidgetItem(icon, PathText(files[i])));
    }
}

void TFolderDlg1::Button1Click() {
    m_source.dir = LocalPath(directoryList()->directory());
    // A folder that already ends in "/", such as the root, gets no second one.
    if (m_source.dir.empty() || m_source.dir.back() != '/')
        m_source.dir += '/';
    // The listing goes straight into the caller's selection. The selection therefore holds this
    // folder even when it proves to have no documents and the dialog stays open.
    ListSourceFiles(m_source.dir, LocalPath(m_mask), m_source.files, m_source.sizes);
    if (m_source.files.empty()) {
        QMessageBox::information(this, QString::fromLatin1(kApplicationTitle),
                                 QStringLiteral("There's no proper files in this folder"));
        return;
    }
    // Only a folder with documents closes the dialog as accepted.
    accept();
}

} // namespace quillet
