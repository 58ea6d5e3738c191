#include <gtest/gtest.h>

#include "MilkDb.h"
#include "core/schema/Upgrade.h"
#include "core/vb/VbError.h"
#include "milk/MilkList.h"

using namespace pellavo;
using namespace pellavo::milk;
using db::Engine;

namespace {

class MilkRecords : public test::MilkDbTest {
protected:
    void SetUp() override {
        MilkDbTest::SetUp();
        activity(1, "Tambo");
        herd("7", "Vacas 1", true, 1);
        herd("8", "Vacas 2", true, 1);
        herd("9", "Secas", false, 1);
    }
    Milking entry(const QString& turno) {
        Milking m;
        m.date = QDate(2024, 3, 1);
        m.shift = turno;
        m.lines = {{"7", "Vacas 1", 1, "50", "1.000"}, {"8", "Vacas 2", 1, "", ""}, {"9", "Secas", 1, "0", "0"}};
        m.totalHeads = "50";
        m.totalLitres = "1.000";
        return m;
    }
    QString proceso(qint64 id) {
        return scalar("select Proceso from Produccion_Lactea where Id = ?", {id}).toString();
    }
    int actualizado(qint64 id) { return scalar("select Actualizado from Produccion_Lactea where Id = ?", {id}).toInt(); }
};

}  // namespace

// A new milking is queued "AGREGAR" with its lines (both cells empty: not
// stored; "0" and "0": stored) and the footer totals read in the locale. A
// shift with an apostrophe goes in bound; the same date and shift twice are
// two milkings.
TEST_P(MilkRecords, NewMilkingIsStoredWholeAndQueued) {
    const SaveResult r = saveMilking(conn(), entry("Mañana d'Oro"), "Perez, Juan");
    ASSERT_EQ(r.outcome, SaveOutcome::Saved);
    EXPECT_GT(r.id, 0);
    EXPECT_EQ(proceso(r.id), "AGREGAR");
    EXPECT_EQ(actualizado(r.id), 0);
    EXPECT_TRUE(scalar("select Id_Remoto from Produccion_Lactea where Id = ?", {r.id}).isNull());
    EXPECT_EQ(scalar("select Turno from Produccion_Lactea where Id = ?", {r.id}).toString(), "Mañana d'Oro");
    EXPECT_EQ(scalar("select Usuario from Produccion_Lactea where Id = ?", {r.id}).toString(), "Perez, Juan");
    EXPECT_EQ(scalar("select Total_Litros from Produccion_Lactea where Id = ?", {r.id}).toInt(), 1000);
    EXPECT_EQ(scalar("select Total_Cabezas from Produccion_Lactea where Id = ?", {r.id}).toInt(), 50);
    EXPECT_EQ(scalar("select count(*) from Detalle_Produccion_Lactea where Id = ?", {r.id}).toInt(), 2);
    EXPECT_EQ(scalar("select Litros from Detalle_Produccion_Lactea where Rodeo = '7'").toInt(), 1000);
    EXPECT_EQ(scalar("select Cabezas from Detalle_Produccion_Lactea where Rodeo = '9'").toInt(), 0);

    const SaveResult again = saveMilking(conn(), entry("Mañana d'Oro"), "Perez, Juan");
    EXPECT_NE(again.id, r.id);
    EXPECT_EQ(count("Produccion_Lactea"), 2);
}

