// A main window on a fresh company database with the feed screens
// registered; screens are opened through their ribbon keys.
#pragma once
#include <QtCore/QTimer>

#include <functional>

#include "shell/FeedScreens.h"
#include "shell/MainWindowSupport.h"

namespace pellavo::test {

class FeedScreenTest : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        shell::registerFeedScreens();
        load();
    }

    static shell::Command keyed(const QString& key) {
        shell::Command c;
        c.id = 901;
        c.key = key;
        c.caption = key;
        return c;
    }

    // Opens a modeless screen by its key and gives it back.
    template <class Screen>
    Screen* openModeless(const QString& key) {
        window().Execute(keyed(key));
        return qobject_cast<Screen*>(window().lastScreen());
    }

    // Opens a modal screen by its key and runs drive on it while it is up;
    // the screen is closed afterwards.
    template <class Screen>
    void openModal(const QString& key, const std::function<void(Screen&)>& drive) {
        bool driven = false;
        // Not at once: loading screens let pending events run while they load.
        QTimer::singleShot(50, [&] {
            auto* s = qobject_cast<Screen*>(window().lastScreen());
            ASSERT_NE(s, nullptr);
            driven = true;
            struct Closer {
                Screen* s;
                ~Closer() { s->close(); }
            } closer{s};
            drive(*s);
        });
        window().Execute(keyed(key));
        EXPECT_TRUE(driven);
    }
};

}  // namespace pellavo::test
