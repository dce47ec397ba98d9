// Lists a folder in the window, converts it, and saves a picture of the window as the display
// shows it: quillet-window-screenshot SOURCE_FOLDER OUTPUT_FOLDER PICTURE.png
// Run it under an X server (scripts/screenshot.sh uses Xvfb).

#include "AppInfo.h"
#include "TForm1.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QString::fromLatin1(quillet::kApplicationTitle));
    const QStringList args = QApplication::arguments();
    if (args.size() != 4) {
        std::fputs("usage: quillet-window-screenshot SOURCE_FOLDER OUTPUT_FOLDER PICTURE.png\n", stderr);
        return 2;
    }
    QTemporaryDir appDir;
    quillet::TForm1 form(appDir.path());
    form.show();
    form.move(0, 0);
    if (!form.openSourceFolder(args[1]))
        return 1;
    form.setDestination(args[2]);

    // The finish message is acknowledged as a user would.
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible())
                box->accept();
    });
    closer.start(100);
    form.findChild<QPushButton*>(QStringLiteral("btnConv"))->click();
    closer.stop();

    // Let the window settle (focus, repaints) before the picture is taken.
    form.activateWindow();
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 500)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    const QPixmap picture = form.screen()->grabWindow(form.winId());
    if (!picture.save(args[3])) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(args[3]));
        return 1;
    }
    return 0;
}
