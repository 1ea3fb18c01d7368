// The older floor, from when the window was made of widgets: starts a Qt 6
// Widgets application, connects to the display, quits from the event loop,
// and ends with _exit, as the helper does (see BareQtQuick.cpp for why).
#include <QApplication>
#include <QTimer>

#include <unistd.h>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QTimer::singleShot(0, &application, &QApplication::quit);
    _exit(QApplication::exec());
}
