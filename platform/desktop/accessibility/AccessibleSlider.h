#pragma once

#include "platform/desktop/accessibility/AccessibleItem.h"
#include "platform/desktop/controls/ValueSlider.h"



namespace desktop {

class AccessibleSlider final : public AccessibleItem, public QAccessibleValueInterface {
public:
    explicit AccessibleSlider(ValueSlider* item) : AccessibleItem(item) {}
    ValueSlider* slider() const { return static_cast<ValueSlider*>(item()); }

    QAccessible::Role role() const override { return QAccessible::Slider; }
    QString text(QAccessible::Text kind) const override
    {
        switch (kind) {
        case QAccessible::Name:
            return slider()->name();
        case QAccessible::Description:
            return slider()->accessibleDescription();
        default:
            return {};
        }
    }
    void* interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::ValueInterface) {
            return static_cast<QAccessibleValueInterface*>(this);
        }
        return AccessibleItem::interface_cast(type);
    }

    QVariant currentValue() const override { return slider()->value(); }
    void setCurrentValue(const QVariant& value) override
    {
        if (slider()->isEnabled()) {
            slider()->setValue(value.toDouble());
        }
    }
    QVariant maximumValue() const override { return slider()->to(); }
    QVariant minimumValue() const override { return slider()->from(); }
    QVariant minimumStepSize() const override { return slider()->stepSize(); }
};

}  // namespace desktop
