#include "platform/desktop/routing/RoutePickerModel.h"

#include "platform/desktop/airplay/credentials/KnownPairings.h"
#include "platform/desktop/routing/PlayerRouter.h"
#include "platform/desktop/routing/ReceiverDirectory.h"
#include "platform/desktop/strings/UserMessages.h"

#include <algorithm>

namespace desktop {

namespace {

QString deviceIdOf(const airplay::AirPlayReceiver& receiver)
{
    return receiver.capabilities.deviceId.isEmpty() ? receiver.serviceName : receiver.capabilities.deviceId;
}

// What tells a receiver's row apart: its model and address, and its port as
// well when another receiver of the same name is at the same address.
QString detailOf(const airplay::AirPlayReceiver& receiver, const QList<airplay::AirPlayReceiver>& all)
{
    const bool twin = std::any_of(all.begin(), all.end(), [&](const airplay::AirPlayReceiver& other) {
        return other.serviceName != receiver.serviceName && other.name == receiver.name &&
               other.address == receiver.address;
    });
    QString where = receiver.address.contains(QLatin1Char(':')) && twin
                        ? QStringLiteral("[%1]:%2").arg(receiver.address).arg(receiver.port)
                    : twin ? QStringLiteral("%1:%2").arg(receiver.address).arg(receiver.port)
                           : receiver.address;
    return receiver.model.isEmpty() ? where : receiver.model + QStringLiteral(" \u00B7 ") + where;
}

}  // namespace

RoutePickerModel::RoutePickerModel(QObject* parent) : QAbstractListModel(parent)
{
    connect(&airplay::KnownPairings::shared(), &airplay::KnownPairings::changed, this, &RoutePickerModel::rebuild);
    rebuild();
}

void RoutePickerModel::setRouter(PlayerRouter* router)
{
    if (router_ != nullptr) {
        disconnect(router_, nullptr, this, nullptr);
        disconnect(&router_->receivers(), nullptr, this, nullptr);
    }
    router_ = router;
    if (router != nullptr) {
        connect(router, &PlayerRouter::routeChanged, this, &RoutePickerModel::rebuild);
        connect(&router->receivers(), &ReceiverDirectory::receiversChanged, this, &RoutePickerModel::rebuild);
        connect(router, &PlayerRouter::secretRequested, this,
                [this](const QString& receiverName, airplay::SecretKind kind, bool previousWasWrong) {
                    const QString refused = previousWasWrong ? secretRefusedSentence(kind) : QString();
                    if (kind == airplay::SecretKind::Pin) {
                        emit pinRequested(receiverName, refused);
                    } else {
                        emit passwordRequested(receiverName, refused);
                    }
                });
    }
    rebuild();
}

PlayerRouter* RoutePickerModel::router() const
{
    return router_;
}

int RoutePickerModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(routes_.size());
}

QVariant RoutePickerModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= rowCount()) {
        return {};
    }
    const Route& route = routes_[static_cast<std::size_t>(index.row())];
    switch (role) {
    case NameRole:
    case Qt::DisplayRole:
        return route.name;
    case LocalRole:
        return route.local;
    case CurrentRole:
        return route.current;
    case AvailableRole:
        return route.available;
    case NoteRole:
        return route.note;
    case ForgetRole:
        return !route.forgets.isEmpty();
    case DetailRole:
        return route.detail;
    case SectionStartRole:
        return route.sectionStart;
    default:
        return {};
    }
}

QHash<int, QByteArray> RoutePickerModel::roleNames() const
{
    return {{NameRole, "routeName"},       {LocalRole, "isLocal"}, {CurrentRole, "isCurrent"},
            {AvailableRole, "isAvailable"}, {NoteRole, "note"},     {ForgetRole, "isForget"},
            {DetailRole, "detail"},          {SectionStartRole, "startsSection"}};
}

QVariantList RoutePickerModel::routes() const
{
    QVariantList list;
    for (const Route& route : routes_) {
        list.append(QVariantMap{{"name", route.name},
                                {"local", route.local},
                                {"checked", route.current},
                                {"enabled", route.available},
                                {"note", route.note},
                                {"detail", route.detail}});
    }
    return list;
}

