import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts

// The floating bar over the video: play/pause, elapsed time, position,
// remaining time, mute, volume, full screen. It shows the model's state and
// asks the model for what the person wants; it never hides itself.
FocusScope {
    id: controls
    required property var model

    onActiveFocusChanged: model.setFocusInControls(activeFocus)

    HoverHandler {
        onHoveredChanged: controls.model.setPointerInControls(hovered)
    }

    Rectangle {
        anchors.fill: parent
        radius: 10
        color: "#eb1e2024"
    }

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 10
        anchors.rightMargin: 10
        spacing: 6

        ControlButton {
            id: playPause
            objectName: "playPause"
            glyph: controls.model.paused ? "play" : "pause"
            name: controls.model.paused ? "Play" : "Pause"
            // What happens now, when it is not what the name says yet.
            Accessible.description: controls.model.waiting && !controls.model.paused ? "Loading" : ""
            onClicked: controls.model.togglePlayPause()
        }

        // Read-only text with a document behind it, so that assistive tools
        // can read the time itself through their text interface.
        TextEdit {
            objectName: "elapsed"
            text: controls.model.elapsedText
            readOnly: true
            textFormat: TextEdit.PlainText
            activeFocusOnTab: false
            activeFocusOnPress: false
            selectByMouse: false
            color: "#f0f0f0"
            font.family: "monospace"
            font.pixelSize: 12
            Layout.minimumWidth: 56
            horizontalAlignment: TextEdit.AlignHCenter
            Accessible.role: Accessible.StaticText
            Accessible.name: "Elapsed time"
            Accessible.description: text
        }

        Slider {
            id: position
            objectName: "position"
            Layout.fillWidth: true
            from: 0
            to: Math.max(controls.model.duration, 0.001)
            stepSize: 5
            enabled: controls.model.hasDuration
            focusPolicy: Qt.TabFocus
            // Seconds, for the accessibility tree's value interface.
            property real minimumValue: from
            property real maximumValue: to
            Accessible.role: Accessible.Slider
            Accessible.name: "Playback position"
            Accessible.description: controls.model.positionText

            Binding {
                target: position
                property: "value"
                value: controls.model.position
                when: !position.pressed
                restoreMode: Binding.RestoreNone
            }
            onMoved: controls.model.seekTo(value, !pressed)
            onPressedChanged: {
                controls.model.setControlHeld(pressed)
                if (!pressed)
                    controls.model.seekTo(value, true)
            }
            Keys.onPressed: (event) => {
                if (event.key === Qt.Key_PageUp || event.key === Qt.Key_PageDown) {
                    controls.model.seekBy(event.key === Qt.Key_PageUp ? 30 : -30)
                    event.accepted = true
                } else if (event.key === Qt.Key_Home) {
                    controls.model.seekTo(0, true)
                    event.accepted = true
                } else if (event.key === Qt.Key_End && controls.model.hasDuration) {
                    controls.model.seekTo(controls.model.duration, true)
                    event.accepted = true
                }
            }
            background: Rectangle {
                x: position.leftPadding
                y: position.topPadding + position.availableHeight / 2 - height / 2
                width: position.availableWidth
                height: 4
                radius: 2
                color: "#5a5c60"
                Rectangle {
                    width: position.visualPosition * parent.width
                    height: parent.height
                    radius: 2
                    color: "#00d1e0"
                }
            }
            handle: Rectangle {
                x: position.leftPadding + position.visualPosition * (position.availableWidth - width)
                y: position.topPadding + position.availableHeight / 2 - height / 2
                width: 14
                height: 14
                radius: 7
                color: position.pressed ? "#ffffff" : "#f0f0f0"
                border.width: position.visualFocus ? 2 : 0
                border.color: "#00d1e0"
            }
        }

        // Read-only text with a document behind it, so that assistive tools
        // can read the time itself through their text interface.
        TextEdit {
            objectName: "remaining"
            text: controls.model.remainingText
            readOnly: true
            textFormat: TextEdit.PlainText
            activeFocusOnTab: false
            activeFocusOnPress: false
            selectByMouse: false
            color: "#f0f0f0"
            font.family: "monospace"
            font.pixelSize: 12
            Layout.minimumWidth: 56
            horizontalAlignment: TextEdit.AlignHCenter
            Accessible.role: Accessible.StaticText
            Accessible.name: "Remaining time"
            Accessible.description: text
        }

        ControlButton {
            objectName: "mute"
            glyph: controls.model.muted ? "muted" : "volume"
            name: controls.model.muted ? "Unmute" : "Mute"
            onClicked: controls.model.toggleMute()
        }

        Slider {
            id: volume
            objectName: "volume"
            Layout.preferredWidth: 80
            from: 0
            to: 100
            stepSize: 5
            focusPolicy: Qt.TabFocus
            property real minimumValue: from
            property real maximumValue: to
            Accessible.role: Accessible.Slider
            Accessible.name: "Volume"
            Accessible.description: Math.round(value) + "%"
            Binding {
                target: volume
                property: "value"
                value: controls.model.volume
                when: !volume.pressed
                restoreMode: Binding.RestoreNone
            }
            onMoved: controls.model.setVolume(value)
            onPressedChanged: controls.model.setControlHeld(pressed)
            background: Rectangle {
                x: volume.leftPadding
                y: volume.topPadding + volume.availableHeight / 2 - height / 2
                width: volume.availableWidth
                height: 4
                radius: 2
                color: "#5a5c60"
                Rectangle {
                    width: volume.visualPosition * parent.width
                    height: parent.height
                    radius: 2
                    color: "#f0f0f0"
                }
            }
            handle: Rectangle {
                x: volume.leftPadding + volume.visualPosition * (volume.availableWidth - width)
                y: volume.topPadding + volume.availableHeight / 2 - height / 2
                width: 12
                height: 12
                radius: 6
                color: "#f0f0f0"
                border.width: volume.visualFocus ? 2 : 0
                border.color: "#00d1e0"
            }
        }

        ControlButton {
            objectName: "fullScreen"
            glyph: controls.model.fullScreen ? "leave-full-screen" : "enter-full-screen"
            name: controls.model.fullScreen ? "Exit full screen" : "Enter full screen"
            onClicked: controls.model.toggleFullScreen()
        }
    }
}
