/*
 * Creates QML items by name on one shared engine, set up on first use, and keeps each component so
 * that a repeated name is not loaded again.
 */
#include "QuickComponents.h"

#include "GlyphImageProvider.h"
#include "RoutePickerItem.h"
#include "VideoItem.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>

#include <map>
#include <memory>

namespace quick {

QQmlEngine& engine()
{
    static QQmlEngine* const instance = [] {
        // Types have to be registered before a document that uses them is loaded.
        qmlRegisterType<VideoItem>("Tormalune", 1, 0, "VideoItem");
        qmlRegisterType<RoutePickerItem>("Tormalune", 1, 0, "RoutePickerItem");
        // Lives to the end of the process, as the windows it serves do.
        auto* made = new QQmlEngine;
        made->addImageProvider(QStringLiteral("glyph"), new GlyphImageProvider);
        return made;
    }();
    return *instance;
}

QQuickItem* create(const QString& name, const QVariantMap& properties)
{
    static std::map<QString, std::unique_ptr<QQmlComponent>> components;
    auto& component = components[name];
    if (!component) {
        component = std::make_unique<QQmlComponent>(
            &engine(), QUrl(QStringLiteral("qrc:/tormalune/qml/%1.qml").arg(name)), QQmlComponent::PreferSynchronous);
    }
    // A component that failed to load stays in the map, so later calls for its name return null
    // too.
    if (!component->isReady()) {
        return nullptr;
    }
    QObject* made = component->createWithInitialProperties(properties);
    auto* item = qobject_cast<QQuickItem*>(made);
    if (item == nullptr) {
        // Covers a root object that is not a QQuickItem; after a failed creation this deletes
        // null, which does nothing.
        delete made;
    }
    return item;
}

}  // namespace quick
