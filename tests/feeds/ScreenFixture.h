// A main window on a fresh company database with the feed screens
// registered; screens are opened through their ribbon keys.
#pragma once
#include <QtCore/QTimer>
#include <QtWidgets/QApplication>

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
        // No box may be up while a transaction holds the company database:
        // every other desk would wait on it.
        messages->setOnMsgBox([](const ui::ScriptedMessages::Call& c) {
            const auto& conn = G().Conexion_Principal;
            if (conn && conn->transactionLevel() != 0)
                ADD_FAILURE() << "message box shown inside a transaction: " << c.text.toStdString();
        });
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
        openModal<Screen>(keyed(key), drive);
    }

    // The same for any ribbon command (a control id, a key).
    template <class Screen>
    void openModal(const shell::Command& command, const std::function<void(Screen&)>& drive) {
        bool driven = false;
        // Drives the screen once it is up as the modal one: loading screens
        // let pending events run while they load, so a fixed delay may fire
        // before the screen is shown on a busy machine.
        QTimer poll;
        poll.setInterval(5);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* s = qobject_cast<Screen*>(QApplication::activeModalWidget());
            if (!s || !s->isVisible()) return;
            poll.stop();
            driven = true;
            struct Closer {
                Screen* s;
                ~Closer() { s->close(); }
            } closer{s};
            drive(*s);
        });
        poll.start();
        window().Execute(command);
        poll.stop();
        EXPECT_TRUE(driven);
    }
};

}  // namespace pellavo::test
