#pragma once

#include <QToolButton>

class QMenu;
class QActionGroup;

// The route picker's button: our AirPlay pictogram, opening the menu of places
// the player's media can play.
class RoutePickerButton final : public QToolButton {
    Q_OBJECT

public:
    RoutePickerButton();

    QMenu* routeMenu() const { return menu_; }

private:
    void rebuildMenu();

    QMenu* menu_;
    QActionGroup* group_;
};
