#include <QApplication>
#include <QLabel>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName("Quillet");
    QLabel label("Quillet");
    label.show();
    return QApplication::exec();
}
