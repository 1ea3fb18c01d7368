/*
 * Stands in for a desktop: calls on the application, player, window and view classes append a line
 * of text to a journal, keep the new value where a getter needs it, and return. Journal, shared
 * application, input descriptor and termination flag live in one process-wide State, which reset()
 * replaces as a whole. View and window changes come in through a backing: the shared NSView or
 * NSWindow model calls it, and the backing writes the line. The application must be made with
 * sharedApplication() before NSApp() is used, and again after a reset.
 */
#include "platform/recording/Recording.h"

#include "platform/AVPlayer.h"
#include "platform/AVPlayerView.h"
#include "platform/AVRoutePickerView.h"
#include "platform/NSApplication.h"
#include "platform/NSTextField.h"
#include "platform/NSWindow.h"
#include "platform/internal/WindowBacking.h"
#include "platform/internal/StandardInput.h"
#include "platform/internal/ViewBacking.h"

#include <cstdio>
#include <sstream>

namespace {

// Nothing locks this state, so the platform calls and the test that reads the journal belong on
// one thread.
struct State {
    std::vector<std::string> journal;
    std::shared_ptr<NSApplication> application;
    int standardInput = 0;
    bool terminated = false;
};

State& state()
{
    static State instance;
    return instance;
}

void record(const std::string& line)
{
    state().journal.push_back(line);
}

// Origin first, then size. Whole numbers of up to six digits print without a decimal point: a rect
// at 0, 0 of 640 by 360 gives "0 0 640 360", which is what a test has to compare with.
std::string describe(NSRect rect)
{
    std::ostringstream text;
    text << rect.origin.x << ' ' << rect.origin.y << ' ' << rect.size.width << ' ' << rect.size.height;
    return text.str();
}

// One class serves plain views, labels, player views and route pickers: kind_ is the prefix of
// their lines.
class RecordingBacking final : public NSView::Backing {
public:
    explicit RecordingBacking(std::string kind) : kind_(std::move(kind)) {}
    void frameDidChange(NSView& view) override { record(kind_ + ".setFrame " + describe(view.frame())); }
    void didAddSubview(NSView&, NSView& subview) override
    {
        // The cast holds because the views created here get a RecordingBacking; a subview with
        // another kind of backing would make it undefined. A label put into a plain view gives
        // "NSView.addSubview NSTextField".
        record(kind_ + ".addSubview " + static_cast<RecordingBacking&>(subview.backing()).kind_);
    }
    void accessibilityLabelDidChange(NSView& view) override
    {
        record(kind_ + ".setAccessibilityLabel " + view.accessibilityLabel());
    }

private:
    std::string kind_;
};

// A window's content view; made by the window, so its creation is not a call
// of the system's to record.
class ContentView final : public NSView {
public:
    explicit ContentView(NSSize size)
        : NSView(NSMakeRect(0, 0, size.width, size.height), std::make_unique<RecordingBacking>("NSView"))
    {
    }
};

}  // namespace

namespace recording {

// Refers to the live vector: later calls lengthen it and reset() empties it, so copy the lines to
// compare before and after.
const std::vector<std::string>& journal()
{
    return state().journal;
}

void reset(int standardInputFileDescriptor)
{
    // The order matters: the fresh State puts the descriptor back to 0, so the new one is stored
    // after it. The assignment also lets go of the application object, which dies here unless
    // someone else still holds it.
    state() = State{};
    state().standardInput = standardInputFileDescriptor;
}

bool terminated()
{
    return state().terminated;
}

}  // namespace recording

namespace platform::internal {

int standardInputFileDescriptor()
{
    return state().standardInput;
}

int terminationRequestFileDescriptor()
{
    return -1;
}

}  // namespace platform::internal

// NSApplication

struct NSApplication::Implementation {
    // Borrowed, not owned: the delegate has to stay alive for as long as run() or terminate() may
    // call it.
    NSApplicationDelegate* delegate = nullptr;
    NSApplicationActivationPolicy policy = NSApplicationActivationPolicy::NSApplicationActivationPolicyProhibited;
};

