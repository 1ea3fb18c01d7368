#pragma once

#include <QPointer>
#include <QToolButton>

class PlayerRouter;
class QMenu;
struct AirPlayReceiver;

// The route picker's button: our AirPlay pictogram, opening the menu of places
// the player's media can play: this computer, and the AirPlay displays on the
// network, kept up to date while the menu is open.
class RoutePickerButton final : public QToolButton {
    Q_OBJECT

public:
    RoutePickerButton();

    void setRouter(PlayerRouter* router);
    QMenu* routeMenu() const { return menu_; }

private:
    void rebuildMenu();
    void pick(const AirPlayReceiver& receiver);

    QMenu* menu_;
    QPointer<PlayerRouter> router_;
};

// Asks for a receiver's AirPlay password; empty when the person cancels.
QString askAirPlayPassword(QWidget* parent, const QString& receiverName);
