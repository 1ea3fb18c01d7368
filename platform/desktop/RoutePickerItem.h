#pragma once

#include <QPointer>
#include <QQuickItem>

// The route picker's button, the root of its QML: the AirPlay glyph, opening
// the menu of places the video can play. Main thread only.
//
// For assistive technology it is a menu button named "AirPlay video" that
// says it has a popup, is labelled by the hint beside it, and opens its menu
// through its press action as through a click, Space or Return.
class RoutePickerItem : public QQuickItem {
    Q_OBJECT
    Q_PROPERTY(QString accessibleName READ accessibleName WRITE setAccessibleName NOTIFY accessibilityChanged)
    Q_PROPERTY(QString accessibleDescription READ accessibleDescription WRITE setAccessibleDescription NOTIFY
                   accessibilityChanged)
    Q_PROPERTY(bool menuOpen READ menuOpen WRITE setMenuOpen NOTIFY accessibilityChanged)

public:
    explicit RoutePickerItem(QQuickItem* parent = nullptr);

    QString accessibleName() const { return accessibleName_; }
    void setAccessibleName(const QString& name);
    QString accessibleDescription() const { return accessibleDescription_; }
    void setAccessibleDescription(const QString& description);
    bool menuOpen() const { return menuOpen_; }
    void setMenuOpen(bool open);

    // The label that names the picker on screen, if any.
    void setLabel(QQuickItem* label) { label_ = label; }
    QQuickItem* label() const { return label_; }

    // Opens the menu, whatever asked for it.
    Q_INVOKABLE void activate() { emit activated(); }

signals:
    void accessibilityChanged();
    void activated();

private:
    QString accessibleName_;
    QString accessibleDescription_;
    bool menuOpen_ = false;
    QPointer<QQuickItem> label_;
};
