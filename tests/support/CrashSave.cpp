#include "CrashSave.h"

#include <QtCore/QVariant>
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <unistd.h>

#include "core/db/CrashSeam.h"

namespace pellavo::test {

namespace {

int g_target = -1;
int g_writes = 0;

void killNow() {
    std::fprintf(stderr, "%s\n", kKilledLine);
    std::fflush(stderr);
    ::raise(SIGKILL);
    ::_exit(99);  // not reached
}

void killingHook(db::seam::Point point, db::Engine) {
    if (point == db::seam::Point::Write) {
        if (++g_writes == g_target) killNow();
    } else if (g_target == 0) {
        killNow();
    }
}

void countingHook(db::seam::Point point, db::Engine) {
    if (point == db::seam::Point::Write) ++g_writes;
}

}  // namespace

void killAtSeam(int n) {
    g_target = n;
    g_writes = 0;
    db::seam::install(&killingHook);
}

int countSeamWrites(const std::function<void()>& body) {
    g_writes = 0;
    db::seam::install(&countingHook);
    try {
        body();
    } catch (...) {
        db::seam::install(nullptr);
        throw;
    }
    db::seam::install(nullptr);
    return g_writes;
}

QList<int> seamPoints(int writes) {
    QList<int> points;
    for (int n : {1, (writes + 1) / 2, writes})
        if (n >= 1 && n <= writes && !points.contains(n)) points.append(n);
    points.append(0);
    return points;
}

Snapshot snapshot(db::Connection& conn, const QStringList& tables) {
    Snapshot s;
    for (const QString& table : tables) {
        QStringList rows;
        auto rs = conn.open(QStringLiteral("select * from ") + table);
        const int n = rs->fieldCount();
        for (; !rs->eof(); rs->moveNext()) {
            QStringList cells;
            for (int i = 0; i < n; ++i) {
                const QVariant v = rs->value(i);
                cells.append(v.isNull() ? QStringLiteral("<null>") : v.toString());
            }
            rows.append(cells.join(u'|'));
        }
        rows.sort();
        s[table] = rows;
    }
    return s;
}

QString integrity(db::Connection& conn, const QStringList& tables) {
    if (conn.engine() == db::Engine::Sqlite) {
        QStringList lines;
        for (auto rs = conn.open(QStringLiteral("PRAGMA integrity_check")); !rs->eof(); rs->moveNext())
            lines.append(rs->value(0).toString());
        return lines.join(u'\n');
    }
    QStringList bad;
    for (const QString& table : tables)
        for (auto rs = conn.open(QStringLiteral("CHECK TABLE ") + table); !rs->eof(); rs->moveNext())
            if (rs->value(2).toString() != QLatin1String("status") ||
                rs->value(3).toString().compare(QLatin1String("OK"), Qt::CaseInsensitive) != 0)
                if (rs->value(2).toString() != QLatin1String("note"))
                    bad.append(table + QStringLiteral(": ") + rs->value(3).toString());
    return bad.isEmpty() ? QStringLiteral("ok") : bad.join(u'\n');
}

}  // namespace pellavo::test
