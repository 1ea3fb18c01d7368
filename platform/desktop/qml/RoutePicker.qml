import QtQuick
import QtQuick.Controls.Basic
import Tormalune

// The route picker: a button with the AirPlay glyph that opens the menu of
// places the video can play, and the dialog that asks for a display's password.
RoutePickerItem {
    id: picker
    required property var routeModel
    accessibleDescription: "Choose the display the video plays on"
    visible: !(Window.window && Window.window.videoFillsWindow)
    menuOpen: menu.visible
    // Marks the item for the accessibility tree; its interface is ours.
    Accessible.role: Accessible.ButtonMenu
    Accessible.name: accessibleName

    // Where the keys were before the menu took them: they go back there.
    property Item focusBeforeMenu: null

    function restoreFocus() {
        if (focusBeforeMenu && focusBeforeMenu.visible)
            focusBeforeMenu.forceActiveFocus()
        focusBeforeMenu = null
    }

    function openMenu() {
        if (menu.visible)
            return
        focusBeforeMenu = Window.window ? Window.window.activeFocusItem : null
        menu.popup(picker, picker.width - menu.width, picker.height + 4)
        menu.currentIndex = routeModel.currentRow()
    }

    onActivated: openMenu()
    Keys.onSpacePressed: openMenu()
    Keys.onReturnPressed: openMenu()
    Keys.onEnterPressed: openMenu()

    // A click opens the menu without taking the keys away from the player.
    TapHandler {
        onTapped: picker.openMenu()
    }
    HoverHandler {
        id: hover
    }

    Rectangle {
        anchors.fill: parent
        radius: 6
        color: hover.hovered || picker.activeFocus || menu.visible ? "#24ffffff" : "transparent"
        border.width: picker.activeFocus ? 2 : 0
        border.color: "#00d1e0"
    }
    Image {
        anchors.centerIn: parent
        width: 26
        height: 26
        source: "image://glyph/airplay/f0f0f0"
        sourceSize: Qt.size(26 * Screen.devicePixelRatio, 26 * Screen.devicePixelRatio)
    }

    Menu {
        id: menu
        objectName: "routeMenu"
        Accessible.name: "AirPlay video"
        width: Math.max(240, implicitWidth)
        padding: 4
        onClosed: {
            // Unless what was picked opened the dialog, which keeps the keys.
            if (!(picker.passwordDialog && picker.passwordDialog.visible))
                picker.restoreFocus()
        }
        background: Rectangle {
            radius: 8
            color: "#1e2024"
            border.color: "#3a3c40"
        }

        Instantiator {
            model: picker.routeModel
            delegate: MenuItem {
                id: route
                required property string routeName
                required property bool isCurrent
                required property bool isAvailable
                required property string note
                required property bool isForget
                required property int index
                implicitHeight: 36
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
                ToolTip.text: note
                ToolTip.visible: hovered && note !== ""
                ToolTip.delay: 500
                Accessible.description: note
                onTriggered: picker.routeModel.pick(index)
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

    // Asks for what the display wants: the PIN it shows, or its password.
    // Made the first time a display asks: most people never see it, and a
    // hidden dialog still builds its items, among them a button box whose
    // list view runs Qt Quick animations from its creation, which keep the
    // window drawing frames for the first half second of the video.
    property var passwordDialog: null

    function askSecret(receiverName, problem, pin) {
        if (!passwordDialog)
            passwordDialog = passwordDialogComponent.createObject(picker)
        passwordDialog.ask(receiverName, problem, pin)
    }

    Component {
        id: passwordDialogComponent
        Dialog {
            id: dialog
            objectName: "passwordDialog"
            property string receiverName
            property string problem
            property bool asksForPin: false
            parent: picker.Window.contentItem
            anchors.centerIn: parent
            width: Math.min(380, parent.width - 40)
            modal: true
            focus: true
            // The title is also what a screen reader calls the dialog, so it
            // names the display.
            title: (asksForPin ? "AirPlay PIN for " : "AirPlay password for ") + receiverName
            palette.window: "#1e2024"
            palette.windowText: "#f0f0f0"
            palette.text: "#f0f0f0"
            palette.base: "#2c2e33"
            palette.button: "#3a3c40"
            palette.buttonText: "#f0f0f0"
            palette.highlight: "#00737b"
            background: Rectangle {
                radius: 8
                color: "#1e2024"
                border.color: "#3a3c40"
            }
            standardButtons: Dialog.Ok | Dialog.Cancel
            Accessible.role: Accessible.Dialog

            Column {
                width: parent.width
                spacing: 10
                Label {
                    width: parent.width
                    wrapMode: Text.Wrap
                    text: dialog.asksForPin
                          ? "Enter the PIN shown on \u201C" + dialog.receiverName + "\u201D."
                          : "Enter the AirPlay password for \u201C" + dialog.receiverName + "\u201D."
                }
                // Why it asks again, read out as it appears. A Label would insist
                // on being static text to a screen reader, so the alert is the
                // item around it.
                Item {
                    id: problemNotice
                    objectName: "passwordProblem"
                    width: parent.width
                    height: problemText.implicitHeight
                    visible: false
                    Accessible.role: Accessible.AlertMessage
                    Accessible.name: dialog.problem
                    Label {
                        id: problemText
                        width: parent.width
                        wrapMode: Text.Wrap
                        color: "#ff8a80"
                        text: dialog.problem
                        Accessible.ignored: true
                    }
                }
                TextField {
                    id: passwordField
                    objectName: "passwordField"
                    width: parent.width
                    echoMode: dialog.asksForPin ? TextInput.Normal : TextInput.Password
                    inputMethodHints: dialog.asksForPin ? Qt.ImhDigitsOnly : Qt.ImhSensitiveData
                    maximumLength: dialog.asksForPin ? 4 : 256
                    validator: RegularExpressionValidator {
                        regularExpression: dialog.asksForPin ? /[0-9]{0,4}/ : /.*/
                    }
                    focus: true
                    Accessible.name: dialog.asksForPin ? "AirPlay PIN" : "AirPlay password"
                    Accessible.passwordEdit: !dialog.asksForPin
                    onAccepted: dialog.accept()
                }
            }
            onOpened: passwordField.forceActiveFocus()
            onClosed: picker.restoreFocus()
            onAccepted: {
                const secret = passwordField.text
                passwordField.text = ""
                picker.routeModel.submitSecret(secret)
            }
            onRejected: {
                passwordField.text = ""
                picker.routeModel.cancelSecret()
            }

            function ask(receiverName, problem, pin) {
                dialog.receiverName = receiverName
                dialog.problem = problem
                dialog.asksForPin = pin
                passwordField.text = ""
                // Hidden first, so that the same reason twice is read out twice.
                problemNotice.visible = false
                dialog.open()
                problemNotice.visible = problem !== ""
            }
        }
    }
    Connections {
        target: picker.routeModel
        function onPasswordRequested(receiverName, problem) { picker.askSecret(receiverName, problem, false) }
        function onPinRequested(receiverName, problem) { picker.askSecret(receiverName, problem, true) }
    }
}
