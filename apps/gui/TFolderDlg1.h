#pragma once
// The source-folder picker: a drive box, a directory list and the documents of the current folder.
// "OK" lists the documents of the chosen folder and closes, or says that there are none and stays.

#include "FolderPicker.h"
#include "SourceSelection.h"

class QListWidget;

namespace quillet {

class TFolderDlg1 : public FolderPicker {
    Q_OBJECT
public:
    // source is filled by "OK" and must outlive the picker.
    explicit TFolderDlg1(SourceSelection& source, QWidget* parent = nullptr);

    // The mask of the listing ("*.docx"; several extensions separated by ";" or ",").
    QString mask() const { return m_mask; }
    void setMask(const QString& mask);

    QListWidget* fileList() const { return m_files; }

protected:
    void showEvent(QShowEvent* event) override;
    // Sets the source folder to the directory list's current folder and lists its documents into
    // the source selection; closes when there are some, otherwise says so and stays open.
    void Button1Click() override;

private:
    // Points the file list at the directory list's current folder.
    void showCurrentFiles();

    SourceSelection& m_source;
    QListWidget* m_files;
    QString m_mask;
};

} // namespace quillet
