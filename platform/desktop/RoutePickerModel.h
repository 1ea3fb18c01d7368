#pragma once

#include <QAbstractListModel>
#include <QPointer>
#include <QVariantList>

#include <vector>

class PlayerRouter;
struct AirPlayReceiver;

// The route picker's menu as a list for the QML that draws it: "This
// computer", then the AirPlay displays on the network, live, each with whether
// it can be picked and, if not or if it failed, why. Rows change in place
// where they can, so an open menu keeps its rows and its focus. Picking goes
// to the player's router; a display that wants a password gets it asked for
// first. Main thread only.
class RoutePickerModel final : public QAbstractListModel {
    Q_OBJECT

public:
    enum Role { NameRole = Qt::UserRole + 1, LocalRole, CurrentRole, AvailableRole, NoteRole };

    explicit RoutePickerModel(QObject* parent = nullptr);

    void setRouter(PlayerRouter* router);
    PlayerRouter* router() const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Every row as {name, local, checked, enabled, note}, for tests.
    QVariantList routes() const;
    // The row of the route in use.
    Q_INVOKABLE int currentRow() const;

    Q_INVOKABLE void pick(int row);
    // The password dialog's answer for `receiverName`; an empty password is a cancel.
    Q_INVOKABLE void submitPassword(const QString& receiverName, const QString& password);
    Q_INVOKABLE void cancelPassword(const QString& receiverName);

signals:
    // Ask the person for `receiverName`'s password; `problem` says why again.
    void passwordRequested(const QString& receiverName, const QString& problem);

private:
    struct Route {
        QString name;
        bool local = false;
        bool current = false;
        bool available = true;
        QString note;
        friend bool operator==(const Route&, const Route&) = default;
    };

    void rebuild();
    void routeTo(const AirPlayReceiver& receiver);

    QPointer<PlayerRouter> router_;
    std::vector<Route> routes_;
};
