// The older floor, from when the window was made of widgets: starts a Qt 6
// Widgets application, connects to the display, and quits from
// the event loop.
#include <QApplication>
#include <QTimer>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QTimer::singleShot(0, &application, &QApplication::quit);
    return QApplication::exec();
}