int RoutePickerModel::currentRow() const
{
    for (std::size_t row = 0; row < routes_.size(); ++row) {
        if (routes_[row].current) {
            return static_cast<int>(row);
        }
    }
    return 0;
}

void RoutePickerModel::rebuild()
{
    std::vector<Route> routes;
    const bool remote = router_ != nullptr && router_->isRemote();
    Route here;
    here.name = thisComputerRouteName();
    here.local = true;
    here.current = !remote;
    routes.push_back(here);
    const QList<airplay::AirPlayReceiver> receivers =
        router_ != nullptr ? router_->receivers().receivers() : QList<airplay::AirPlayReceiver>();
    if (receivers.isEmpty()) {
        Route none;
        none.name = noReceiversFoundRowName();
        none.available = false;
        none.sectionStart = true;
        routes.push_back(none);
    }
    std::vector<Route> forgetting;
    for (const airplay::AirPlayReceiver& receiver : receivers) {
        const QString deviceId = deviceIdOf(receiver);
        const bool paired = airplay::KnownPairings::shared().isPaired(deviceId);
        airplay::KnownPairings::shared().probe(deviceId);
        Route route;
        route.name = receiver.name;
        route.current = remote && router_->remoteServiceName() == receiver.serviceName;
        route.note = router_ != nullptr ? routeProblemNote(router_->problem(receiver.serviceName)) : QString();
        route.serviceName = receiver.serviceName;
        route.detail = detailOf(receiver, receivers);
        route.sectionStart = routes.size() == 1;
        if (receiver.capabilities.pairing == airplay::PairingMethod::AccessControlled && !paired) {
            route.available = false;
            route.note = takesNoNewPairingsNote();
        } else if (router_ == nullptr || !router_->allowsExternalPlayback()) {
            route.available = false;
            route.note = cannotBeSentNote();
        } else if (route.note.isEmpty() && !paired &&
                   (receiver.capabilities.pairing == airplay::PairingMethod::HapPin ||
                    receiver.capabilities.pairing == airplay::PairingMethod::LegacyPin)) {
            route.note = pairsWithPinNote();
        }
        routes.push_back(route);
        if (paired) {
            Route forget;
            forget.name = forgetPairingRowName(receiver.name);
            forget.note = forgetPairingNote();
            forget.forgets = deviceId;
            forgetting.push_back(forget);
        }
    }
    if (!forgetting.empty()) {
        forgetting.front().sectionStart = true;
    }
    routes.insert(routes.end(), forgetting.begin(), forgetting.end());
    if (routes == routes_) {
        return;
    }
    const bool sameRows = routes.size() == routes_.size() &&
                          std::equal(routes.begin(), routes.end(), routes_.begin(),
                                     [](const Route& left, const Route& right) {
                                         return left.name == right.name && left.serviceName == right.serviceName &&
                                                left.forgets == right.forgets;
                                     });
    if (!sameRows) {
        beginResetModel();
        routes_ = std::move(routes);
        endResetModel();
        return;
    }
    for (std::size_t row = 0; row < routes.size(); ++row) {
        if (!(routes[row] == routes_[row])) {
            routes_[row] = routes[row];
            const QModelIndex changed = index(static_cast<int>(row));
            emit dataChanged(changed, changed);
        }
    }
}

void RoutePickerModel::pick(int row)
{
    if (router_ == nullptr || row < 0 || row >= rowCount()) {
        return;
    }
    const Route route = routes_[static_cast<std::size_t>(row)];
    if (!route.forgets.isEmpty()) {
        airplay::KnownPairings::shared().forget(route.forgets);
        return;
    }
    if (route.local) {
        router_->routeToLocal();
        return;
    }
    if (!route.available) {
        return;
    }
    const auto receiver = router_->receivers().receiver(route.serviceName);
    if (!receiver) {
        rebuild();
        return;
    }
    router_->routeTo(*receiver);
    rebuild();
}

void RoutePickerModel::submitSecret(const QString& text)
{
    if (router_ == nullptr) {
        return;
    }
    if (text.isEmpty()) {
        router_->declineSecret();
        return;
    }
    router_->answerSecret(text);
}

void RoutePickerModel::cancelSecret()
{
    if (router_ != nullptr) {
        router_->declineSecret();
    }
}

}  // namespace desktop
