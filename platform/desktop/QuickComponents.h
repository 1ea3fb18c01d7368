#pragma once

#include <QString>
#include <QVariantMap>

class QQmlEngine;
class QQuickItem;

// Our items' QML descriptions and the one engine that makes them.
namespace quick {

// The process's QML engine, made on first use (a rejected request never pays
// for it): our item types, the glyph images.
QQmlEngine& engine();

// Makes the root item of our QML file `name` (as in "PlayerView"), with
// `properties` set as it is made. Null if the file cannot be made, which
// only happens when Qt Quick's modules are missing.
QQuickItem* create(const QString& name, const QVariantMap& properties = {});

}  // namespace quick
