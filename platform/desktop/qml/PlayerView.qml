import QtQuick
import Tormalune

// The player view: the video (drawn beneath this scene by libmpv), the
// floating controls over it, and what stands in for the video when there is
// none to show: the loading indicator, the failure glyph with its reason, and
// the picture of the video playing on another display.
Item {
    id: root
    required property var model
    property alias video: video
    property alias controls: controls
    property string accessibleName: "Video"
    clip: true

    // Keys that reach the view from the video or, unhandled, from a control.
    Keys.onPressed: (event) => {
        switch (event.key) {
        case Qt.Key_Space:
        case Qt.Key_Return:
        case Qt.Key_Enter:
            model.togglePlayPause()
            break
        case Qt.Key_Left:
            model.seekBy(-5)
            break
        case Qt.Key_Right:
            model.seekBy(5)
            break
        case Qt.Key_F:
            model.toggleFullScreen()
            break
        case Qt.Key_M:
            model.toggleMute()
            break
        case Qt.Key_Up:
            model.setVolume(model.volume + 5)
            break
        case Qt.Key_Down:
            model.setVolume(model.volume - 5)
            break
        case Qt.Key_Escape:
            if (!model.fullScreen)
                return
            model.leaveFullScreen()
            break
        default:
            return
        }
        event.accepted = true
        model.noteActivity()
    }

    VideoItem {
        id: video
        objectName: "video"
        anchors.fill: parent
        focus: true
        showsVideo: !root.model.failed && !root.model.remote
        showsStill: root.model.remote
        accessibleName: root.accessibleName
        accessibleDescription: root.model.videoDescription
        busy: root.model.waiting
        // Marks the item for the accessibility tree; its interface is ours.
        Accessible.role: Accessible.Animation
        onActivated: root.model.togglePlayPause()
    }

    Connections {
        target: root.model
        function onCaptureStillRequested() { video.captureStill() }
    }

    // Failure: a plain glyph and one line saying why.
    Rectangle {
        anchors.fill: parent
        color: "black"
        visible: root.model.failed
        Image {
            id: failureGlyph
            anchors.centerIn: parent
            width: Math.min(96, parent.width / 3, parent.height / 3)
            height: width
            source: "image://glyph/failure/969696"
            sourceSize: Qt.size(96 * Screen.devicePixelRatio, 96 * Screen.devicePixelRatio)
        }
        Text {
            anchors.top: failureGlyph.bottom
            anchors.topMargin: 14
            anchors.horizontalCenter: parent.horizontalCenter
            width: parent.width - 40
            horizontalAlignment: Text.AlignHCenter
            elide: Text.ElideRight
            color: "#c8c8c8"
            font.pixelSize: 15
            text: root.model.failureText
            Accessible.ignored: true
        }
    }

    // Elsewhere: the last frame, dimmed, under the AirPlay glyph.
    Rectangle {
        anchors.fill: parent
        color: video.hasStill ? "#aa000000" : "black"
        visible: root.model.remote
        Image {
            id: elsewhereGlyph
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.verticalCenter: parent.verticalCenter
            anchors.verticalCenterOffset: -height * 0.3
            width: Math.min(88, parent.width / 4, parent.height / 4)
            height: width
            source: "image://glyph/airplay/e6e6e6"
            sourceSize: Qt.size(88 * Screen.devicePixelRatio, 88 * Screen.devicePixelRatio)
        }
        Text {
            anchors.top: elsewhereGlyph.bottom
            anchors.topMargin: 12
            anchors.horizontalCenter: parent.horizontalCenter
            color: "#e6e6e6"
            font.pixelSize: 17
            text: root.model.waitingText !== "" ? root.model.waitingText : "Playing on " + root.model.remoteName
            Accessible.ignored: true
        }
    }

    // Loading: discreet, over the video, taking no room of its own. It turns
    // in twelve steps, ten a second, timed by the model: each step costs the
    // window a whole frame, the video drawn again beneath it, which a smooth
    // spin would ask for at the display's rate.
    Item {
        id: busy
        objectName: "busy"
        property bool running: root.model.waiting && !root.model.remote
        readonly property int step: root.model.busyStep
        anchors.centerIn: parent
        width: 48
        height: 48
        visible: running
        Accessible.ignored: true

        Repeater {
            model: 12
            Rectangle {
                required property int index
                x: (busy.width - width) / 2
                width: 5
                height: 13
                radius: 2.5
                color: "#00d1e0"
                // The spoke just reached is the brightest; the ones behind it fade.
                readonly property int age: (busy.step - index + 12) % 12
                opacity: 1 - 0.85 * age / 11
                transform: Rotation {
                    origin.x: 2.5
                    origin.y: busy.height / 2
                    angle: index * 30
                }
            }
        }
    }
    Text {
        anchors.top: busy.bottom
        anchors.topMargin: 10
        anchors.horizontalCenter: parent.horizontalCenter
        visible: busy.visible && text !== ""
        color: "#e6e6e6"
        style: Text.Outline
        styleColor: "#a0000000"
        font.pixelSize: 15
        text: root.model.waitingText
        Accessible.ignored: true
    }

    MouseArea {
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: root.model.controlsShown ? Qt.ArrowCursor : Qt.BlankCursor
        onPositionChanged: root.model.noteActivity()
        onEntered: root.model.noteActivity()
        onPressed: {
            video.forceActiveFocus(Qt.MouseFocusReason)
            root.model.noteActivity()
        }
        onDoubleClicked: root.model.toggleFullScreen()
    }

    PlaybackControls {
        id: controls
        objectName: "controls"
        model: root.model
        visible: root.model.controlsShown
        width: Math.max(0, Math.min(root.width - 28, 640))
        height: 44
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 14
    }

    // What became of routing, a failure, a long wait: shown for a while and
    // read out by screen readers as it appears.
    Rectangle {
        id: notice
        objectName: "notice"
        property string message: ""
        anchors.top: parent.top
        anchors.topMargin: 12
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(noticeText.implicitWidth + 28, root.width - 28)
        height: noticeText.implicitHeight + 14
        radius: 8
        color: "#eb1e2024"
        visible: false
        Accessible.role: Accessible.AlertMessage
        Accessible.name: message
        Text {
            id: noticeText
            anchors.centerIn: parent
            width: Math.min(implicitWidth, root.width - 56)
            elide: Text.ElideRight
            color: "#f0f0f0"
            font.pixelSize: 14
            text: notice.message
            Accessible.ignored: true
        }
    }
    // Shown again for each announcement, even the same words, so that screen
    // readers hear it again; hidden when the model says its time is up.
    Connections {
        target: root.model
        function onAnnouncementChanged() {
            notice.visible = false
            notice.message = root.model.announcement
            notice.visible = root.model.announcementShown
        }
    }
}