// A change keeps a pending operation ("AGREGAR", "MODIFICAR", "ELIMINAR")
// and turns a milking the cloud holds, pushed or downloaded, into
// "MODIFICAR"; Usuario is rewritten; the lines are replaced.
TEST_P(MilkRecords, ChangeKeepsOrSetsTheQueuedOperation) {
    struct Case {
        int actualizado;
        const char* proceso;
        QVariant remoto;
        const char* expected;
    };
    const Case cases[] = {{0, "AGREGAR", QVariant(), "AGREGAR"},
                          {0, "MODIFICAR", 40, "MODIFICAR"},
                          {0, "ELIMINAR", 41, "ELIMINAR"},
                          {-1, "AGREGAR", 42, "MODIFICAR"},
                          {-1, "DESCARGADO", 43, "MODIFICAR"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.proceso);
        const qint64 id = stored(QDate(2024, 2, 1), "Tarde", c.actualizado, c.proceso, c.remoto, {{"7", 1, 2}, {"8", 3, 4}});
        Milking m = entry("Noche");
        m.id = id;
        ASSERT_EQ(saveMilking(conn(), m, "Gomez").outcome, SaveOutcome::Saved);
        EXPECT_EQ(proceso(id), c.expected);
        EXPECT_EQ(actualizado(id), 0);
        EXPECT_EQ(scalar("select Usuario from Produccion_Lactea where Id = ?", {id}).toString(), "Gomez");
        EXPECT_EQ(scalar("select Turno from Produccion_Lactea where Id = ?", {id}).toString(), "Noche");
        EXPECT_EQ(scalar("select Id_Remoto from Produccion_Lactea where Id = ?", {id}), c.remoto.isNull() ? QVariant() : c.remoto);
        EXPECT_EQ(scalar("select sum(Litros) from Detalle_Produccion_Lactea where Id = ?", {id}).toInt(), 1000);
    }
}

// Refused with a clear message and nothing written: no shift, no figure in
// any line (totals never summed), a stored milking deleted meanwhile.
TEST_P(MilkRecords, RefusalsWriteNothing) {
    Milking m = entry("");
    EXPECT_EQ(saveMilking(conn(), m, "x").message, kNoShift);
    m = entry("Tarde");
    for (auto& l : m.lines) l.heads = l.litres = QString();
    m.totalHeads = m.totalLitres = QString();
    const SaveResult r = saveMilking(conn(), m, "x");
    EXPECT_EQ(r.outcome, SaveOutcome::NoFigure);
    EXPECT_EQ(r.message, kNoFigure);
    m = entry("Tarde");
    m.id = 999999;
    EXPECT_EQ(saveMilking(conn(), m, "x").outcome, SaveOutcome::Missing);
    EXPECT_EQ(count("Produccion_Lactea"), 0);
    EXPECT_EQ(count("Detalle_Produccion_Lactea"), 0);
}

// An engine error in the lines rolls the header back too.
TEST_P(MilkRecords, FailedSaveRollsBackWhole) {
    const qint64 id = stored(QDate(2024, 2, 1), "Tarde", -1, "AGREGAR", 42, {{"7", 1, 2}});
    conn().execute("drop table Detalle_Produccion_Lactea");
    Milking m = entry("Noche");
    m.id = id;
    EXPECT_THROW(saveMilking(conn(), m, "Gomez"), VbError);
    EXPECT_THROW(saveMilking(conn(), entry("Noche"), "Gomez"), VbError);
    schema::Comprobar_Tablas(conn(), schema::companyCatalog(), true);
    EXPECT_EQ(count("Produccion_Lactea"), 1);
    EXPECT_EQ(scalar("select Turno from Produccion_Lactea where Id = ?", {id}).toString(), "Tarde");
    EXPECT_EQ(proceso(id), "AGREGAR");
    EXPECT_EQ(actualizado(id), -1);
}

