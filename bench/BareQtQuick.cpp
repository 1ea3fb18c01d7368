// The floor for a rejected request's start and exit: a Qt 6 Quick program
// linked as the helper is (Gui, Quick, Qml, Network, OpenGL), which creates its
// QGuiApplication, connects to the display, and quits from the event loop. It
// creates no window, as the helper creates none for a rejected request, and
// it ends as the helper does, with _exit and no teardown: Qt 6.4's Wayland
// display teardown can hang for good (its main thread waits for the Wayland
// event thread, which waits in wl_display_read_events; about one run in
// seven under the headless sway).
#include <QGuiApplication>
#include <QNetworkAccessManager>
#include <QOpenGLContext>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QTimer>

#include <unistd.h>

int main(int argc, char** argv)
{
    QGuiApplication application(argc, argv);
    // Referenced so the linker keeps the libraries the helper loads at start.
    const QMetaObject* volatile linked[] = {&QQuickWindow::staticMetaObject, &QQmlEngine::staticMetaObject,
                                            &QNetworkAccessManager::staticMetaObject,
                                            &QOpenGLContext::staticMetaObject};
    static_cast<void>(linked);
    QTimer::singleShot(0, &application, &QGuiApplication::quit);
    _exit(QGuiApplication::exec());
}
