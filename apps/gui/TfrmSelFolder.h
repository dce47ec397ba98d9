#pragma once
// The destination picker: a drive box and a directory list; "OK" takes the current folder as the
// chosen one, which stays chosen across later showings until the next "OK".

#include "FolderPicker.h"

#include <QString>

namespace quillet {

class TfrmSelFolder : public FolderPicker {
    Q_OBJECT
public:
    explicit TfrmSelFolder(QWidget* parent = nullptr);

    // The folder chosen by the last "OK" (without a trailing "/"); empty before the first.
    QString chosenFolder() const { return m_chosen; }

protected:
    void Button1Click() override;

private:
    QString m_chosen;
};

} // namespace quillet