// Sync on: a milking the cloud holds is marked "ELIMINAR" and kept; one never
// pushed (no Id_Remoto) is deleted at once with its lines, never queued with
// an empty cloud id. Sync off: every one goes at once with its lines.
TEST_P(MilkRecords, DeleteMarksPushedAndDropsTheOthers) {
    const qint64 pushed = stored(QDate(2024, 2, 1), "Tarde", -1, "AGREGAR", 42, {{"7", 1, 2}});
    const qint64 fresh = stored(QDate(2024, 2, 1), "Noche", 0, "AGREGAR", QVariant(), {{"7", 1, 2}});
    const qint64 other = stored(QDate(2024, 2, 2), "Noche", 0, "MODIFICAR", 7, {{"8", 1, 2}});
    EXPECT_EQ(deleteMilkings(conn(), {pushed, fresh}, true), 1);
    EXPECT_EQ(proceso(pushed), "ELIMINAR");
    EXPECT_EQ(actualizado(pushed), 0);
    EXPECT_EQ(scalar("select count(*) from Produccion_Lactea where Id = ?", {fresh}).toInt(), 0);
    EXPECT_EQ(scalar("select count(*) from Detalle_Produccion_Lactea where Id = ?", {fresh}).toInt(), 0);
    EXPECT_EQ(scalar("select count(*) from Produccion_Lactea where Proceso = 'ELIMINAR' and Id_Remoto is null").toInt(), 0);

    EXPECT_EQ(deleteMilkings(conn(), {pushed, other}, false), 0);
    EXPECT_EQ(count("Produccion_Lactea"), 0);
    EXPECT_EQ(count("Detalle_Produccion_Lactea"), 0);
}

// New milkings offer the milk herds only (of one activity or all); a stored
// one shows its lines whatever the herd gives today, "07" found as herd 7,
// lines of removed herds left out.
TEST_P(MilkRecords, HerdsOfNewAndStoredMilkings) {
    activity(2, "Recria");
    herd("10", "Vaquillonas", true, 2);
    auto ids = [](const std::vector<MilkingLine>& v) {
        QStringList s;
        for (const auto& l : v) s << l.herdId;
        return s;
    };
    EXPECT_EQ(ids(milkHerds(conn(), 0)), QStringList({"7", "8", "10"}));
    EXPECT_EQ(ids(milkHerds(conn(), 2)), QStringList({"10"}));

    const qint64 id = stored(QDate(2024, 2, 1), "Tarde", 0, "AGREGAR", QVariant(), {{"09", 0, 0}, {"07", 5, 90}, {"77", 1, 1}});
    conn().execute("update Produccion_Lactea set Total_Cabezas = 1500, Total_Litros = 90 where Id = ?", {id});
    Milking m;
    ASSERT_TRUE(loadMilking(conn(), id, m));
    EXPECT_EQ(ids(m.lines), QStringList({"7", "9"}));
    EXPECT_EQ(m.lines[0].heads, "5");
    EXPECT_EQ(m.lines[0].litres, "90");
    EXPECT_EQ(m.totalHeads, "1.500");
    EXPECT_EQ(m.shift, "Tarde");
    EXPECT_EQ(m.date, QDate(2024, 2, 1));
    EXPECT_FALSE(loadMilking(conn(), 999999, m));
}

PELLAVO_BOTH_ENGINES(MilkRecords);

// Typed figures: "." is the decimal mark where that is ",", letters give 0,
// whole numbers "#,##0"; the line average and the footers.
TEST(MilkFigures, TypedValuesAveragesAndTotals) {
    G().Separador_Decimal = QStringLiteral(",");
    EXPECT_EQ(typedFigure("12.5"), "13");
    EXPECT_EQ(typedFigure("12,4"), "12");
    EXPECT_EQ(typedFigure("abc"), "0");
    EXPECT_EQ(typedFigure("1500"), "1.500");
    EXPECT_EQ(lineAverage("0", "50"), "0,0");
    EXPECT_EQ(lineAverage("", "50"), "0,0");
    EXPECT_EQ(lineAverage("4", "50"), "12,5");
    EXPECT_EQ(lineAverage("1.000", "25.000"), "25,0");
    const Totals t = sumLines({{"1", "", 0, "0", "100"}, {"2", "", 0, "1.000", "2.000"}, {"3", "", 0, "x", ""}});
    EXPECT_EQ(t.headsText, "1.000");
    EXPECT_EQ(t.litresText, "2.100");
    EXPECT_EQ(t.averageText, "2,1");
    EXPECT_EQ(sumLines({}).averageText, "0,0");
    G().Separador_Decimal = QStringLiteral(".");
    EXPECT_EQ(typedFigure("12.5"), "13");
    EXPECT_EQ(typedFigure("1,500"), "1,500");
    G().Separador_Decimal = QStringLiteral(",");
}

