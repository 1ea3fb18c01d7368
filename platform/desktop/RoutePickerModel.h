#pragma once

#include <QObject>
#include <QPointer>
#include <QVariantList>

class PlayerRouter;
struct AirPlayReceiver;

// The route picker's menu as data for the QML that draws it: "This computer",
// then the AirPlay displays on the network, live, each with whether it can be
// picked and, if not or if it failed, why. Picking goes to the player's
// router; a display that wants a password gets it asked for first.
// Main thread only.
class RoutePickerModel final : public QObject {
    Q_OBJECT
    // Each route: {name, local (bool), checked, enabled, note}.
    Q_PROPERTY(QVariantList routes READ routes NOTIFY routesChanged)

public:
    explicit RoutePickerModel(QObject* parent = nullptr);

    void setRouter(PlayerRouter* router);
    PlayerRouter* router() const;

    QVariantList routes() const { return routes_; }

    Q_INVOKABLE void pick(int index);
    // The password dialog's answer for `receiverName`; an empty password is a cancel.
    Q_INVOKABLE void submitPassword(const QString& receiverName, const QString& password);
    Q_INVOKABLE void cancelPassword(const QString& receiverName);

signals:
    void routesChanged();
    // Ask the person for `receiverName`'s password; `problem` says why again.
    void passwordRequested(const QString& receiverName, const QString& problem);

private:
    void rebuild();
    void routeTo(const AirPlayReceiver& receiver);

    QPointer<PlayerRouter> router_;
    QVariantList routes_;
};