NSApplication::NSApplication(std::unique_ptr<Implementation> implementation)
    : implementation_(std::move(implementation))
{
}
NSApplication::~NSApplication() = default;

std::shared_ptr<NSApplication> NSApplication::sharedApplication()
{
    record("NSApplication.sharedApplication");
    if (!state().application) {
        state().application = std::make_shared<NSApplication>(std::make_unique<Implementation>());
    }
    return state().application;
}

// Needs an application made since the last reset, because the pointer is dereferenced without a
// check. Leaves no line in the journal.
NSApplication& NSApp()
{
    return *state().application;
}

void NSApplication::setDelegate(NSApplicationDelegate* delegate)
{
    record("NSApplication.setDelegate");
    implementation_->delegate = delegate;
}

NSApplicationDelegate* NSApplication::delegate() const
{
    return implementation_->delegate;
}

bool NSApplication::setActivationPolicy(NSApplicationActivationPolicy policy)
{
    record("NSApplication.setActivationPolicy " + std::to_string(static_cast<int>(policy)));
    implementation_->policy = policy;
    return true;
}

NSApplicationActivationPolicy NSApplication::activationPolicy() const
{
    return implementation_->policy;
}

// The double's loop delivers the launch and returns at once.
void NSApplication::run()
{
    record("NSApplication.run");
    if (implementation_->delegate != nullptr) {
        // Called from inside run(), so what the delegate does at launch is recorded after the
        // "NSApplication.run" line.
        implementation_->delegate->applicationDidFinishLaunching(NSNotification{"NSApplicationDidFinishLaunchingNotification"});
    }
}

void NSApplication::terminate()
{
    record("NSApplication.terminate");
    if (state().terminated) {
        return;
    }
    // Set before the delegate is told: if it calls terminate() again from
    // applicationWillTerminate, that call is recorded and stops at the check above, so the
    // delegate hears of the end once.
    state().terminated = true;
    if (implementation_->delegate != nullptr) {
        implementation_->delegate->applicationWillTerminate(NSNotification{"NSApplicationWillTerminateNotification"});
    }
}

void NSApplication::activateIgnoringOtherApps(bool flag)
{
    record(std::string("NSApplication.activateIgnoringOtherApps ") + (flag ? "YES" : "NO"));
}

// AVPlayer

struct AVPlayer::Implementation {
    bool allowsExternalPlayback = false;
};

AVPlayer::AVPlayer(std::unique_ptr<Implementation> implementation) : implementation_(std::move(implementation)) {}
AVPlayer::~AVPlayer() = default;

std::shared_ptr<AVPlayer> AVPlayer::initWithURL(const URL& url)
{
    record("AVPlayer.initWithURL " + url.absoluteString());
    return std::make_shared<AVPlayer>(std::make_unique<Implementation>());
}

void AVPlayer::setAllowsExternalPlayback(bool allows)
{
    record(std::string("AVPlayer.setAllowsExternalPlayback ") + (allows ? "YES" : "NO"));
    implementation_->allowsExternalPlayback = allows;
}

bool AVPlayer::allowsExternalPlayback() const
{
    return implementation_->allowsExternalPlayback;
}

void AVPlayer::seekToTime(CMTime time)
{
    // Written as the raw fraction, with no division: 42.5 s in units of 1/600 gives "25500/600".
    record("AVPlayer.seekToTime " + std::to_string(time.value) + "/" + std::to_string(time.timescale));
}

void AVPlayer::play()
{
    record("AVPlayer.play");
}

void AVPlayer::pause()
{
    record("AVPlayer.pause");
}

void AVPlayer::replaceCurrentItemWithPlayerItem(std::nullptr_t)
{
    record("AVPlayer.replaceCurrentItemWithPlayerItem nil");
}

// NSWindow

