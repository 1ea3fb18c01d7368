import QtQuick

// A static label: one line, neither editable nor selectable, in the
// platform's label font. What the video covers in full screen is hidden, and
// so leaves the focus chain and the accessibility tree.
Text {
    property string accessibleName: text
    verticalAlignment: Text.AlignVCenter
    clip: true
    visible: !(Window.window && Window.window.videoFillsWindow)
    Accessible.role: Accessible.StaticText
    Accessible.name: accessibleName
}
