/*
 * Turns the router's state and the receivers it knows into menu rows, and the picks made on those
 * rows into calls on the router. A changed pairing, route, receiver list or filter leads to
 * rebuild(), which works out a complete new list and leaves the shown one alone. update() then
 * compares the two by keyOf() and is the one place where routes_ changes, so views hear of each
 * step as it happens. Picks and dialog answers go the other way, to the router or to
 * KnownPairings, and what they change comes back through the same signals.
 */
#include "platform/desktop/routing/RoutePickerModel.h"

#include "platform/desktop/airplay/credentials/KnownPairings.h"
#include "platform/desktop/routing/PlayerRouter.h"
#include "platform/desktop/routing/ReceiverDirectory.h"
#include "platform/desktop/strings/UserMessages.h"

#include <QCollator>
#include <QLocale>

#include <algorithm>

namespace desktop {

namespace {

// rebuild() uses this one id to ask whether a receiver is paired, to probe it and to fill its
// forget row, so the three agree even for a receiver that states no device id and goes by its
// service name.
QString deviceIdOf(const airplay::AirPlayReceiver& receiver)
{
    return receiver.capabilities.deviceId.isEmpty() ? receiver.serviceName : receiver.capabilities.deviceId;
}

// What tells a receiver's row apart: its model and address, and its port as
// well when another receiver of the same name is at the same address.
QString detailOf(const airplay::AirPlayReceiver& receiver, const QList<airplay::AirPlayReceiver>& all)
{
    // The receiver is itself in `all`, so it is left out by its service name; otherwise every
    // receiver would be its own twin.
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

// The order people read names in, numbers by value. Made once: the menu
// rebuilds with every display that comes or goes and every letter typed in
// its filter. Qt's collator for the C locale compares code points ("TV 10"
// before "TV 2", accented letters after z): a process without a language of
// its own gets the common order of the Latin script instead.
const QCollator& nameOrder()
{
    static const QCollator collator = [] {
        QLocale language;
        if (language.language() == QLocale::C) {
            language = QLocale(QLocale::English);
        }
        QCollator made{language};
        made.setNumericMode(true);
        // Names that differ only in case compare equal here, so the sort in rebuild() needs its
        // further tie-breakers to keep such rows in a fixed order.
        made.setCaseSensitivity(Qt::CaseInsensitive);
        return made;
    }();
    return collator;
}

}  // namespace

RoutePickerModel::RoutePickerModel(QObject* parent) : QAbstractListModel(parent)
{
    // pick() does not rebuild after forgetting a pairing; it relies on this signal to bring the
    // rows up to date.
    connect(&airplay::KnownPairings::shared(), &airplay::KnownPairings::changed, this, &RoutePickerModel::rebuild);
    rebuild();
}

// Accepts null, which leaves "This computer" and the row for no receivers. The old router's
// connections are cut first, so setting the same router again does not make each signal rebuild
// twice. A router already destroyed reads as null here, and Qt has dropped its connections by
// then.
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
                    // Empty on the first ask, so the dialog shows a problem only after a wrong
                    // answer.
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
    // The list is flat: Qt asks with a valid parent when it looks for children, and no row has
    // them.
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
    // No row is current when the filter hides the display being played on; the answer is then row
    // 0, which rebuild() keeps for "This computer".
    return 0;
}

// The order of the tests matters: a forget row also carries its receiver's service name, so it
// must be recognised first or it would share a key with the receiver's own row. The two
// placeholder rows, nothing found and nothing matching, both get "none"; they do not occur
// together, and one turns into the other as a changed row.
QString RoutePickerModel::keyOf(const Route& route)
{
    if (route.local) {
        return QStringLiteral("local");
    }
    if (!route.forgets.isEmpty()) {
        return QStringLiteral("forget:") + route.forgets;
    }
    return route.serviceName.isEmpty() ? QStringLiteral("none") : QStringLiteral("receiver:") + route.serviceName;
}

// Makes the whole list anew from the current state, in three parts: this computer, the receivers
// or a placeholder, and the forget rows. It works without a router too.
void RoutePickerModel::rebuild()
{
    std::vector<Route> routes;
    const bool remote = router_ != nullptr && router_->isRemote();
    Route here;
    here.name = thisComputerRouteName();
    here.local = true;
    here.current = !remote;
    routes.push_back(here);
    QList<airplay::AirPlayReceiver> receivers =
        router_ != nullptr ? router_->receivers().receivers() : QList<airplay::AirPlayReceiver>();
    if (receiverCount_ != receivers.size()) {
        receiverCount_ = static_cast<int>(receivers.size());
        emit receiverCountChanged();
    }
    if (receivers.isEmpty()) {
        Route none;
        none.name = noReceiversFoundRowName();
        none.detail = noReceiversFoundDetail();
        none.available = false;
        none.sectionStart = true;
        routes.push_back(none);
    }
    std::vector<Route> listed;
    std::vector<Route> forgetting;
    for (const airplay::AirPlayReceiver& receiver : receivers) {
        const QString deviceId = deviceIdOf(receiver);
        const bool paired = airplay::KnownPairings::shared().isPaired(deviceId);
        // Stands before the filter test, so receivers the filter hides are probed as well.
        airplay::KnownPairings::shared().probe(deviceId);
        if (!filter_.isEmpty() && !receiver.name.contains(filter_, Qt::CaseInsensitive)) {
            // Skips the forget row along with the receiver's own, as both are made below.
            continue;
        }
        Route route;
        route.name = receiver.name;
        route.current = remote && router_->remoteServiceName() == receiver.serviceName;
        // The last problem is only a starting point. The two cases that make the row unavailable
        // replace it with their own reason, while the PIN hint is given only when there is no
        // problem to tell.
        route.note = router_ != nullptr ? routeProblemNote(router_->problem(receiver.serviceName)) : QString();
        route.serviceName = receiver.serviceName;
        route.detail = detailOf(receiver, receivers);
        // Tested before the router's own limit, so an unpaired receiver of this kind shows this
        // reason even when nothing can be sent anywhere. Once paired, it is treated like the
        // others.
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
        listed.push_back(route);
        // Depends on the pairing alone: a receiver that cannot be played on now can still be
        // forgotten.
        if (paired) {
            Route forget;
            forget.name = forgetPairingRowName(receiver.name);
            forget.note = forgetPairingNote();
            forget.forgets = deviceId;
            forget.serviceName = receiver.serviceName;
            // The same detail as the receiver's row, so forget rows for two displays of one name
            // can be told apart and sort alike.
            forget.detail = route.detail;
            forgetting.push_back(forget);
        }
    }
    // As people read names in their language, numbers by value; the same
    // name in a stable order, by what tells the displays apart.
    const QCollator& collator = nameOrder();
    const auto byName = [&collator](const Route& left, const Route& right) {
        if (const int order = collator.compare(left.name, right.name); order != 0) {
            return order < 0;
        }
        if (left.detail != right.detail) {
            return left.detail < right.detail;
        }
        return left.serviceName < right.serviceName;
    };
    // Availability outweighs the name: with "TV 10" and "TV 2" available and "Attic" not, the
    // order is TV 2, TV 10, Attic. Forget rows are all available and need only the name order.
    std::stable_sort(listed.begin(), listed.end(), [&](const Route& left, const Route& right) {
        if (left.available != right.available) {
            return left.available;
        }
        return byName(left, right);
    });
    std::stable_sort(forgetting.begin(), forgetting.end(), byName);
    // Only for a filter that matches nothing; an empty network already has its placeholder from
    // above.
    if (listed.empty() && !receivers.isEmpty()) {
        Route none;
        none.name = noReceiverMatchesRowName(filter_);
        none.available = false;
        listed.push_back(none);
    }
    // Set after sorting, because the mark belongs to whichever row ends up first. When another row
    // takes that place, both differ from before and update() announces them.
    if (!listed.empty()) {
        listed.front().sectionStart = true;
    }
    if (!forgetting.empty()) {
        forgetting.front().sectionStart = true;
    }
    routes.insert(routes.end(), listed.begin(), listed.end());
    routes.insert(routes.end(), forgetting.begin(), forgetting.end());
    update(std::move(routes));
}

// Expects keys to be distinct within `routes`. The first pass removes rows whose key is gone; the
// second settles places from the top, so that rows above the one in hand already match. When it
// ends, routes_ equals `routes`.
void RoutePickerModel::update(std::vector<Route> routes)
{
    // Rows that went, from the bottom up.
    for (int row = rowCount() - 1; row >= 0; --row) {
        const QString key = keyOf(routes_[static_cast<std::size_t>(row)]);
        const bool stays = std::any_of(routes.begin(), routes.end(), [&](const Route& route) { return keyOf(route) == key; });
        if (!stays) {
            beginRemoveRows({}, row, row);
            routes_.erase(routes_.begin() + row);
            endRemoveRows();
        }
    }
    // Then each place in the new order: the row already there, or one put in.
    for (std::size_t row = 0; row < routes.size(); ++row) {
        // For example, going from local, A, B, C to local, B, C, A: at row 1 B is taken from row 2
        // and put in, at row 2 C is taken from row 3, and A is then in place without having been
        // touched.
        const QString key = keyOf(routes[row]);
        if (row < routes_.size() && keyOf(routes_[row]) == key) {
            // A rebuild that changes nothing sends no signal, so views do no work for it.
            if (!(routes_[row] == routes[row])) {
                routes_[row] = routes[row];
                const QModelIndex changed = index(static_cast<int>(row));
                emit dataChanged(changed, changed);
            }
            continue;
        }
        // A row that moved (a display that can no longer play goes down) is
        // taken out where it was and put in here: the menu's items follow
        // insertions and removals, not moves.
        const auto later = std::find_if(routes_.begin() + static_cast<std::ptrdiff_t>(row), routes_.end(),
                                        [&](const Route& route) { return keyOf(route) == key; });
        if (later != routes_.end()) {
            const int from = static_cast<int>(later - routes_.begin());
            // Qt requires the begin call before the data changes and the end call after, with the
            // row number as it was before removal; hence `from` is worked out before the erase.
            beginRemoveRows({}, from, from);
            routes_.erase(later);
            endRemoveRows();
        }
        beginInsertRows({}, static_cast<int>(row), static_cast<int>(row));
        routes_.insert(routes_.begin() + static_cast<std::ptrdiff_t>(row), routes[row]);
        endInsertRows();
    }
}

int RoutePickerModel::rowStartingWith(const QString& text, int after) const
{
    const int rows = rowCount();
    for (int step = 1; step <= rows && !text.isEmpty(); ++step) {
        // Adding `rows` keeps the sum from going negative when `after` is -1: step 1 then gives
        // row 0. With 4 rows and `after` 2 the order is 3, 0, 1, 2, so the starting row itself is
        // tried last.
        const int row = (after + step + rows) % rows;
        if (routes_[static_cast<std::size_t>(row)].name.startsWith(text, Qt::CaseInsensitive)) {
            return row;
        }
    }
    return -1;
}

void RoutePickerModel::setFilter(const QString& text)
{
    if (text == filter_) {
        return;
    }
    filter_ = text;
    rebuild();
}

void RoutePickerModel::pick(int row)
{
    if (router_ == nullptr || row < 0 || row >= rowCount()) {
        return;
    }
    // A copy, not a reference: the calls below can set off a rebuild through the connected
    // signals, and that alters routes_.
    const Route route = routes_[static_cast<std::size_t>(row)];
    if (!route.forgets.isEmpty()) {
        airplay::KnownPairings::shared().forget(route.forgets);
        return;
    }
    if (route.local) {
        router_->routeToLocal();
        return;
    }
    // The placeholder rows end here too, as they are unavailable and have no receiver behind them.
    if (!route.available) {
        return;
    }
    // Looked up afresh, since the row holds only the service name. If the receiver has left in the
    // meantime, the rebuild brings the menu in line and nothing is played.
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
    // The dialog can still be open when the router is destroyed; router_ then reads null and the
    // answer is dropped.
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
