#include "platform/desktop/window/QuickComponents.h"

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>

#include <map>
#include <memory>


namespace desktop {

namespace {

QQmlEngine& engine()
{
    // Made the first time a QML file is: the engine, with Qt Quick's types
    // loaded into it, is the largest part of Qt Quick's memory, and the
    // window itself needs none of it.
    static QQmlEngine* const instance = new QQmlEngine;  // lives to the end of the process, as the windows do
    return *instance;
}

}  // namespace

QObject* createQmlObject(const QString& name, QObject* parent, const QVariantMap& properties)
{
    static std::map<QString, std::unique_ptr<QQmlComponent>> components;
    auto& component = components[name];
    if (!component) {
        component = std::make_unique<QQmlComponent>(
            &engine(), QUrl(QStringLiteral("qrc:/tormalune/qml/%1.qml").arg(name)), QQmlComponent::PreferSynchronous);
    }
    if (!component->isReady()) {
        return nullptr;
    }
    // Parented before it completes, as QML's own createObject() does: Qt Quick
    // Controls sets up a popup's accessibility as it completes.
    QObject* made = component->beginCreate(engine().rootContext());
    if (made == nullptr) {
        return nullptr;
    }
    made->setParent(parent);
    component->setInitialProperties(made, properties);
    component->completeCreate();
    return made;
}

}  // namespace desktop
