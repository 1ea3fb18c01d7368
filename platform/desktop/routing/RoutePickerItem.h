#pragma once

#include "platform/desktop/controls/PaintedItem.h"

#include <QPointer>

namespace desktop {

class RoutePickerModel;

// The route picker's button: the AirPlay glyph, opening the menu of places
// the video can play, and the dialog that asks for a display's password or
// PIN. Main thread only.
//
// For assistive technology it is a menu button named "AirPlay video" that
// says it has a popup, is labelled by the hint beside it, and opens its menu
// through its press action as through a click, Space or Return.
//
// The menu and the dialog are QML of their own (RouteMenu.qml,
// SecretDialog.qml), made the first time they are needed: they alone use
// Qt Quick Controls, and with them the QML engine, which stay loaded once in.
class RoutePickerItem : public PaintedItem {
    Q_OBJECT
    Q_PROPERTY(QString accessibleName READ accessibleName WRITE setAccessibleName NOTIFY accessibilityChanged)
    Q_PROPERTY(QString accessibleDescription READ accessibleDescription WRITE setAccessibleDescription NOTIFY
                   accessibilityChanged)
    Q_PROPERTY(bool menuOpen READ menuOpen NOTIFY accessibilityChanged)
    Q_PROPERTY(QObject* routeModel READ routeModel CONSTANT)
    Q_PROPERTY(QObject* menu READ menu NOTIFY madeOnDemand)
    Q_PROPERTY(QObject* passwordDialog READ passwordDialog NOTIFY madeOnDemand)

public:
    explicit RoutePickerItem(RoutePickerModel* model = nullptr, QQuickItem* parent = nullptr);
    ~RoutePickerItem() override;

    QString accessibleName() const { return accessibleName_; }
    void setAccessibleName(const QString& name);
    QString accessibleDescription() const { return accessibleDescription_; }
    void setAccessibleDescription(const QString& description);
    bool menuOpen() const { return menuOpen_; }

    QObject* routeModel() const;
    QObject* menu() const { return menu_; }
    QObject* passwordDialog() const { return passwordDialog_; }

    // The label that names the picker on screen, if any.
    void setLabel(QQuickItem* label) { label_ = label; }
    QQuickItem* label() const { return label_; }

    // Opens the menu, whatever asked for it.
    Q_INVOKABLE void activate() { emit activated(); }
    // The keys go back where they were before the menu or the dialog took them.
    Q_INVOKABLE void restoreFocus();
    // The dialog's answer, taken from its text field here rather than in
    // QML: a script's copy of the text would stay in the script engine's
    // memory until it is collected, unwiped. The field is emptied, the copy
    // it held overwritten first; `accepted` false is a cancel.
    Q_INVOKABLE void takeSecret(QObject* field, bool accepted);

    void paint(QPainter* painter) override;

signals:
    void accessibilityChanged();
    void activated();
    void madeOnDemand();

private slots:
    void menuVisibilityChanged();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void hoverEnterEvent(QHoverEvent* event) override;
    void hoverLeaveEvent(QHoverEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void itemChange(ItemChange change, const ItemChangeData& value) override;

private:
    void openMenu();
    void setMenuOpen(bool open);
    void askSecret(const QString& receiverName, const QString& problem, bool pin);
    QObject* made(const QString& name);

    QPointer<RoutePickerModel> model_;
    QString accessibleName_;
    QString accessibleDescription_;
    bool menuOpen_ = false;
    bool hovered_ = false;
    bool pressed_ = false;
    bool tearingDown_ = false;
    QPointer<QQuickItem> label_;
    QPointer<QObject> menu_;
    // Made the first time a display asks: most people never see it, and a
    // hidden dialog still builds its items, among them a button box whose
    // list view runs Qt Quick animations from its creation, which keep the
    // window drawing frames.
    QPointer<QObject> passwordDialog_;
    QPointer<QQuickItem> focusBeforeMenu_;
};

}  // namespace desktop
