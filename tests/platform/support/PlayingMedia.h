#pragma once

// The fixtures for cases with media that really plays, over HTTPS on
// loopback. One suite's cases live in the room of what each checks (the
// player view's controls, the video's place, the engine's commands), so the
// fixture is one class for all their files: Google Test refuses a suite whose
// cases were built on different classes.

#include "tests/platform/support/LocalMedia.h"
#include "tests/platform/support/PlatformFixture.h"

#include "platform/desktop/controls/PlayerViewModel.h"
#include "platform/desktop/render/VideoItem.h"

#include <QByteArray>
#include <QQuickItem>
#include <QQuickWindow>

#include <gtest/gtest.h>

#include <memory>

// The player view with media that really plays.
class PlayingViewTest : public testing::Test {
protected:
    static void SetUpTestSuite() { media = new LocalMedia; }
    static void TearDownTestSuite()
    {
        delete media;
        media = nullptr;
    }
    void SetUp() override
    {
        ASSERT_FALSE(media->address().isEmpty()) << media->problem().toStdString();
        const QByteArray address = media->address().toUtf8();
        opened = std::make_unique<OpenedWindow>(2, address.constData());
    }

    QQuickWindow* window() const { return opened->topLevel(); }
    desktop::PlayerViewModel* model() const
    {
        return window()->contentItem()->findChild<desktop::PlayerViewModel*>();
    }
    QQuickItem* controls() const { return opened->find("controls"); }
    desktop::VideoItem* video() const { return opened->find<desktop::VideoItem>("video"); }
    QQuickItem* control(const char* name) const { return opened->find(name); }
    bool controlsShown() const { return controls() != nullptr && controls()->isVisible(); }

    inline static LocalMedia* media = nullptr;
    std::unique_ptr<OpenedWindow> opened;
};

// Media that really plays; each case opens what it needs.
class PlayingMediaTest : public testing::Test {
protected:
    static void SetUpTestSuite() { media = new LocalMedia; }
    static void TearDownTestSuite()
    {
        delete media;
        media = nullptr;
    }
    void SetUp() override { ASSERT_FALSE(media->address().isEmpty()) << media->problem().toStdString(); }

    inline static LocalMedia* media = nullptr;
};
