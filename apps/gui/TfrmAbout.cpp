/*
 * Builds the About dialog as a tool window. It stacks a banner picture from the resources, a
 * read-only, borderless text box with the title on one line and the version and release on the
 * next, and a default "Close" button that accepts the dialog.
 */
#include "TfrmAbout.h"

#include "AppInfo.h"

#include <QLabel>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace quillet {

TfrmAbout::TfrmAbout(QWidget* parent) : QDialog(parent, Qt::Tool) {
    setObjectName(QStringLiteral("frmAbout"));
    setWindowTitle(QStringLiteral("About"));

    auto* banner = new QLabel(this);
    banner->setObjectName(QStringLiteral("imgBanner"));
    banner->setPixmap(QPixmap(QStringLiteral(":/quillet/banner.png")));
    banner->setAlignment(Qt::AlignCenter);

    auto* text = new QPlainTextEdit(this);
    text->setObjectName(QStringLiteral("memAbout"));
    text->setReadOnly(true);
    text->setPlainText(QString::fromLatin1(kApplicationTitle) + '\n' + QString::fromLatin1(kVersionText) +
                       QStringLiteral(" \u00B7 ") + QString::fromLatin1(kReleaseText));
    text->setFrameShape(QFrame::NoFrame);
    // The box is exactly two text lines tall plus 12 pixels, with both scroll bars off, so the
    // text shows like a label.
    text->setFixedHeight(text->fontMetrics().lineSpacing() * 2 + 12);
    text->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    text->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QPalette palette = text->palette();
    // The box's base colour is set to the window colour, so it blends into the dialog.
    palette.setColor(QPalette::Base, palette.color(QPalette::Window));
    text->setPalette(palette);

    auto* close = new QPushButton(QStringLiteral("Close"), this);
    close->setObjectName(QStringLiteral("btnClose"));
    close->setDefault(true);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 10);
    layout->addWidget(banner);
    auto* body = new QVBoxLayout;
    body->setContentsMargins(12, 6, 12, 0);
    body->addWidget(text);
    body->addWidget(close, 0, Qt::AlignRight);
    layout->addLayout(body);
    // The dialog takes the size of its layout and cannot be resized.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

} // namespace quillet
