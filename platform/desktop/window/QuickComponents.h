#pragma once

#include <QString>
#include <QVariantMap>

class QObject;

namespace desktop {

// The QML that remains, for what few people open (the route menu, the PIN and
// password dialog), and the one engine that makes it, made on first use: a
// window that never opens the menu or the dialog never pays for it.

// Makes the root object of our QML file `name` (as in "RouteMenu"), a child
// of `parent`, with `properties` set as it is made. Null if the file cannot
// be made, which only happens when Qt Quick's modules are missing.
QObject* createQmlObject(const QString& name, QObject* parent, const QVariantMap& properties = {});

}  // namespace desktop
