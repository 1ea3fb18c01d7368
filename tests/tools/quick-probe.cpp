// A small Qt Quick window that reports on standard output what reaches it:
// keys, pointer presses and text. The end-to-end rig's own tests drive it to
// show that key presses, pointer clicks and the accessibility tree work on a
// display before the player is blamed for anything.
//
// Lines written: "ready", "key <code> <text> <modifiers>", "press <button>
// <x> <y>", "text <field contents>", "action <item> <action>", "focus field",
// "size <width> <height>", "visibility <QWindow::Visibility>".

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QTextStream>
#include <QUrl>

#include <cstdio>

namespace {

class Reporter : public QObject {
    Q_OBJECT
public:
    Q_INVOKABLE void report(const QString& line)
    {
        std::fputs(line.toUtf8().constData(), stdout);
        std::fputc('\n', stdout);
        std::fflush(stdout);
    }
};

constexpr const char* kScene = R"QML(
import QtQuick
import QtQuick.Window

Window {
    id: window
    width: 400
    height: 300
    visible: true
    title: "Rig probe"
    color: "#204060"

    onActiveFocusItemChanged: if (activeFocusItem === field) reporter.report("focus field")
    onWidthChanged: reporter.report("size " + width + " " + height)
    onHeightChanged: reporter.report("size " + width + " " + height)
    onVisibilityChanged: reporter.report("visibility " + visibility)
    Component.onCompleted: reporter.report("ready")

    // Keys from anywhere in the window, and the text field that keeps focus.
    TextInput {
        id: field
        objectName: "field"
        x: 20; y: 20; width: 360; height: 40
        focus: true
        color: "white"
        font.pixelSize: 20
        Accessible.role: Accessible.EditableText
        Accessible.name: "Probe field"
        Keys.onPressed: (event) => {
            reporter.report("key " + event.key + " " + JSON.stringify(event.text) + " " + event.modifiers)
        }
        onTextChanged: reporter.report("text " + text)
    }

    // A button: its colour marks it on screen, its press action and clicks are reported.
    Rectangle {
        id: button
        x: 20; y: 100; width: 160; height: 80
        color: "#e0a000"
        Accessible.role: Accessible.Button
        Accessible.name: "Probe button"
        Accessible.description: "Reports what presses it"
        Accessible.onPressAction: reporter.report("action button press")
        MouseArea {
            anchors.fill: parent
            acceptedButtons: Qt.LeftButton | Qt.RightButton | Qt.MiddleButton
            onPressed: (mouse) => {
                var point = mapToItem(null, mouse.x, mouse.y)
                reporter.report("press " + mouse.button + " " + Math.round(point.x) + " " + Math.round(point.y))
            }
        }
    }

    // A level with a value, as a slider exposes it.
    Rectangle {
        x: 220; y: 100; width: 160; height: 80
        color: "#40a040"
        property real value: 3
        property real minimumValue: 0
        property real maximumValue: 10
        property real stepSize: 0.5
        Accessible.role: Accessible.Slider
        Accessible.name: "Probe level"
    }
}
)QML";

}  // namespace

int main(int argc, char** argv)
{
    QGuiApplication application(argc, argv);
    Reporter reporter;
    QQmlApplicationEngine engine;
    engine.rootContext()->setContextProperty(QStringLiteral("reporter"), &reporter);
    engine.loadData(kScene, QUrl(QStringLiteral("qrc:/probe.qml")));
    if (engine.rootObjects().isEmpty())
        return 1;
    return application.exec();
}

#include "quick-probe.moc"
