import QtQuick
import Tormalune

// The route picker: a button with the AirPlay glyph that opens the menu of
// places the video can play, and the dialog that asks for a display's password.
RoutePickerItem {
    id: picker
    required property var routeModel
    accessibleDescription: "Choose the display the video plays on"
    visible: !(Window.window && Window.window.videoFillsWindow)
    menuOpen: menu !== null && menu.visible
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

    // The menu and the dialog are files of their own, loaded when first
    // needed: they alone use Qt Quick Controls, which stays loaded once in.
    function madeOnDemand(file) {
        return Qt.createComponent(file).createObject(picker, {picker: picker})
    }

    function openMenu() {
        if (!menu)
            menu = madeOnDemand("RouteMenu.qml")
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
        color: hover.hovered || picker.activeFocus || picker.menuOpen ? "#24ffffff" : "transparent"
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

    // Made the first time it opens (see RouteMenu.qml).
    property var menu: null

    // Asks for what the display wants (see SecretDialog.qml). Made the first
    // time a display asks: most people never see it, and a
    // hidden dialog still builds its items, among them a button box whose
    // list view runs Qt Quick animations from its creation, which keep the
    // window drawing frames for the first half second of the video.
    property var passwordDialog: null

    function askSecret(receiverName, problem, pin) {
        if (!passwordDialog)
            passwordDialog = madeOnDemand("SecretDialog.qml")
        passwordDialog.ask(receiverName, problem, pin)
    }

    Connections {
        target: picker.routeModel
        function onPasswordRequested(receiverName, problem) { picker.askSecret(receiverName, problem, false) }
        function onPinRequested(receiverName, problem) { picker.askSecret(receiverName, problem, true) }
    }
}
