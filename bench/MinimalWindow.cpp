// The reference for start-up: the least a Qt Widgets program does to map one window of the main
// window's size.

#include <QApplication>
#include <QWidget>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QWidget window;
    window.resize(379, 291);
    window.show();
    return app.exec();
}
