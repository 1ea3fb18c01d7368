import QtQuick
import QtQuick.Controls.Basic

// The picker's menu of the places the video can play. A file of its own, made
// the first time the menu opens: the control library it needs is then loaded
// only by those who open it.
//
// The keyboard owns the focus: it moves with the arrows, Home, End, Page Up
// and Page Down, and by typing a name's first letters; the pointer moves it
// only when the pointer itself moves, never because the list scrolled under
// it. Past a handful of displays a field above the list filters them.
Menu {
    id: menu
    required property Item picker
    readonly property var routes: picker.routeModel
    // Rows shown before the list scrolls; past as many displays, the filter.
    readonly property int shownRows: 8
    readonly property int rowHeight: 44
    readonly property bool filterable: routes.receiverCount > shownRows
    // Whether the row under the pointer may take the focus: only after the
    // pointer moved, until the keyboard or the wheel moves the list.
    property bool pointerSteers: false
    property point lastPointer: Qt.point(-1, -1)
    property string typed: ""
    parent: picker
    objectName: "routeMenu"
    Accessible.name: "AirPlay video"
    width: Math.max(240, implicitWidth)
    // No taller than its rows, and at most a few and a half: the half row
    // shows there is more.
    height: Math.min(implicitHeight, topPadding + bottomPadding + (filterable ? rowHeight - 4 : 0)
                     + rowHeight * (shownRows + 0.5))
    padding: 4
    // Under the picker, its right edge on the picker's, the item in use current.
    function openUnderPicker() {
        pointerSteers = false
        lastPointer = Qt.point(-1, -1)
        typed = ""
        popup(picker, picker.width - width, picker.height + 4)
        focusRow(routes.currentRow())
    }
    onClosed: {
        if (list.headerItem && list.headerItem.text !== "")
            list.headerItem.text = ""
        // Unless what was picked opened the dialog, which keeps the keys.
        if (!(menu.picker.passwordDialog && menu.picker.passwordDialog.visible))
            menu.picker.restoreFocus()
    }
    background: Rectangle {
        radius: 8
        color: "#1e2024"
        border.color: "#3a3c40"
    }

    // The nearest row at or after `row` (before it, going up) that can take
    // the focus, and the focus on it, scrolled into view.
    function focusRow(row, upwards) {
        const count = menu.count
        if (count === 0)
            return
        row = Math.max(0, Math.min(count - 1, row))
        let found = row
        while (found >= 0 && found < count && !menu.itemAt(found).enabled)
            found += upwards ? -1 : 1
        if (found < 0 || found >= count) {
            found = row
            while (found >= 0 && found < count && !menu.itemAt(found).enabled)
                found += upwards ? 1 : -1
        }
        if (found < 0 || found >= count)
            return
        menu.currentIndex = found
        list.positionViewAtIndex(found, ListView.Contain)
        menu.itemAt(found).forceActiveFocus(Qt.TabFocusReason)
    }

    // Keys on a row that the menu does not take itself.
    function rowKey(event, row) {
        const page = shownRows - 1
        // A space inside a name being typed is part of it, not a press.
        if (event.key === Qt.Key_Space && typeAheadPause.running && !filterable) {
            typeAhead(" ", row)
            event.accepted = true
            return
        }
        if (event.text === "" || event.text <= " ")
            typed = ""
        switch (event.key) {
        case Qt.Key_Home: focusRow(0, false); break
        case Qt.Key_End: focusRow(menu.count - 1, true); break
        case Qt.Key_PageUp: focusRow(row - page, true); break
        case Qt.Key_PageDown: focusRow(row + page, false); break
        case Qt.Key_Up:
        case Qt.Key_Down:
            pointerSteers = false
            event.accepted = false
            return
        default:
            if (event.text.length === 1 && event.text > " " && !(event.modifiers & (Qt.ControlModifier | Qt.AltModifier))) {
                if (filterable && list.headerItem) {
                    list.headerItem.text += event.text
                    list.headerItem.forceActiveFocus(Qt.TabFocusReason)
                } else {
                    typeAhead(event.text, row)
                }
                break
            }
            event.accepted = false
            return
        }
        pointerSteers = false
        event.accepted = true
    }

    // Letters typed in quick succession name the row; one letter again and
    // again goes through the rows that start with it.
    function typeAhead(letter, row) {
        const again = typed.length === 1 && typed.toLowerCase() === letter.toLowerCase()
        typed = typeAheadPause.running && !again ? typed + letter : letter
        typeAheadPause.restart()
        const from = again || typed.length === 1 ? row : row - 1
        const found = routes.rowStartingWith(typed, from)
        if (found >= 0)
            focusRow(found, false)
    }
    Timer {
        id: typeAheadPause
        interval: 1000
    }

    // The filter above the list, past a handful of displays.
    Component {
        id: filterComponent
        TextField {
            id: filterField
            width: ListView.view ? ListView.view.width : 0
            height: menu.rowHeight - 4
            z: 2
            objectName: "routeFilter"
            placeholderText: "Find a display"
            Accessible.name: "Find a display"
            color: "#f0f0f0"
            placeholderTextColor: "#8a8e94"
            background: Rectangle {
                radius: 4
                color: "#2c2e33"
                border.color: filterField.activeFocus ? "#00737b" : "#3a3c40"
            }
            onTextChanged: menu.routes.setFilter(text)
            Keys.onDownPressed: menu.focusRow(1, false)
            Keys.onReturnPressed: menu.focusRow(1, false)
            Keys.onEnterPressed: menu.focusRow(1, false)
            Keys.onEscapePressed: (event) => {
                if (text !== "") {
                    text = ""
                    event.accepted = true
                } else {
                    event.accepted = false
                }
            }
        }
    }

    contentItem: ListView {
        id: list
        implicitHeight: contentHeight
        model: menu.contentModel
        interactive: contentHeight > height
        clip: true
        currentIndex: menu.currentIndex
        boundsBehavior: Flickable.StopAtBounds
        headerPositioning: ListView.OverlayHeader
        header: menu.filterable ? filterComponent : null
        onContentYChanged: menu.pointerSteers = false
        HoverHandler {
            onPointChanged: {
                const at = point.scenePosition
                if (at.x !== menu.lastPointer.x || at.y !== menu.lastPointer.y) {
                    if (menu.lastPointer.x >= 0)
                        menu.pointerSteers = true
                    menu.lastPointer = at
                }
            }
        }
        ScrollBar.vertical: ScrollBar {
            policy: list.interactive ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
            contentItem: Rectangle {
                implicitWidth: 4
                radius: 2
                color: "#7a7c80"
            }
        }
    }

    Instantiator {
        model: menu.routes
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
            implicitHeight: menu.rowHeight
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
            hoverEnabled: menu.pointerSteers
            // Names and reasons come from the network: shown as plain text
            // only, never as markup that would be drawn or fetched.
            contentItem: Column {
                leftPadding: route.checkable ? route.indicator.width + route.spacing : 0
                spacing: 1
                Text {
                    id: nameText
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
            // The whole name when the row cuts it, and why the row says what
            // it says; under the pointer, or with the keyboard's focus.
            readonly property string tip: (nameText.truncated ? routeName + (note !== "" ? "\n" : "") : "") + note
            ToolTip {
                visible: (route.hovered || (route.highlighted && route.activeFocus)) && route.tip !== ""
                text: route.tip
                delay: 500
                padding: 6
                contentItem: Text {
                    text: route.tip
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: "#f0f0f0"
                    font.pixelSize: 12
                }
                background: Rectangle {
                    radius: 4
                    color: "#2c2e33"
                    border.color: "#3a3c40"
                }
            }
            Accessible.name: routeName
            Accessible.description: detail !== "" && note !== "" ? detail + ". " + note : detail + note
            onTriggered: menu.routes.pick(index)
            // A screen reader's press picks the item as a click does, and
            // the menu closes as it does then.
            Accessible.onPressAction: if (enabled) route.triggered()
            Keys.onReturnPressed: triggered()
            Keys.onEnterPressed: triggered()
            Keys.onPressed: (event) => menu.rowKey(event, index)
        }
        onObjectAdded: (index, object) => menu.insertItem(index, object)
        onObjectRemoved: (index, object) => menu.removeItem(object)
    }
}
