import QtQuick
import QtQuick.Controls.Basic

// A floating control's menu of choices (audio and subtitles, or speed). A
// file of its own, made the first time the menu opens: the control library
// it needs is then loaded only by those who open it.
Menu {
    id: menu
    required property Item button
    parent: button
    objectName: "choiceMenu"
    Accessible.name: button.name
    width: Math.max(200, implicitWidth)
    padding: 4
    // Above the button (the bar is at the window's foot), the choice in use current.
    function openAboveButton() {
        popup(button, button.width - width, -height - 6)
        currentIndex = button.choices.currentRow()
    }
    onClosed: menu.button.restoreFocus()
    background: Rectangle {
        radius: 8
        color: "#1e2024"
        border.color: "#3a3c40"
    }

    Instantiator {
        model: menu.button.choices
        delegate: MenuItem {
            id: choice
            required property string choiceText
            required property string spokenText
            required property bool isChecked
            required property bool isHeading
            required property bool startsSection
            required property int index
            implicitHeight: isHeading ? 28 : 34
            text: choiceText
            checkable: !isHeading
            checked: isChecked
            enabled: !isHeading
            hoverEnabled: true
            palette.windowText: "#f0f0f0"
            palette.brightText: "#f0f0f0"
            palette.highlightedText: "#ffffff"
            palette.text: "#f0f0f0"
            palette.highlight: "#00737b"
            palette.light: "#3a3c40"
            palette.mid: "#7a7c80"
            palette.dark: "#f0f0f0"
            // Names come from the media: plain text only, never markup.
            contentItem: Text {
                leftPadding: choice.checkable ? choice.indicator.width + choice.spacing : 0
                text: choice.choiceText
                textFormat: Text.PlainText
                elide: Text.ElideRight
                verticalAlignment: Text.AlignVCenter
                color: choice.isHeading ? "#a8acb2" : "#f0f0f0"
                font.pixelSize: choice.isHeading ? 11 : choice.font.pixelSize
                font.bold: choice.isHeading
            }
            Rectangle {
                visible: choice.startsSection
                x: 8
                y: 0
                width: choice.width - 16
                height: 1
                color: "#3a3c40"
            }
            // A heading is drawn only: each choice names its section itself.
            Accessible.ignored: isHeading
            Accessible.name: spokenText
            onTriggered: menu.button.choices.pick(index)
            // A screen reader's press picks the item as a click does.
            Accessible.onPressAction: if (enabled) choice.triggered()
            Keys.onReturnPressed: triggered()
            Keys.onEnterPressed: triggered()
        }
        onObjectAdded: (index, object) => menu.insertItem(index, object)
        onObjectRemoved: (index, object) => menu.removeItem(object)
    }
}
