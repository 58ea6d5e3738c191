// Results that cost the program much memory as held, for the report screens'
// tests on both engines (SQLite file and MariaDB), and what a process of
// their own that shows one tells: "name=value" lines, "mensaje=" once per
// message box.
#pragma once
#include <QtCore/QHash>
#include <QtCore/QStringList>
#include <algorithm>
#include <memory>

#include "core/db/Connection.h"
#include "core/db/ReadOnly.h"

namespace pellavo::test {

// A result: its SQL on each engine, the rows it gives and what one of them
// costs as held.
struct ResultShape {
    const char* name;
    QString sqlite;
    QString mysql;
    qint64 rows;
    qint64 rowCost;

    const QString& sql(db::Engine engine) const { return engine == db::Engine::Sqlite ? sqlite : mysql; }
    // The rows a budget keeps (all of them, or a cut).
    qint64 rowsWithin(qint64 budget) const { return std::min(rows, budget / rowCost); }
};

namespace shapes {

inline QString columns(int n, const char* value) {
    QStringList c;
    for (int i = 1; i <= n; ++i) c << QStringLiteral("%1 AS c%2").arg(QLatin1String(value)).arg(i);
    return c.join(QStringLiteral(", "));
}

inline const QString kEndless = QStringLiteral("WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM r) ");

// `n` columns of empty texts, endless on SQLite, a million rows on MariaDB.
inline ResultShape emptyColumns(const char* name, int n) {
    return {name, kEndless + QStringLiteral("SELECT ") + columns(n, "''") + QStringLiteral(" FROM r"),
            QStringLiteral("SELECT ") + columns(n, "''") + QStringLiteral(" FROM seq_1_to_1000000"), 1'000'000,
            db::heldRowBytes(n)};
}

// Four rows of a row number and a text of 60 MB. (A MariaDB server gives
// them only with a packet larger than its default: LargerServerPacket.)
inline ResultShape sixtyMegabyteTexts() {
    return {"cuatro textos de 60 MB",
            kEndless + QStringLiteral("SELECT n AS fila, printf('%.*c', 60000000, 'a') AS texto FROM r LIMIT 4"),
            QStringLiteral("SELECT seq AS fila, repeat('a', 60000000) AS texto FROM seq_1_to_4"), 4,
            db::heldRowBytes(2) + db::heldTextBytes(60'000'000)};
}

// A million rows of a number, a totalled number and a short text ("Maiz 0"
// to "Maiz 49").
inline ResultShape threeNarrowColumns() {
    return {"tres columnas angostas",
            kEndless + QStringLiteral("SELECT n AS id, n * 1.5 AS [kilos'], 'Maiz ' || (n % 50) AS alimento FROM r "
                                      "LIMIT 1000000"),
            QStringLiteral("SELECT seq AS id, seq * 1.5 AS [kilos'], concat('Maiz ', seq % 50) AS alimento FROM "
                           "seq_1_to_1000000"),
            1'000'000, db::heldRowBytes(3) + db::heldTextBytes(7)};
}

}  // namespace shapes

// What a measuring child wrote.
struct ChildFigures {
    QHash<QString, QString> values;
    QStringList messages;

    explicit ChildFigures(const QString& output) {
        for (const QString& line : output.split(u'\n')) {
            const qsizetype eq = line.indexOf(u'=');
            if (eq <= 0) continue;
            if (line.startsWith(QLatin1String("mensaje="))) messages << line.mid(eq + 1);
            else values.insert(line.left(eq), line.mid(eq + 1));
        }
    }
    QString text(const char* name) const { return values.value(QLatin1String(name)); }
    qint64 number(const char* name) const { return text(name).toLongLong(); }
};

// While it lives, the private MariaDB server sends values of up to 128 MB
// (its default packet, 16 MB, gives Null for a longer one); the server's
// own value comes back after. Nothing on SQLite (no connection given).
class LargerServerPacket {
public:
    explicit LargerServerPacket(std::shared_ptr<db::Connection> admin) : m_admin(std::move(admin)) {
        if (!m_admin) return;
        m_was = m_admin->scalar(QStringLiteral("SELECT @@global.max_allowed_packet")).toLongLong();
        m_admin->execute(QStringLiteral("SET GLOBAL max_allowed_packet = 134217728"));
    }
    ~LargerServerPacket() {
        if (!m_admin) return;
        try {
            m_admin->execute(QStringLiteral("SET GLOBAL max_allowed_packet = %1").arg(m_was));
        } catch (...) {
        }
    }
    LargerServerPacket(const LargerServerPacket&) = delete;
    LargerServerPacket& operator=(const LargerServerPacket&) = delete;

private:
    std::shared_ptr<db::Connection> m_admin;
    qint64 m_was = 0;
};

}  // namespace pellavo::test