namespace {

// Reads new values back from the window, so the model has to store a change before it calls
// windowDidChange().
class RecordingWindowBacking final : public NSWindow::Backing {
public:
    void windowDidChange(NSWindow& window, Change change) override
    {
        switch (change) {
        case Change::Title:
            record("NSWindow.setTitle " + window.title());
            break;
        case Change::BackgroundColor:
            record("NSWindow.setBackgroundColor");
            break;
        case Change::Delegate:
            record("NSWindow.setDelegate");
            break;
        case Change::ReleasedWhenClosed:
            record(std::string("NSWindow.setReleasedWhenClosed ") + (window.isReleasedWhenClosed() ? "YES" : "NO"));
            break;
        }
    }
    void center(NSWindow&) override { record("NSWindow.center"); }
    void orderFront(NSWindow&) override
    {
        record("NSWindow.makeKeyAndOrderFront");
        visible_ = true;
    }
    void close(NSWindow& window) override
    {
        record("NSWindow.close");
        // Closing completes within the call. The window is told while visible_ is still true, so
        // isVisible() asked from windowWillClose() answers true and turns false only afterwards.
        window.windowWillClose();
        visible_ = false;
    }
    bool isVisible() const override { return visible_; }
    void release() override {}

private:
    bool visible_ = false;
};

}  // namespace

std::shared_ptr<NSWindow> NSWindow::initWithContentRect(NSRect contentRect, NSWindowStyleMask style,
                                                        NSBackingStoreType backing, bool defer)
{
    // This line is the one place here that uses the origin, backing type and defer flag; the
    // content view takes just the size and sits at 0, 0.
    record("NSWindow.initWithContentRect " + describe(contentRect) + " style " + std::to_string(style) +
           " backing " + std::to_string(static_cast<unsigned>(backing)) + " defer " + (defer ? "YES" : "NO"));
    return std::make_shared<NSWindow>(style, std::make_shared<ContentView>(contentRect.size),
                                      std::make_unique<RecordingWindowBacking>());
}

// Views

std::shared_ptr<NSView> NSView::initWithFrame(NSRect frame)
{
    record("NSView.initWithFrame " + describe(frame));
    return std::shared_ptr<NSView>(new NSView(frame, std::make_unique<RecordingBacking>("NSView")));
}

// A label starts with an empty frame, so it has no size until one is set.
NSTextField::NSTextField(const std::string& text, std::unique_ptr<Backing> backing)
    : NSView(NSRect{}, std::move(backing)), stringValue_(text)
{
}

std::shared_ptr<NSTextField> NSTextField::labelWithString(const std::string& text)
{
    record("NSTextField.labelWithString " + text);
    return std::make_shared<NSTextField>(text, std::make_unique<RecordingBacking>("NSTextField"));
}

void NSTextField::setTextColor(NSColor color)
{
    record("NSTextField.setTextColor");
    textColor_ = color;
}

AVPlayerView::AVPlayerView(NSRect frame, std::unique_ptr<Backing> backing) : NSView(frame, std::move(backing)) {}

std::shared_ptr<AVPlayerView> AVPlayerView::initWithFrame(NSRect frame)
{
    record("AVPlayerView.initWithFrame " + describe(frame));
    return std::make_shared<AVPlayerView>(frame, std::make_unique<RecordingBacking>("AVPlayerView"));
}

void AVPlayerView::setPlayer(std::shared_ptr<AVPlayer> player)
{
    record("AVPlayerView.setPlayer");
    player_ = std::move(player);
}

void AVPlayerView::setControlsStyle(AVPlayerViewControlsStyle style)
{
    record("AVPlayerView.setControlsStyle " + std::to_string(static_cast<int>(style)));
    controlsStyle_ = style;
}

AVRoutePickerView::AVRoutePickerView(NSRect frame, std::unique_ptr<Backing> backing) : NSView(frame, std::move(backing)) {}

std::shared_ptr<AVRoutePickerView> AVRoutePickerView::initWithFrame(NSRect frame)
{
    record("AVRoutePickerView.initWithFrame " + describe(frame));
    return std::make_shared<AVRoutePickerView>(frame, std::make_unique<RecordingBacking>("AVRoutePickerView"));
}

void AVRoutePickerView::setPlayer(std::shared_ptr<AVPlayer> player)
{
    record("AVRoutePickerView.setPlayer");
    // Shares ownership, so a player also given to an AVPlayerView lives until both let go.
    player_ = std::move(player);
}
