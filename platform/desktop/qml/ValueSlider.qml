import QtQuick

// A horizontal slider of the floating controls. `current` is what the model
// says; `value` is what is shown and what assistive tools read and set
// through the accessibility value interface (which reads `value`,
// `minimumValue`, `maximumValue` and `stepSize`). Every change of `value`
// that does not come from `current` (the pointer, the keys, a screen reader)
// is reported as `moved`.
Item {
    id: slider
    property real from: 0
    property real to: 1
    property real stepSize: 1
    property real current: 0
    property real value: 0
    readonly property real minimumValue: from
    readonly property real maximumValue: to
    readonly property bool pressed: area.pressed
    readonly property real visualPosition: to > from ? (clamped(value) - from) / (to - from) : 0
    property color fillColor: "#f0f0f0"
    property int handleSize: 12
    signal moved()
    // A key the slider does not take itself, for its user to handle.
    signal unhandledKey(var event)

    readonly property int padding: 6
    readonly property real availableWidth: width - 2 * padding
    // True while `value` is being set from `current`.
    property bool following: false

    implicitHeight: 36
    activeFocusOnTab: true
    Accessible.role: Accessible.Slider
    Accessible.focusable: true

    function clamped(number) {
        return Math.min(Math.max(number, from), to)
    }
    function follow() {
        following = true
        value = clamped(current)
        following = false
    }
    onCurrentChanged: if (!pressed) follow()
    onToChanged: if (!pressed) follow()
    onFromChanged: if (!pressed) follow()
    onValueChanged: {
        if (following)
            return
        const inRange = clamped(value)
        if (inRange !== value) {
            value = inRange  // comes back here, and is reported then
            return
        }
        moved()
    }
    Component.onCompleted: follow()

    Keys.onPressed: (event) => {
        switch (event.key) {
        case Qt.Key_Left:
        case Qt.Key_Down:
            value = Math.max(from, value - stepSize)
            break
        case Qt.Key_Right:
        case Qt.Key_Up:
            value = Math.min(to, value + stepSize)
            break
        default:
            slider.unhandledKey(event)
            return
        }
        event.accepted = true
    }

    function valueAt(x) {
        const span = availableWidth - handleSize
        const position = span > 0 ? (x - padding - handleSize / 2) / span : 0
        return from + Math.min(Math.max(position, 0), 1) * (to - from)
    }
    MouseArea {
        id: area
        anchors.fill: parent
        preventStealing: true
        onPressed: (mouse) => { slider.value = slider.valueAt(mouse.x) }
        // Where it was let go stays shown until the model moves on from there.
        onPositionChanged: (mouse) => { if (pressed) slider.value = slider.valueAt(mouse.x) }
    }

    Rectangle {
        x: slider.padding
        anchors.verticalCenter: parent.verticalCenter
        width: slider.availableWidth
        height: 4
        radius: 2
        color: "#5a5c60"
        Rectangle {
            width: slider.visualPosition * parent.width
            height: parent.height
            radius: 2
            color: slider.fillColor
        }
    }
    Rectangle {
        x: slider.padding + slider.visualPosition * (slider.availableWidth - width)
        anchors.verticalCenter: parent.verticalCenter
        width: slider.handleSize
        height: slider.handleSize
        radius: slider.handleSize / 2
        color: slider.pressed ? "#ffffff" : "#f0f0f0"
        border.width: slider.activeFocus ? 2 : 0
        border.color: "#00d1e0"
    }
}
