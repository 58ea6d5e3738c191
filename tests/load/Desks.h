// Desks started together: each is this test program run again as a child
// playing a role; every desk says "ready" once connected, and all start
// saving at the same moment, when each is told "go" on its input.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "TestSupport.h"

namespace pellavo::test {

// The desk's side, once connected: says "ready" and waits for "go" on its
// input, however long the other desks take to get ready. False when its
// input ends first (the test is gone).
inline bool readyThenWaitForGo() {
    std::printf("ready\n");
    std::fflush(stdout);
    char line[64];
    return std::fgets(line, sizeof line, stdin) != nullptr;
}

// Starts `desks` children of `role`, each with the arguments (where, its
// number) followed by `extra`; lets them go at once and gives what
// each wrote, once it ended (by itself within endMs; a desk that did not,
// or ended with a code other than 0, fails the test).
inline std::vector<QString> runDesksAtOnce(const char* role, const QString& where, int desks,
                                           const QStringList& extra, int endMs) {
    std::vector<std::unique_ptr<ChildProcess>> children;
    for (int d = 0; d < desks; ++d)
        children.push_back(std::make_unique<ChildProcess>(QString::fromLatin1(role),
                                                          QStringList{where, QString::number(d)} + extra));
    std::vector<QString> outputs;
    for (auto& c : children)
        if (!c->waitForLine("ready")) {
            ADD_FAILURE() << "a desk did not get ready: " << qPrintable(c->output());
            return outputs;
        }
    for (auto& c : children)
        if (!c->send("go")) {
            ADD_FAILURE() << "a desk could not be told to go: " << qPrintable(c->output());
            return outputs;
        }
    for (int d = 0; d < desks; ++d) {
        const int code = children[d]->finish(endMs);
        outputs.push_back(children[d]->output());
        EXPECT_EQ(code, 0) << "desk " << d << " did not end by itself: " << qPrintable(outputs.back().right(2000));
    }
    return outputs;
}

}  // namespace pellavo::test
