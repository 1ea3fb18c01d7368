import QtQuick

// A static label: one line, neither editable nor selectable, in the
// platform's label font; read-only text with a document behind it, so that
// assistive tools can read it through their text interface too. What the
// video covers in full screen is hidden, and so leaves the focus chain and
// the accessibility tree.
TextEdit {
    property string accessibleName: text
    readOnly: true
    textFormat: TextEdit.PlainText
    selectByMouse: false
    activeFocusOnPress: false
    activeFocusOnTab: false
    wrapMode: TextEdit.NoWrap
    verticalAlignment: TextEdit.AlignVCenter
    clip: true
    visible: !(Window.window && Window.window.videoFillsWindow)
    Accessible.role: Accessible.StaticText
    Accessible.name: accessibleName
}
