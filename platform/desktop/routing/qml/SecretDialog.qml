import QtQuick
import QtQuick.Controls.Basic

// Asks for what a display wants: the PIN it shows, or its password. Made the
// first time a display asks (see RoutePicker.qml).
Dialog {
    id: dialog
    required property Item picker
    objectName: "passwordDialog"
    property string receiverName
    property string problem
    property bool asksForPin: false
    parent: dialog.picker.Window.contentItem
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
    Accessible.name: dialog.title
    // The display's name comes from the network: plain text only, here and
    // below, never markup that would be drawn or fetched.
    header: Label {
        text: dialog.title
        textFormat: Text.PlainText
        elide: Text.ElideRight
        font.bold: true
        padding: 12
        bottomPadding: 0
    }

    Column {
        width: parent.width
        spacing: 10
        Label {
            width: parent.width
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
            text: dialog.asksForPin
                  ? "Enter the PIN shown on \u201C" + dialog.receiverName + "\u201D."
                  : "Enter the AirPlay password for \u201C" + dialog.receiverName + "\u201D."
        }
        // Why it asks again, read out as it appears. A Label would insist
        // on being static text to a screen reader, so the notification is the
        // item around it.
        Item {
            id: problemNotice
            objectName: "passwordProblem"
            width: parent.width
            height: problemText.implicitHeight
            visible: false
            Accessible.role: Accessible.Notification
            Accessible.name: dialog.problem
            Label {
                id: problemText
                width: parent.width
                wrapMode: Text.Wrap
                color: "#ff8a80"
                textFormat: Text.PlainText
                text: dialog.problem
                Accessible.ignored: true
            }
        }
        TextField {
            id: passwordField
            objectName: "passwordField"
            width: parent.width
            // A PIN is a secret too: masked, and a password to assistive tools.
            echoMode: TextInput.Password
            inputMethodHints: dialog.asksForPin ? Qt.ImhDigitsOnly : Qt.ImhSensitiveData
            maximumLength: dialog.asksForPin ? 4 : 256
            validator: RegularExpressionValidator {
                regularExpression: dialog.asksForPin ? /[0-9]{0,4}/ : /.*/
            }
            focus: true
            Accessible.name: dialog.asksForPin ? "AirPlay PIN" : "AirPlay password"
            Accessible.passwordEdit: true
            onAccepted: dialog.accept()
        }
    }
    onOpened: passwordField.forceActiveFocus()
    onClosed: dialog.picker.restoreFocus()
    onAccepted: dialog.picker.takeSecret(passwordField, true)
    onRejected: dialog.picker.takeSecret(passwordField, false)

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
