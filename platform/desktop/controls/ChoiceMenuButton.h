#pragma once

#include "platform/desktop/controls/ControlButton.h"

#include <QPointer>

#include <functional>

namespace desktop {

class ChoiceMenuModel;

// A button of the floating controls that opens a menu of choices (audio and
// subtitles, speed): ChoiceMenu.qml over `choices`, made the first time it
// opens, as the route menu is. For assistive tools a menu button that says
// it has a popup and whether it is open. Main thread only.
class ChoiceMenuButton final : public ControlButton {
    Q_OBJECT
    Q_PROPERTY(QObject* choices READ choices CONSTANT)
    Q_PROPERTY(QString name READ name CONSTANT)
    Q_PROPERTY(QObject* menu READ menu NOTIFY menuMade)

public:
    ChoiceMenuButton(ChoiceMenuModel* choices, QQuickItem* parent = nullptr);
    ~ChoiceMenuButton() override;

    QObject* choices() const;
    QObject* menu() const { return menu_; }
    bool menuOpen() const { return menuOpen_; }
    void openMenu();
    // The keys go back where they were before the menu took them.
    Q_INVOKABLE void restoreFocus();

    std::function<void(bool open)> onMenuOpenChanged;

signals:
    void menuMade();

private slots:
    void menuVisibilityChanged();

private:
    QPointer<ChoiceMenuModel> choices_;
    QPointer<QObject> menu_;
    QPointer<QQuickItem> focusBeforeMenu_;
    bool menuOpen_ = false;
    bool tearingDown_ = false;
};

}  // namespace desktop
