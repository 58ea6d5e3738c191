#include <gtest/gtest.h>

#include "FeedsDb.h"
#include "feeds/Prices.h"

using namespace pellavo;
using namespace pellavo::feeds;

namespace {

QDateTime dia(int d, int m = 3, QTime t = QTime(0, 0)) { return QDateTime(QDate(2024, m, d), t); }

class Prices : public test::FeedsDbTest {
protected:
    void price(qint64 id, const QDateTime& fecha, double precio, bool vigente) {
        conn().execute("insert into precio_x_alimento (id_ali, fecha, id_med, precio, vigente) values (?, ?, 3, ?, ?)",
                       {id, fecha.time() == QTime(0, 0) ? QVariant(fecha.date()) : QVariant(fecha), precio,
                        vigente ? -1 : 0});
    }
    // The item's rows as "dd/MM HH:mm unit price current", in date order.
    QStringList rows(qint64 id) {
        QStringList out;
        auto rs = conn().open("select fecha, id_med, precio, vigente from precio_x_alimento where id_ali = ? "
                              "order by fecha",
                              {id}, db::LockType::ReadOnly);
        for (; !rs->eof(); rs->moveNext()) {
            const QVariant f = rs->value(0);
            const QDateTime t = f.typeId() == QMetaType::QDate ? QDateTime(f.toDate(), QTime(0, 0)) : f.toDateTime();
            out << t.toString("dd/MM HH:mm") + QStringLiteral(" %1 %2 %3")
                                                     .arg(rs->value(1).toInt())
                                                     .arg(rs->value(2).toDouble())
                                                     .arg(rs->value(3).toInt() != 0 ? "vigente" : "-");
        }
        return out;
    }
};

}  // namespace

TEST_P(Prices, FeedPriceRecordingCases) {
    feed(2, "Maiz", 0.88);

    // No rows: one current row, unit 3.
    Grabar_Precio_Alimento(conn(), 2, 10.5, dia(1));
    EXPECT_EQ(rows(2), (QStringList{"01/03 00:00 3 10.5 vigente"}));
    EXPECT_EQ(precioVigente(conn(), 2), 10.5);

    // The same day and the same price to three decimals: nothing written.
    conn().execute("delete from precio_x_alimento");
    price(2, dia(1), 12.3459, true);
    Grabar_Precio_Alimento(conn(), 2, 12.3456, dia(1));
    EXPECT_EQ(rows(2), (QStringList{"01/03 00:00 3 12.3459 vigente"}));

    // The same price on a later day: a new current row.
    Grabar_Precio_Alimento(conn(), 2, 12.3459, dia(2));
    EXPECT_EQ(rows(2), (QStringList{"01/03 00:00 3 12.3459 -", "02/03 00:00 3 12.3459 vigente"}));

    // 1 March current and stored first, 10 March not current; recorded at
    // 10 March: 1 March stays unmarked, 10 March is replaced and current.
    conn().execute("delete from precio_x_alimento");
    price(2, dia(1), 10, true);
    price(2, dia(10), 11, false);
    Grabar_Precio_Alimento(conn(), 2, 12, dia(10));
    EXPECT_EQ(rows(2), (QStringList{"01/03 00:00 3 10 -", "10/03 00:00 3 12 vigente"}));

    // Only the exact date and time goes; other times of that day stay.
    Grabar_Precio_Alimento(conn(), 2, 13, dia(10, 3, QTime(8, 30)));
    EXPECT_EQ(rows(2), (QStringList{"01/03 00:00 3 10 -", "10/03 00:00 3 12 -", "10/03 08:30 3 13 vigente"}));
    Grabar_Precio_Alimento(conn(), 2, 14, dia(10, 3, QTime(8, 30)));
    EXPECT_EQ(rows(2), (QStringList{"01/03 00:00 3 10 -", "10/03 00:00 3 12 -", "10/03 08:30 3 14 vigente"}));

    // Other items are left alone.
    price(3, dia(1), 99, true);
    Grabar_Precio_Alimento(conn(), 2, 15, dia(11));
    EXPECT_EQ(rows(3), (QStringList{"01/03 00:00 3 99 vigente"}));
}

// The no-change test looks at the current row, not at the first row stored:
// a first row with that day and price no longer hides a new price.
TEST_P(Prices, NoChangeTestComparesWithTheCurrentRow) {
    feed(2, "Maiz", 0.88);
    price(2, dia(1), 10, false);
    price(2, dia(5), 20, true);
    Grabar_Precio_Alimento(conn(), 2, 10, dia(1));
    EXPECT_EQ(rows(2), (QStringList{"01/03 00:00 3 10 vigente", "05/03 00:00 3 20 -"}));
    EXPECT_EQ(precioVigente(conn(), 2), 10);

    // And a recording equal to the current row writes nothing.
    Grabar_Precio_Alimento(conn(), 2, 10.0004, dia(1, 3, QTime(17, 0)));
    EXPECT_EQ(rows(2), (QStringList{"01/03 00:00 3 10 vigente", "05/03 00:00 3 20 -"}));
}

TEST_P(Prices, MilkPriceKeepsOneRowPerDay) {
    EXPECT_FALSE(precioLecheVigente(conn()).has_value());
    Grabar_Precio_Leche(conn(), 0.31, QDate(2024, 3, 1));
    Grabar_Precio_Leche(conn(), 0.35, QDate(2024, 3, 10));
    Grabar_Precio_Leche(conn(), 0.33, QDate(2024, 3, 1));
    Grabar_Precio_Leche(0.36, QDate(2024, 3, 10));  // the same price again, on the main connection
    Grabar_Precio_Leche(0.36, QDate(2024, 3, 10));
    EXPECT_EQ(scalar("select count(*) from Precio_Leche").toInt(), 2);
    EXPECT_EQ(scalar("select precio from Precio_Leche where fecha = ?", {QDate(2024, 3, 1)}).toDouble(), 0.33);
    const auto vigente = precioLecheVigente(conn());
    ASSERT_TRUE(vigente.has_value());
    EXPECT_EQ(vigente->fecha, QDate(2024, 3, 10));
    EXPECT_EQ(vigente->precio, 0.36);
}

PELLAVO_BOTH_ENGINES(Prices);
