#pragma once

#include <QAbstractListModel>
#include <QPointer>
#include <QVariantList>

#include <vector>

namespace desktop {

class PlayerRouter;

// The route picker's menu as a list for the QML that draws it: "This
// computer", then the AirPlay displays on the network, live, each with whether
// it can be picked and, if not or if it failed, why; then, for each display
// this computer is paired with, a row to forget that pairing.
//
// Displays are in the order people read names in their language, numbers by
// value ("TV 2" before "TV 10"), those that can play before those that
// cannot. As displays come and go, rows are inserted, removed and changed one
// by one, never reset, so an open menu keeps the row the person is on. With a
// filter set, only the displays whose names contain it are listed (and their
// forget rows); "This computer" always is.
//
// Picking goes to the player's router, which asks for a PIN or a password
// when the display wants one: the QML shows the dialog, the answer goes back
// here. Main thread only.
class RoutePickerModel final : public QAbstractListModel {
    Q_OBJECT
    // Displays on the network, whatever the filter: past a handful the menu
    // offers the filter.
    Q_PROPERTY(int receiverCount READ receiverCount NOTIFY receiverCountChanged)

public:
    // DetailRole: the second line of a receiver's row (its model and
    // address), which tells it from the helper's own rows and from another
    // receiver of the same name; empty on the helper's own rows.
    // SectionStartRole: the row opens a section of its own (the receivers,
    // the pairings to forget), drawn apart from the one above it.
    enum Role {
        NameRole = Qt::UserRole + 1,
        LocalRole,
        CurrentRole,
        AvailableRole,
        NoteRole,
        ForgetRole,
        DetailRole,
        SectionStartRole
    };

    explicit RoutePickerModel(QObject* parent = nullptr);

    void setRouter(PlayerRouter* router);
    PlayerRouter* router() const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Every row as {name, local, checked, enabled, note, detail}, for tests.
    QVariantList routes() const;
    // The row of the route in use.
    Q_INVOKABLE int currentRow() const;
    int receiverCount() const { return receiverCount_; }
    // Type-ahead: the first row after `after` (wrapping round) whose name
    // starts with `text`, ignoring case; -1 when none does.
    Q_INVOKABLE int rowStartingWith(const QString& text, int after) const;
    Q_INVOKABLE void setFilter(const QString& text);

    Q_INVOKABLE void pick(int row);
    // The dialog's answer: the PIN or password typed; an empty one is a cancel.
    Q_INVOKABLE void submitSecret(const QString& text);
    Q_INVOKABLE void cancelSecret();

signals:
    // Ask the person for `receiverName`'s PIN (it shows one) or password;
    // `problem` says why again when the last one was refused.
    void pinRequested(const QString& receiverName, const QString& problem);
    void passwordRequested(const QString& receiverName, const QString& problem);
    void receiverCountChanged();

private:
    struct Route {
        QString name;
        bool local = false;
        bool current = false;
        bool available = true;
        QString note;
        QString forgets;  // the device id whose pairing this row forgets
        QString serviceName;  // the receiver's, on its row
        QString detail;
        bool sectionStart = false;
        friend bool operator==(const Route&, const Route&) = default;
    };

    // What a row stands for, however its text changes.
    static QString keyOf(const Route& route);
    void rebuild();
    // Turns routes_ into `routes` a row at a time.
    void update(std::vector<Route> routes);

    QPointer<PlayerRouter> router_;
    std::vector<Route> routes_;
    QString filter_;
    int receiverCount_ = 0;
};

}  // namespace desktop
