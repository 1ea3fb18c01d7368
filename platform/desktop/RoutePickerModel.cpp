/*
 * Turns the AirPlay browser's displays and the player router's state into rows for a list view,
 * and turns a picked row back into a call on the router. Every change in either source goes
 * through rebuild, which compares a fresh list with the one shown and signals only the difference.
 * A pick may stop halfway to ask for a password; the answer comes back through submitPassword,
 * which carries the display's name, so the model remembers nothing in between.
 */
#include "RoutePickerModel.h"

#include "PlayerRouter.h"
#include "airplay/AirPlayBrowser.h"

RoutePickerModel::RoutePickerModel(QObject* parent) : QAbstractListModel(parent)
{
    connect(&AirPlayBrowser::shared(), &AirPlayBrowser::receiversChanged, this, &RoutePickerModel::rebuild);
    rebuild();
}

void RoutePickerModel::setRouter(PlayerRouter* router)
{
    // Without this, the previous router would keep triggering rebuilds, and setting the same
    // router again would connect it twice.
    if (router_ != nullptr) {
        disconnect(router_, nullptr, this, nullptr);
    }
    router_ = router;
    if (router != nullptr) {
        connect(router, &PlayerRouter::routeChanged, this, &RoutePickerModel::rebuild);
    }
    rebuild();
}

PlayerRouter* RoutePickerModel::router() const
{
    return router_;
}

int RoutePickerModel::rowCount(const QModelIndex& parent) const
{
    // A valid parent asks for the children of a row, and a flat list has none.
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
    default:
        return {};
    }
}

QHash<int, QByteArray> RoutePickerModel::roleNames() const
{
    return {{NameRole, "routeName"}, {LocalRole, "isLocal"}, {CurrentRole, "isCurrent"}, {AvailableRole, "isAvailable"},
            {NoteRole, "note"}};
}

QVariantList RoutePickerModel::routes() const
{
    QVariantList list;
    for (const Route& route : routes_) {
        list.append(QVariantMap{{"name", route.name},
                                {"local", route.local},
                                {"checked", route.current},
                                {"enabled", route.available},
                                {"note", route.note}});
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
    // Reached when playback is remote but the display in use is not in the list. Row 0 is "This
    // computer", which rebuild puts first.
    return 0;
}

void RoutePickerModel::rebuild()
{
    std::vector<Route> routes;
    const bool remote = router_ != nullptr && router_->isRemote();
    routes.push_back(Route{QStringLiteral("This computer"), true, !remote, true, {}});
    const QList<AirPlayReceiver> receivers = AirPlayBrowser::shared().receivers();
    if (receivers.isEmpty()) {
        routes.push_back(Route{QStringLiteral("No AirPlay displays found"), false, false, false, {}});
    }
    for (const AirPlayReceiver& receiver : receivers) {
        // A problem reported by the router becomes the note but leaves the row available, so the
        // display can be tried again. The two cases below replace that note and make the row
        // unavailable.
        Route route{receiver.name, false, remote && router_->remoteName() == receiver.name, true,
                    router_ != nullptr ? router_->problem(receiver.name) : QString()};
        if (receiver.capabilities.requiresPin) {
            route.available = false;
            route.note = QStringLiteral("Needs PIN pairing, which this player does not offer");
        } else if (router_ == nullptr || !router_->allowsExternalPlayback()) {
            route.available = false;
            route.note = QStringLiteral("This video cannot be sent to another display");
        }
        routes.push_back(route);
    }
    if (routes == routes_) {
        return;
    }
    // Names alone decide whether rows can change in place. Moving from "This computer" to a listed
    // "TV" keeps both names, so two rows get dataChanged. When "TV" replaces the "No AirPlay
    // displays found" row, the count is still 2 but a name differs, so the model resets. Sizes are
    // compared first because std::equal would otherwise read past the end of a shorter routes_.
    const bool sameRows = routes.size() == routes_.size() &&
                          std::equal(routes.begin(), routes.end(), routes_.begin(),
                                     [](const Route& left, const Route& right) { return left.name == right.name; });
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
    // A copy, since a route change can run rebuild and replace the rows while this one is in use.
    const Route route = routes_[static_cast<std::size_t>(row)];
    if (route.local) {
        router_->routeToLocal();
        return;
    }
    // This also stops a pick of the "No AirPlay displays found" row.
    if (!route.available) {
        return;
    }
    // Rows hold only names, so the receiver is looked up afresh. If it has left the network, the
    // rebuild brings the list up to date instead of routing.
    const auto receiver = AirPlayBrowser::shared().receiver(route.name);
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
    // The display may have gone while the person was typing; then the password is dropped without
    // being stored.
    const auto receiver = AirPlayBrowser::shared().receiver(receiverName);
    if (router_ == nullptr || !receiver) {
        return;
    }
    router_->setPassword(receiverName, password);
    routeTo(*receiver);
}

void RoutePickerModel::cancelPassword(const QString&)
{
    // Nothing to undo: the check mark never moved.
}

// Both callers have checked router_ before coming here. If a routeChanged signal has already
// refreshed the rows, this rebuild finds them equal and signals nothing.
void RoutePickerModel::routeTo(const AirPlayReceiver& receiver)
{
    router_->routeTo(receiver);
    rebuild();
}
