// A window that covers an output as a user's would: fullscreen or maximized, as its argument says
// (--fullscreen, --maximized), in one flat colour.

#include <QApplication>
#include <QPalette>
#include <QWidget>

#include <cstring>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle("cover");
    QPalette palette = window.palette();
    palette.setColor(QPalette::Window, QColor(0x30, 0x30, 0x30));
    window.setPalette(palette);
    window.setAutoFillBackground(true);
    window.resize(379, 291);
    if (argc > 1 && std::strcmp(argv[1], "--fullscreen") == 0)
        window.showFullScreen();
    else if (argc > 1 && std::strcmp(argv[1], "--maximized") == 0)
        window.showMaximized();
    else
        window.show();
    return app.exec();
}
