import QtQuick
import QtQuick.Controls.Basic

// The picker's menu of the places the video can play. A file of its own, made
// the first time the menu opens: the control library it needs is then loaded
// only by those who open it.
Menu {
    id: menu
    required property Item picker
    parent: picker
    objectName: "routeMenu"
    Accessible.name: "AirPlay video"
    width: Math.max(240, implicitWidth)
    padding: 4
    // Under the picker, its right edge on the picker's, the item in use current.
    function openUnderPicker() {
        popup(picker, picker.width - width, picker.height + 4)
        currentIndex = picker.routeModel.currentRow()
    }
    onClosed: {
        // Unless what was picked opened the dialog, which keeps the keys.
        if (!(menu.picker.passwordDialog && menu.picker.passwordDialog.visible))
            menu.picker.restoreFocus()
    }
    background: Rectangle {
        radius: 8
        color: "#1e2024"
        border.color: "#3a3c40"
    }

    Instantiator {
        model: menu.picker.routeModel
        delegate: MenuItem {
            id: route
            required property string routeName
            required property bool isCurrent
            required property bool isAvailable
            required property string note
            required property bool isForget
            required property string detail
            required property bool startsSection
            required property int index
            // Rows of one height, two lines for a receiver; a section's first
            // row has a rule along its top: the receivers apart from this
            // computer, the pairings to forget apart from the receivers.
            implicitHeight: 44
            opacity: enabled ? 1 : 0.55
            text: routeName
            palette.windowText: "#f0f0f0"
            palette.brightText: "#f0f0f0"
            palette.highlightedText: "#ffffff"
            palette.text: "#f0f0f0"
            palette.highlight: "#00737b"
            palette.light: "#3a3c40"
            palette.mid: "#7a7c80"
            palette.dark: "#f0f0f0"
            checkable: isAvailable && !isForget
            checked: isCurrent
            enabled: isAvailable
            hoverEnabled: true
            // Names and reasons come from the network: shown as plain text
            // only, never as markup that would be drawn or fetched.
            contentItem: Column {
                leftPadding: route.checkable ? route.indicator.width + route.spacing : 0
                spacing: 1
                Text {
                    width: route.availableWidth - parent.leftPadding
                    text: route.routeName
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    color: "#f0f0f0"
                    font.pixelSize: route.font.pixelSize
                    font.italic: route.isForget
                }
                Text {
                    width: route.availableWidth - parent.leftPadding
                    visible: route.detail !== ""
                    text: route.detail
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    color: "#a8acb2"
                    font.pixelSize: 11
                }
            }
            Rectangle {
                visible: route.startsSection
                x: 8
                y: 0
                width: route.width - 16
                height: 1
                color: "#3a3c40"
            }
            ToolTip {
                visible: route.hovered && route.note !== ""
                delay: 500
                contentItem: Text {
                    text: route.note
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: "#f0f0f0"
                }
                background: Rectangle {
                    radius: 4
                    color: "#2c2e33"
                    border.color: "#3a3c40"
                }
            }
            Accessible.name: routeName
            Accessible.description: detail !== "" && note !== "" ? detail + ". " + note : detail + note
            onTriggered: menu.picker.routeModel.pick(index)
            // A screen reader's press picks the item as a click does, and
            // the menu closes as it does then.
            Accessible.onPressAction: if (enabled) route.triggered()
            Keys.onReturnPressed: triggered()
            Keys.onEnterPressed: triggered()
        }
        onObjectAdded: (index, object) => menu.insertItem(index, object)
        onObjectRemoved: (index, object) => menu.removeItem(object)
    }
}
