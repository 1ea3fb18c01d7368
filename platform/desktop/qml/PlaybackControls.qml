import QtQuick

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

    Row {
        id: row
        x: 10
        width: parent.width - 20
        height: parent.height
        spacing: 6

        ControlButton {
            id: playPause
            objectName: "playPause"
            anchors.verticalCenter: parent.verticalCenter
            tipBounds: controls
            glyph: controls.model.paused ? "play" : "pause"
            name: controls.model.paused ? "Play" : "Pause"
            // What happens now, when it is not what the name says yet.
            Accessible.description: controls.model.waiting && !controls.model.paused ? "Loading" : ""
            onClicked: controls.model.togglePlayPause()
        }

        // Read-only text with a document behind it, so that assistive tools
        // can read the time itself through their text interface.
        TextEdit {
            id: elapsed
            objectName: "elapsed"
            anchors.verticalCenter: parent.verticalCenter
            text: controls.model.elapsedText
            readOnly: true
            textFormat: TextEdit.PlainText
            activeFocusOnTab: false
            activeFocusOnPress: false
            selectByMouse: false
            color: "#f0f0f0"
            font.family: "monospace"
            font.pixelSize: 12
            width: Math.max(56, implicitWidth)
            horizontalAlignment: TextEdit.AlignHCenter
            Accessible.role: Accessible.StaticText
            Accessible.name: "Elapsed time"
            Accessible.description: text
        }

        ValueSlider {
            id: position
            objectName: "position"
            // What the other items leave.
            width: Math.max(0, row.width - playPause.width - elapsed.width - remaining.width - mute.width
                            - volume.width - fullScreen.width - 6 * row.spacing)
            height: parent.height
            from: 0
            to: Math.max(controls.model.duration, 0.001)
            stepSize: 5
            current: controls.model.position
            enabled: controls.model.hasDuration
            fillColor: "#00d1e0"
            handleSize: 14
            // Seconds, for the accessibility tree's value interface.
            Accessible.name: "Playback position"
            Accessible.description: controls.model.positionText

            onMoved: controls.model.seekTo(value, !pressed)
            onPressedChanged: {
                controls.model.setControlHeld(pressed)
                if (!pressed)
                    controls.model.seekTo(value, true)
            }
            onUnhandledKey: (event) => {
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
        }

        // Read-only text with a document behind it, so that assistive tools
        // can read the time itself through their text interface.
        TextEdit {
            id: remaining
            objectName: "remaining"
            anchors.verticalCenter: parent.verticalCenter
            text: controls.model.remainingText
            readOnly: true
            textFormat: TextEdit.PlainText
            activeFocusOnTab: false
            activeFocusOnPress: false
            selectByMouse: false
            color: "#f0f0f0"
            font.family: "monospace"
            font.pixelSize: 12
            width: Math.max(56, implicitWidth)
            horizontalAlignment: TextEdit.AlignHCenter
            Accessible.role: Accessible.StaticText
            Accessible.name: "Remaining time"
            Accessible.description: text
        }

        ControlButton {
            id: mute
            objectName: "mute"
            anchors.verticalCenter: parent.verticalCenter
            tipBounds: controls
            glyph: controls.model.muted ? "muted" : "volume"
            name: controls.model.muted ? "Unmute" : "Mute"
            onClicked: controls.model.toggleMute()
        }

        ValueSlider {
            id: volume
            objectName: "volume"
            width: 80
            height: parent.height
            from: 0
            to: 100
            stepSize: 5
            current: controls.model.volume
            Accessible.name: "Volume"
            Accessible.description: Math.round(value) + "%"
            onMoved: controls.model.setVolume(value)
            onPressedChanged: controls.model.setControlHeld(pressed)
        }

        ControlButton {
            id: fullScreen
            objectName: "fullScreen"
            anchors.verticalCenter: parent.verticalCenter
            tipBounds: controls
            glyph: controls.model.fullScreen ? "leave-full-screen" : "enter-full-screen"
            name: controls.model.fullScreen ? "Exit full screen" : "Enter full screen"
            onClicked: controls.model.toggleFullScreen()
        }
    }
}
