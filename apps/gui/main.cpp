// quillet: the window that converts folders of Word documents (.docx) into HTML pages.

#include "AppInfo.h"
#include "TForm1.h"
#include "platform/Platform.h"

#include <QApplication>
#include <QIcon>
#include <QMessageBox>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

// The text printed for --help, and to stderr after a bad command line.
constexpr char kUsage[] = "Usage: quillet [FOLDER [OUTPUT_FOLDER]]\n"
                          "Opens the Quillet window, which converts Word documents (.docx) into stand-alone HTML\n"
                          "pages: one NAME.htm per document and a NAME.media folder with its pictures.\n"
                          "\n"
                          "  FOLDER         list the documents of this folder (or of the folder of this .docx file)\n"
                          "  OUTPUT_FOLDER  save the pages here (default: FOLDER/output/)\n"
                          "  --help         show this help and exit\n"
                          "  --version      show the version and exit\n"
                          "\n"
                          "Without a display, use quillet-cli to convert from the command line.\n";

} // namespace

int main(int argc, char** argv) {
    // Answered before the window system is reached, so they work without a display.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("quillet %s\n", QUILLET_VERSION);
            return 0;
        }
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(kUsage, stdout);
            return 0;
        }
    }

    quillet::platform::PrepareMemoryForLargeTexts();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QString::fromLatin1(quillet::kApplicationTitle));
    QApplication::setDesktopFileName(QStringLiteral("quillet"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/quillet/quillet.png")));

    // The arguments after the program name.
    QStringList args = QApplication::arguments().mid(1);
    for (const QString& arg : args) {
        // Any argument starting with '-' is refused with exit code 2, so a folder whose name
        // begins with a dash cannot be given.
        if (arg.startsWith('-')) {
            std::fprintf(stderr, "quillet: unknown option %s\n%s", qPrintable(arg), kUsage);
            return 2;
        }
    }
    // At most FOLDER and OUTPUT_FOLDER are accepted; a third argument gives exit code 2.
    if (args.size() > 2) {
        std::fputs(kUsage, stderr);
        return 2;
    }

    std::unique_ptr<quillet::TForm1> form;
    try {
        // The constructor throws when no working folder can be used; its message is shown in a box
        // and the program exits with 1 before any window appears.
        form = std::make_unique<quillet::TForm1>();
    } catch (const std::exception& e) {
        QMessageBox::critical(nullptr, QString::fromLatin1(quillet::kApplicationTitle), QString::fromUtf8(e.what()));
        return 1;
    }
    form->show();
    // The destination is set only when the source folder was listed. A folder without documents
    // therefore leaves the destination box as it was, even when OUTPUT_FOLDER is given.
    if (!args.isEmpty() && form->openSourceFolder(args[0]) && args.size() > 1)
        form->setDestination(args[1]);
    return QApplication::exec();
}
