/*
 * Sets up the destination picker on FolderPicker with fixed geometry. "OK" records the directory
 * list's current folder, then accepts.
 */
#include "TfrmSelFolder.h"

#include "TNewDLBox.h"

namespace quillet {

TfrmSelFolder::TfrmSelFolder(QWidget* parent)
    : FolderPicker(parent, QStringLiteral("Select Save to Folder"), QSize(214, 279), 189, QRect(12, 40, 188, 203), 252,
                   10, 122) {
    setObjectName(QStringLiteral("frmSelFolder"));
}

void TfrmSelFolder::Button1Click() {
    m_chosen = directoryList()->directory();
    accept();
}

} // namespace quillet
