import QtQuick
import QtQuick.Controls.Basic

// A button of the floating controls: a glyph, its name for assistive tools
// and as a tooltip, and Return or Enter to press it as well as Space.
Button {
    id: button
    required property string glyph
    required property string name

    implicitWidth: 36
    implicitHeight: 36
    focusPolicy: Qt.TabFocus
    hoverEnabled: true
    Accessible.name: name
    ToolTip.text: name
    ToolTip.visible: hovered
    ToolTip.delay: 800

    contentItem: Image {
        source: "image://glyph/" + button.glyph + "/f0f0f0"
        sourceSize: Qt.size(20 * Screen.devicePixelRatio, 20 * Screen.devicePixelRatio)
        width: 20
        height: 20
        fillMode: Image.PreserveAspectFit
        horizontalAlignment: Image.AlignHCenter
        verticalAlignment: Image.AlignVCenter
    }
    background: Rectangle {
        radius: 6
        color: button.down ? "#40ffffff" : (button.hovered || button.activeFocus ? "#24ffffff" : "transparent")
        border.width: button.visualFocus ? 2 : 0
        border.color: "#00d1e0"
    }
    // A screen reader's press, whether or not the controls are showing.
    Accessible.onPressAction: button.clicked()
    Keys.onReturnPressed: button.clicked()
    Keys.onEnterPressed: button.clicked()
}
