#include "WindowWidget.h"

#include "Conversions.h"
#include "WidgetBacking.h"
#include "platform/NSWindow.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QResizeEvent>
#include <QScreen>

WindowWidget::WindowWidget() = default;

void WindowWidget::closeEvent(QCloseEvent* event)
{
    event->accept();
    if (onClose) {
        onClose();
    }
}

void WindowWidget::resizeEvent(QResizeEvent* event)
{
    if (onResize) {
        onResize(event->size());
    }
}

struct NSWindow::Implementation {
    QPointer<WindowWidget> widget;
    std::string title;
    NSColor backgroundColor;
    // Not owned: it must stay alive until the window is gone or setDelegate replaces it.
    NSWindowDelegate* delegate = nullptr;
    bool releasedWhenClosed = true;
    NSWindowStyleMask styleMask = 0;
    std::shared_ptr<NSView> contentView;
};

namespace {

class ContentView final : public NSView {
public:
    ContentView(NSSize size, QWidget* window)
        : NSView(NSMakeRect(0, 0, size.width, size.height), std::make_unique<ContentViewBacking>(window))
    {
    }
};

}  // namespace

NSWindow::NSWindow(std::unique_ptr<Implementation> implementation) : implementation_(std::move(implementation)) {}

NSWindow::~NSWindow()
{
    implementation_->contentView.reset();
    delete implementation_->widget.data();
}

std::shared_ptr<NSWindow> NSWindow::initWithContentRect(NSRect contentRect, NSWindowStyleMask style, NSBackingStoreType,
                                                        bool defer)
{
    auto implementation = std::make_unique<Implementation>();
    auto* widget = new WindowWidget;
    widget->setWindowFlags(conversions::qtWindowFlags(style));
    widget->resize(conversions::qtGeometry(contentRect, contentRect.size.height).size());
    if ((style & NSWindowStyleMaskResizable) == 0) {
        widget->setFixedSize(widget->size());
    }
    widget->setAutoFillBackground(true);
    implementation->widget = widget;
    implementation->styleMask = style;
    implementation->contentView = std::make_shared<ContentView>(contentRect.size, widget);

    auto window = std::make_shared<NSWindow>(std::move(implementation));
    Implementation* state = &window->implementation();
    widget->onResize = [state](QSize size) {
        if (state->contentView) {
            state->contentView->setFrame(NSMakeRect(0, 0, size.width(), size.height()));
        }
    };
    widget->onClose = [state] {
        if (state->delegate != nullptr) {
            state->delegate->windowWillClose(NSNotification{"NSWindowWillCloseNotification"});
        }
        if (state->releasedWhenClosed && state->widget != nullptr) {
            state->widget->deleteLater();
        }
    };
    if (!defer) {
        // The window system's window exists from now on, as asked.
        widget->winId();
    }
    return window;
}

void NSWindow::setTitle(const std::string& title)
{
    implementation_->title = title;
    if (implementation_->widget != nullptr) {
        implementation_->widget->setWindowTitle(conversions::qtString(title));
    }
}

const std::string& NSWindow::title() const
{
    return implementation_->title;
}

void NSWindow::setBackgroundColor(NSColor color)
{
    implementation_->backgroundColor = color;
    if (implementation_->widget != nullptr) {
        QPalette palette = implementation_->widget->palette();
        palette.setColor(QPalette::Window, conversions::qtColor(color));
        implementation_->widget->setPalette(palette);
    }
}

NSColor NSWindow::backgroundColor() const
{
    return implementation_->backgroundColor;
}

void NSWindow::setDelegate(NSWindowDelegate* delegate)
{
    implementation_->delegate = delegate;
}

NSWindowDelegate* NSWindow::delegate() const
{
    return implementation_->delegate;
}

void NSWindow::setReleasedWhenClosed(bool flag)
{
    // Read at the moment of closing, so it may change until then. With false the Qt window
    // survives the close and makeKeyAndOrderFront can show it again.
    implementation_->releasedWhenClosed = flag;
}

bool NSWindow::isReleasedWhenClosed() const
{
    return implementation_->releasedWhenClosed;
}

NSWindowStyleMask NSWindow::styleMask() const
{
    return implementation_->styleMask;
}

std::shared_ptr<NSView> NSWindow::contentView() const
{
    return implementation_->contentView;
}

void NSWindow::center()
{
    QWidget* widget = implementation_->widget;
    if (widget == nullptr) {
        return;
    }
    QScreen* screen = widget->screen() != nullptr ? widget->screen() : QGuiApplication::primaryScreen();
    if (screen == nullptr) {
        return;
    }
    const QRect available = screen->availableGeometry();
    const QSize size = widget->frameGeometry().size();
    widget->move(available.x() + (available.width() - size.width()) / 2,
                 available.y() + (available.height() - size.height()) / 2);
}

void NSWindow::makeKeyAndOrderFront()
{
    QWidget* widget = implementation_->widget;
    if (widget == nullptr) {
        return;
    }
    widget->show();
    widget->raise();
    widget->activateWindow();
}

void NSWindow::close()
{
    if (implementation_->widget != nullptr) {
        implementation_->widget->close();
    }
}

bool NSWindow::isVisible() const
{
    return implementation_->widget != nullptr && implementation_->widget->isVisible();
}
