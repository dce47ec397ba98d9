#pragma once
// The About window: the banner, the product's name and version, and "Close".

#include <QDialog>

namespace quillet {

class TfrmAbout : public QDialog {
    Q_OBJECT
public:
    explicit TfrmAbout(QWidget* parent = nullptr);
};

} // namespace quillet
