import QtQuick

// A button of the floating controls: a glyph, its name for assistive tools
// and as a tooltip, and Space, Return or Enter to press it. Plain Qt Quick:
// a control library would be loaded, and kept in memory, for the whole
// playback only for these few buttons and two sliders.
Item {
    id: button
    required property string glyph
    required property string name
    // Where the tooltip may go: it stays within these bounds.
    property Item tipBounds: parent
    readonly property bool hovered: hover.hovered
    readonly property bool down: tap.pressed
    signal clicked()
    onHoveredChanged: if (!hovered) tip.visible = false
    onDownChanged: if (down) tip.visible = false

    implicitWidth: 36
    implicitHeight: 36
    // Reached by Tab; a click leaves the keys where they were.
    activeFocusOnTab: true
    Accessible.role: Accessible.Button
    Accessible.name: name
    Accessible.focusable: true
    // A screen reader's press, whether or not the controls are showing.
    Accessible.onPressAction: button.clicked()
    Keys.onPressed: (event) => {
        if (event.key === Qt.Key_Space || event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
            if (!event.isAutoRepeat)
                button.clicked()
            event.accepted = true
        }
    }

    TapHandler {
        id: tap
        onTapped: button.clicked()
    }
    HoverHandler {
        id: hover
    }

    Rectangle {
        anchors.fill: parent
        radius: 6
        color: button.down ? "#40ffffff" : (button.hovered || button.activeFocus ? "#24ffffff" : "transparent")
        border.width: button.activeFocus ? 2 : 0
        border.color: "#00d1e0"
    }
    Image {
        anchors.centerIn: parent
        source: "image://glyph/" + button.glyph + "/f0f0f0"
        sourceSize: Qt.size(20 * Screen.devicePixelRatio, 20 * Screen.devicePixelRatio)
        width: 20
        height: 20
        fillMode: Image.PreserveAspectFit
    }

    // The name, shown once the pointer has rested on the button a moment.
    Timer {
        id: tipDelay
        interval: 800
        running: button.hovered && !button.down
        onTriggered: {
            const bounds = button.tipBounds
            const left = bounds ? -button.mapToItem(bounds, 0, 0).x : -Infinity
            const right = bounds ? left + bounds.width - tip.width : Infinity
            tip.x = Math.max(left, Math.min((button.width - tip.width) / 2, right))
            tip.visible = true
        }
    }
    Rectangle {
        id: tip
        objectName: "toolTip"
        visible: false
        y: -height - 10
        width: tipText.implicitWidth + 16
        height: tipText.implicitHeight + 10
        radius: 5
        color: "#1e2024"
        border.color: "#3a3c40"
        Accessible.role: Accessible.ToolTip
        Accessible.name: tipText.text
        Text {
            id: tipText
            anchors.centerIn: parent
            color: "#f0f0f0"
            font.pixelSize: 12
            text: button.name
            Accessible.ignored: true
        }
    }
}
