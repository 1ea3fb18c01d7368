/*
 * Lets a person choose from a drop-down menu where a player's media plays, and wraps that button
 * as a view. Two sources feed the menu: the shared AirPlay browser says which displays exist, and
 * the player's router says which route is in use and what went wrong. A signal from either one
 * rebuilds the whole menu, so no entry is updated by hand. Choosing a display goes through pick,
 * which gets a password first if one is needed, and then to the router. The view passes its
 * player's router to the button, which can also stand without one.
 */
#include "RoutePickerButton.h"

#include "Glyphs.h"
#include "PlayerImplementation.h"
#include "PlayerRouter.h"
#include "WidgetBacking.h"
#include "airplay/AirPlayBrowser.h"
#include "platform/AVRoutePickerView.h"

#include <QActionGroup>
#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QStyle>
#include <QVBoxLayout>

RoutePickerButton::RoutePickerButton()
{
    setIcon(glyphs::airPlay());
    setIconSize(QSize(26, 26));
    setAutoRaise(true);
    setPopupMode(QToolButton::InstantPopup);
    // Reached with Tab; a click opens the menu without taking the keys away
    // from the player.
    setFocusPolicy(Qt::TabFocus);
    setToolButtonStyle(Qt::ToolButtonIconOnly);
    setStyleSheet(QStringLiteral("QToolButton { border: none; border-radius: 6px; }"
                                 "QToolButton:hover, QToolButton:focus { background: rgba(255, 255, 255, 36); }"
                                 "QToolButton::menu-indicator { image: none; width: 0; }"));
    menu_ = new QMenu(this);
    // Qt menus hide tooltips unless told otherwise, and the reasons why a display is disabled or
    // failed are shown only there.
    menu_->setToolTipsVisible(true);
    setMenu(menu_);
    connect(&AirPlayBrowser::shared(), &AirPlayBrowser::receiversChanged, this, &RoutePickerButton::rebuildMenu);
    rebuildMenu();
}

void RoutePickerButton::setRouter(PlayerRouter* router)
{
    // The old router is cut off first, or its route changes would go on rebuilding a menu that no
    // longer shows it. It also keeps a second call with the same router from connecting twice.
    if (router_ != nullptr) {
        disconnect(router_, nullptr, this, nullptr);
    }
    router_ = router;
    if (router != nullptr) {
        connect(router, &PlayerRouter::routeChanged, this, &RoutePickerButton::rebuildMenu);
    }
    rebuildMenu();
}

void RoutePickerButton::rebuildMenu()
{
    menu_->clear();
    auto* group = new QActionGroup(menu_);
    group->setExclusive(true);
    const bool remote = router_ != nullptr && router_->isRemote();

    QAction* local = menu_->addAction(QStringLiteral("This computer"));
    local->setCheckable(true);
    local->setChecked(!remote);
    group->addAction(local);
    connect(local, &QAction::triggered, this, [this] {
        if (router_ != nullptr) {
            router_->routeToLocal();
        }
    });

    const QList<AirPlayReceiver> receivers = AirPlayBrowser::shared().receivers();
    // The placeholder is disabled and stays out of the group, so "This computer" is the only entry
    // that can be checked.
    if (receivers.isEmpty()) {
        QAction* none = menu_->addAction(QStringLiteral("No AirPlay displays found"));
        none->setEnabled(false);
        return;
    }
    menu_->addSeparator();
    for (const AirPlayReceiver& receiver : receivers) {
        QAction* item = menu_->addAction(receiver.name);
        item->setCheckable(true);
        // A display is matched to the current route by name. Since remote is true only with a
        // router, the short circuit also guards the dereference.
        item->setChecked(remote && router_->remoteName() == receiver.name);
        group->addAction(item);
        const QString problem = router_ != nullptr ? router_->problem(receiver.name) : QString();
        // The first matching case wins: a display that needs a PIN shows that reason even if the
        // router also reports a problem. A display with only a problem stays enabled, so it can be
        // tried again.
        if (receiver.capabilities.requiresPin) {
            item->setEnabled(false);
            item->setToolTip(QStringLiteral("Needs PIN pairing, which this player does not offer"));
        } else if (router_ == nullptr || !router_->allowsExternalPlayback()) {
            item->setEnabled(false);
            item->setToolTip(QStringLiteral("This video cannot be sent to another display"));
        } else if (!problem.isEmpty()) {
            item->setIcon(style()->standardIcon(QStyle::SP_MessageBoxWarning));
            item->setToolTip(problem);
        }
        // The receiver is captured by value, because the list it comes from is gone by the time
        // the entry is clicked.
        connect(item, &QAction::triggered, this, [this, receiver] { pick(receiver); });
    }
}

void RoutePickerButton::pick(const AirPlayReceiver& receiver)
{
    if (router_ == nullptr) {
        return;
    }
    if (receiver.capabilities.requiresPassword && !router_->hasPassword(receiver.name)) {
        // Cancelling and accepting an empty field both come back as an empty string, so either one
        // leaves the route alone.
        const QString password = askAirPlayPassword(window(), receiver.name);
        if (password.isEmpty()) {
            rebuildMenu();  // the check mark goes back where it was
            return;
        }
        router_->setPassword(receiver.name, password);
    }
    router_->routeTo(receiver);
}

QString askAirPlayPassword(QWidget* parent, const QString& receiverName)
{
    // The dialog lives on the stack and owns the widgets made below, so they go with it on every
    // return. exec blocks the caller but keeps handling events meanwhile.
    QDialog dialog(parent);
    dialog.setWindowTitle(QStringLiteral("AirPlay password"));
    auto* layout = new QVBoxLayout(&dialog);
    auto* prompt = new QLabel(QStringLiteral("Enter the AirPlay password for \u201C%1\u201D.").arg(receiverName), &dialog);
    // The name comes from the display; as plain text, any markup in it is shown literally.
    prompt->setTextFormat(Qt::PlainText);
    prompt->setWordWrap(true);
    auto* field = new QLineEdit(&dialog);
    field->setEchoMode(QLineEdit::Password);
    field->setAccessibleName(QStringLiteral("AirPlay password"));
    prompt->setBuddy(field);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(prompt);
    layout->addWidget(field);
    layout->addWidget(buttons);
    field->setFocus();
    if (dialog.exec() != QDialog::Accepted) {
        return {};
    }
    return field->text();
}

AVRoutePickerView::AVRoutePickerView(NSRect frame, std::unique_ptr<Backing> backing) : NSView(frame, std::move(backing)) {}

std::shared_ptr<AVRoutePickerView> AVRoutePickerView::initWithFrame(NSRect frame)
{
    return std::make_shared<AVRoutePickerView>(frame, std::make_unique<WidgetBacking>(new RoutePickerButton));
}

void AVRoutePickerView::setPlayer(std::shared_ptr<AVPlayer> player)
{
    player_ = std::move(player);
    // The cast is unchecked and relies on initWithFrame having put a RoutePickerButton in the
    // backing. A null player gives a null router, which leaves every display disabled.
    if (auto* button = static_cast<RoutePickerButton*>(WidgetBacking::of(*this).widget())) {
        button->setRouter(player_ ? player_->implementation().router.get() : nullptr);
    }
}
