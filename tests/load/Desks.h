// Desks started together: each is this test program run again as a child
// playing a role; every desk says "ready" once connected, and all start
// saving at the same moment, when the go file appears.
#pragma once
#include <gtest/gtest.h>

#include <QtCore/QDeadlineTimer>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>
#include <QtCore/QThread>
#include <cstdio>
#include <memory>
#include <vector>

#include "TestSupport.h"

namespace pellavo::test {

// The desk's side, once connected: says "ready" and waits for the go file.
// False when it does not come within a minute.
inline bool readyThenWaitForGo(const QString& go) {
    std::printf("ready\n");
    std::fflush(stdout);
    const QDeadlineTimer waitGo(60000);
    while (!QFileInfo::exists(go)) {
        if (waitGo.hasExpired()) return false;
        QThread::msleep(2);
    }
    return true;
}

// Starts `desks` children of `role`, each with the arguments (where, the go
// file, its number) followed by `extra`; lets them go at once and gives what
// each wrote, once it ended (by itself within endMs; a desk that did not,
// or ended with a code other than 0, fails the test).
inline std::vector<QString> runDesksAtOnce(const char* role, const QString& where, int desks,
                                           const QStringList& extra, int endMs) {
    QTemporaryDir scratch;
    const QString go = scratch.filePath(QStringLiteral("go"));
    std::vector<std::unique_ptr<ChildProcess>> children;
    for (int d = 0; d < desks; ++d)
        children.push_back(std::make_unique<ChildProcess>(QString::fromLatin1(role),
                                                          QStringList{where, go, QString::number(d)} + extra));
    std::vector<QString> outputs;
    for (auto& c : children)
        if (!c->waitForLine("ready", 60000)) {
            ADD_FAILURE() << "a desk did not get ready: " << qPrintable(c->output());
            return outputs;
        }
    QFile(go).open(QIODevice::WriteOnly);
    for (int d = 0; d < desks; ++d) {
        const int code = children[d]->finish(endMs);
        outputs.push_back(children[d]->output());
        EXPECT_EQ(code, 0) << "desk " << d << " did not end by itself: " << qPrintable(outputs.back().right(2000));
    }
    return outputs;
}

}  // namespace pellavo::test
