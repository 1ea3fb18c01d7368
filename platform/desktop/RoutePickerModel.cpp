#include "RoutePickerModel.h"

#include "PlayerRouter.h"
#include "airplay/AirPlayBrowser.h"

RoutePickerModel::RoutePickerModel(QObject* parent) : QObject(parent)
{
    connect(&AirPlayBrowser::shared(), &AirPlayBrowser::receiversChanged, this, &RoutePickerModel::rebuild);
    rebuild();
}

void RoutePickerModel::setRouter(PlayerRouter* router)
{
    if (router_ != nullptr) {
        disconnect(router_, nullptr, this, nullptr);
    }
    router_ = router;
    if (router != nullptr) {
        connect(router, &PlayerRouter::routeChanged, this, &RoutePickerModel::rebuild);
    }
    rebuild();
}

void RoutePickerModel::rebuild()
{
    QVariantList routes;
    const bool remote = router_ != nullptr && router_->isRemote();
    routes.append(QVariantMap{{"name", QStringLiteral("This computer")},
                              {"local", true},
                              {"checked", !remote},
                              {"enabled", true},
                              {"note", QString()}});
    const QList<AirPlayReceiver> receivers = AirPlayBrowser::shared().receivers();
    if (receivers.isEmpty()) {
        routes.append(QVariantMap{{"name", QStringLiteral("No AirPlay displays found")},
                                  {"local", false},
                                  {"checked", false},
                                  {"enabled", false},
                                  {"note", QString()}});
    }
    for (const AirPlayReceiver& receiver : receivers) {
        bool enabled = true;
        QString note = router_ != nullptr ? router_->problem(receiver.name) : QString();
        if (receiver.capabilities.requiresPin) {
            enabled = false;
            note = QStringLiteral("Needs PIN pairing, which this player does not offer");
        } else if (router_ == nullptr || !router_->allowsExternalPlayback()) {
            enabled = false;
            note = QStringLiteral("This video cannot be sent to another display");
        }
        routes.append(QVariantMap{{"name", receiver.name},
                                  {"local", false},
                                  {"checked", remote && router_->remoteName() == receiver.name},
                                  {"enabled", enabled},
                                  {"note", note}});
    }
    routes_ = routes;
    emit routesChanged();
}

void RoutePickerModel::pick(int index)
{
    if (router_ == nullptr || index < 0 || index >= routes_.size()) {
        return;
    }
    const QVariantMap route = routes_[index].toMap();
    if (route.value("local").toBool()) {
        router_->routeToLocal();
        return;
    }
    if (!route.value("enabled").toBool()) {
        return;
    }
    const auto receiver = AirPlayBrowser::shared().receiver(route.value("name").toString());
    if (!receiver) {
        rebuild();
        return;
    }
    if (receiver->capabilities.requiresPassword && !router_->hasPassword(receiver->name)) {
        emit passwordRequested(receiver->name, QString());
        return;
    }
    routeTo(*receiver);
}

void RoutePickerModel::submitPassword(const QString& receiverName, const QString& password)
{
    if (password.isEmpty()) {
        cancelPassword(receiverName);
        return;
    }
    const auto receiver = AirPlayBrowser::shared().receiver(receiverName);
    if (router_ == nullptr || !receiver) {
        return;
    }
    router_->setPassword(receiverName, password);
    routeTo(*receiver);
}

void RoutePickerModel::cancelPassword(const QString&)
{
    rebuild();  // the check mark goes back where it was
}

void RoutePickerModel::routeTo(const AirPlayReceiver& receiver)
{
    router_->routeTo(receiver);
    rebuild();
}

PlayerRouter* RoutePickerModel::router() const
{
    return router_;
}
