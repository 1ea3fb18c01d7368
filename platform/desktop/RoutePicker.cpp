#include "RoutePickerButton.h"

#include "Glyphs.h"
#include "WidgetBacking.h"
#include "platform/AVRoutePickerView.h"

#include <QActionGroup>
#include <QMenu>

RoutePickerButton::RoutePickerButton()
{
    setIcon(glyphs::airPlay());
    setIconSize(QSize(26, 26));
    setAutoRaise(true);
    setPopupMode(QToolButton::InstantPopup);
    setFocusPolicy(Qt::StrongFocus);
    setToolButtonStyle(Qt::ToolButtonIconOnly);
    setStyleSheet(QStringLiteral("QToolButton { border: none; border-radius: 6px; }"
                                 "QToolButton:hover, QToolButton:focus { background: rgba(255, 255, 255, 36); }"
                                 "QToolButton::menu-indicator { image: none; width: 0; }"));
    menu_ = new QMenu(this);
    group_ = new QActionGroup(menu_);
    group_->setExclusive(true);
    setMenu(menu_);
    rebuildMenu();
}

void RoutePickerButton::rebuildMenu()
{
    menu_->clear();
    QAction* local = menu_->addAction(QStringLiteral("This computer"));
    local->setCheckable(true);
    local->setChecked(true);
    group_->addAction(local);
}

AVRoutePickerView::AVRoutePickerView(NSRect frame, std::unique_ptr<Backing> backing) : NSView(frame, std::move(backing)) {}

std::shared_ptr<AVRoutePickerView> AVRoutePickerView::initWithFrame(NSRect frame)
{
    return std::make_shared<AVRoutePickerView>(frame, std::make_unique<WidgetBacking>(new RoutePickerButton));
}

void AVRoutePickerView::setPlayer(std::shared_ptr<AVPlayer> player)
{
    player_ = std::move(player);
}
