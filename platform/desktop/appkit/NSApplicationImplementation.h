#pragma once

#include "platform/desktop/routing/RetiredSessions.h"
#include "platform/NSApplication.h"

#include <QGuiApplication>
#include <QSocketNotifier>

#include <memory>

// What the application object is on the desktop, for the players it serves.
struct NSApplication::Implementation {
    std::unique_ptr<QGuiApplication> qt;
    std::unique_ptr<QSocketNotifier> signalNotifier;
    NSApplicationDelegate* delegate = nullptr;
    NSApplicationActivationPolicy policy = NSApplicationActivationPolicy::NSApplicationActivationPolicyRegular;
    bool terminating = false;
    // Every player's sessions told to stop, until their receivers have heard
    // it: the program waits for them briefly before it ends.
    desktop::RetiredSessions retiredSessions;
};