namespace {
class MilkListing : public test::MilkDbTest {};
}  // namespace

// The footer's heads divide the head-days by the days of the pickers, with
// "Por Fechas" ticked or not; herd ids match as numbers on both engines;
// half a head or less shows 0 and 0.0.
TEST_P(MilkListing, FooterDaysAndHerdMatching) {
    activity(1, "Tambo");
    herd("7", "Vacas 1", true, 1);
    herd("8", "Vacas 2", true, 1);
    const QDate d(2024, 3, 1);
    stored(d, "Mañana", 0, "AGREGAR", QVariant(), {{"07", 10, 100}});
    stored(d.addDays(4), "Mañana", 0, "AGREGAR", QVariant(), {{"7", 20, 300}, {"8", 0, 5}});
    stored(d.addDays(4), "Tarde", 0, "AGREGAR", QVariant(), {{"8", 1, 5}});

    ListFilters f;
    f.from = d;
    f.to = d.addDays(9);
    MilkingList l;
    ASSERT_TRUE(loadMilkingList(conn(), f, l));
    ASSERT_EQ(l.days.size(), 2u);
    EXPECT_EQ(l.days[0].herds.at(0).litres, 100);  // "07" is herd 7
    EXPECT_EQ(l.days[1].herds.at(1).heads, 0);      // 0.5 goes to 0
    EXPECT_EQ(l.days[1].herds.at(1).average, "0,0");
    EXPECT_EQ(l.days[1].herds.at(1).milkings.size(), 2u);
    EXPECT_EQ(l.totalLitres, "410");
    EXPECT_EQ(l.totalAverage, "13,4");  // 410 litres over 30.5 head-days

    // 30.5 head-days (10 on the 1st, 20.5 on the 5th) over the pickers' days.
    const struct {
        bool byDate;
        int from, to;  // days after the 1st
        const char* heads;  // "refused": kBadRange; "error": error 11
        size_t listed;
    } cases[] = {
        {true, 0, 9, "3", 2},        // 10 days
        {false, 0, 9, "3", 2},       // unticked: the same 10 days, not the 5 listed
        {true, 4, 8, "4", 1},        // 20.5 over 5 days
        {false, 4, 8, "6", 2},       // all dates listed: 30.5 over 5 days
        {false, 100, 101, "15", 2},  // a range that holds no milking: 30.5 over 2 days
        {false, 0, 121, "0", 2},     // 122 days: 0.25
        {true, 5, 4, "refused", 0},
        {false, 5, 4, "error", 0},   // no day to divide by
        {false, 9, 0, "error", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QString("%1 %2..%3").arg(c.byDate).arg(c.from).arg(c.to).toStdString());
        f.byDate = c.byDate;
        f.from = d.addDays(c.from);
        f.to = d.addDays(c.to);
        QString refusal;
        const QString expected = QString::fromLatin1(c.heads);
        if (expected == "error") {
            try {
                loadMilkingList(conn(), f, l, &refusal);
                ADD_FAILURE() << "no error";
            } catch (const VbError& e) {
                EXPECT_EQ(e.number(), err::DivisionByZero);
            }
            continue;
        }
        const bool loaded = loadMilkingList(conn(), f, l, &refusal);
        if (expected == "refused") {
            EXPECT_FALSE(loaded);
            EXPECT_EQ(refusal, kBadRange);
            continue;
        }
        ASSERT_TRUE(loaded);
        EXPECT_EQ(l.days.size(), c.listed);
        EXPECT_EQ(l.totalHeads, expected);
    }
}

PELLAVO_BOTH_ENGINES(MilkListing);
