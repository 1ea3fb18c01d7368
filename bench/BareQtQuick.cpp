// The floor for a rejected request's start and exit: a Qt 6 Quick program
// linked as the helper is (Gui, Quick, Qml, Network, OpenGL), which creates its
// QGuiApplication, connects to the display, and quits from the event loop. It
// creates no window, as the helper creates none for a rejected request.
#include <QGuiApplication>
#include <QNetworkAccessManager>
#include <QOpenGLContext>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QTimer>

int main(int argc, char** argv)
{
    QGuiApplication application(argc, argv);
    // Referenced so the linker keeps the libraries the helper loads at start.
    const QMetaObject* volatile linked[] = {&QQuickWindow::staticMetaObject, &QQmlEngine::staticMetaObject,
                                            &QNetworkAccessManager::staticMetaObject,
                                            &QOpenGLContext::staticMetaObject};
    static_cast<void>(linked);
    QTimer::singleShot(0, &application, &QGuiApplication::quit);
    return QGuiApplication::exec();
}
