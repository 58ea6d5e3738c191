#include <gtest/gtest.h>

#include "core/vb/VbError.h"
#include "feeds/FeedsDb.h"
#include "recipes/RecipeHistory.h"

using namespace pellavo;
using namespace pellavo::recipes;

namespace {

class RecipeHistory : public test::FeedsDbTest {
protected:
    // An entry as "feed:kg DM:kg as fed:kind" per line.
    static QStringList lines(const EntradaHistorial& e) {
        QStringList out;
        for (const LineaHistorial& l : e.lineas)
            out << QStringLiteral("%1:%2:%3:%4").arg(l.idAlim).arg(l.cantidad).arg(l.ctc).arg(l.tipo());
        return out;
    }
    static QStringList names(const std::vector<EntradaHistorial>& es) {
        QStringList out;
        for (const EntradaHistorial& e : es) out << e.descripcion;
        return out;
    }
    void entry(const QString& name, const QVariant& fecha, int ms = -1) {
        conn().execute("insert into H_dietas (Id_Dieta, Descripcion, Fecha, Ms, Nominal) values (1, ?, ?, ?, 40)",
                       {name, fecha, ms});
    }
    // What the recipe save does after the copy: new header date and lines.
    void modify(qint64 id) {
        conn().execute("update dietas set fecha = ?, nominal = 42 where id_dieta = ?", {QDate(2024, 4, 2), id});
        conn().execute("delete from detalle_dieta where id_dieta = ?", {id});
        line(id, 3, 7.0, 8.0, 1);
    }
};

}  // namespace

// A modification keeps the version it replaces, and the list gives back the
// earlier lines.
TEST_P(RecipeHistory, RoundTripGivesBackTheEarlierVersion) {
    feed(2, "Maiz", 0.88);
    feed(3, "Silo", 0.35);
    feed(20, "Balanceado", 0.9, true);
    recipe(10, "Vacas", true, 38.5, QDate(2024, 3, 1));
    line(10, 2, 5.0, 5.68, 1, 70.0);
    line(10, 77, 2.0, 3.0, 2);  // a feed deleted since
    line(10, 20, 1.0, 1.11, 3);
    line(10, 1, 0.0, 4.0, 4);

    const qint64 id = Guarda_Historial(conn(), 10);
    ASSERT_GT(id, 0);
    modify(10);

    auto rs = conn().open("select Id_Dieta, Descripcion, Fecha, Ms, Nominal from H_dietas", {}, db::LockType::ReadOnly);
    ASSERT_FALSE(rs->eof());
    EXPECT_EQ(rs->value(0).toInt(), 10);
    EXPECT_EQ(rs->value(1).toString(), "Vacas");
    EXPECT_EQ(rs->value(2).toDate(), QDate(2024, 3, 1));  // the replaced version's own date
    EXPECT_EQ(rs->value(3).toInt(), -1);
    EXPECT_EQ(rs->value(4).toInt(), 39);  // whole number, halves away from zero
    QStringList desAli;
    auto rl = conn().open("select DesAli, Porc, PTC, orden from Detalle_H_dieta where ID = ? order by orden", {id},
                          db::LockType::ReadOnly);
    for (; !rl->eof(); rl->moveNext()) desAli << rl->value(0).toString();
    EXPECT_EQ(desAli, (QStringList{"Maiz", "Eliminado", "Balanceado", "Agua"}));

    const auto entradas = Cargar_H_Recetas(conn(), QDate(2024, 1, 1), QDate(2024, 12, 31), {});
    ASSERT_EQ(entradas.size(), 1u);
    const EntradaHistorial& e = entradas[0];
    EXPECT_EQ(e.id, id);
    EXPECT_EQ(e.descripcion, "Vacas");
    EXPECT_EQ(e.calculaTexto(), "SI");
    EXPECT_EQ(e.nominal.toInt(), 39);
    // The line of the deleted feed is not listed.
    EXPECT_EQ(lines(e), (QStringList{"2:5:5.68:Alimento", "20:1:1.11:Concentrado", "1:0:4:Alimento"}));

    // A second modification adds a second entry with the intermediate version.
    Guarda_Historial(10);
    const auto dos = Cargar_H_Recetas(conn(), QDate(2024, 1, 1), QDate(2024, 12, 31), {});
    ASSERT_EQ(dos.size(), 2u);
    QStringList all;
    for (const auto& x : dos) all << lines(x).join(',');
    EXPECT_TRUE(all.contains("3:7:8:Alimento"));

    // No header: nothing copied.
    EXPECT_EQ(Guarda_Historial(conn(), 99), 0);
    EXPECT_EQ(scalar("select count(*) from H_dietas").toInt(), 2);
}

// Dates from midnight to midnight; the name's beginning taken as typed,
// quotes and wildcards included.
TEST_P(RecipeHistory, DateRangeAndNameFilter) {
    entry("Vacas", QDate(2024, 3, 1));
    entry("Vaquillonas", QDateTime(QDate(2024, 3, 31), QTime(10, 0)));
    entry("O'Brien 100%", QDate(2024, 3, 31), 0);
    entry("Toros", QDate(2024, 2, 29), 1);
    entry("vacas secas", QDate(2024, 3, 15), 0);

    const QDate desde(2024, 3, 1), hasta(2024, 3, 31);
    EXPECT_EQ(names(Cargar_H_Recetas(conn(), desde, hasta, {})), (QStringList{"O'Brien 100%", "Vacas", "vacas secas"}));
    EXPECT_EQ(names(Cargar_H_Recetas(conn(), desde, hasta, "vac")), (QStringList{"Vacas", "vacas secas"}));
    EXPECT_EQ(names(Cargar_H_Recetas(conn(), desde, hasta, "O'Brien 100%")), (QStringList{"O'Brien 100%"}));
    EXPECT_TRUE(Cargar_H_Recetas(conn(), desde, hasta, "%").empty());
    EXPECT_TRUE(Cargar_H_Recetas(conn(), desde, hasta, "_acas").empty());
    EXPECT_TRUE(Cargar_H_Recetas(conn(), QDate(2025, 1, 1), QDate(2025, 2, 1), {}).empty());

    const auto feb = Cargar_H_Recetas(conn(), QDate(2024, 2, 1), QDate(2024, 2, 29), {});
    ASSERT_EQ(feb.size(), 1u);
    EXPECT_EQ(feb[0].calculaTexto(), "SI");  // 1 counts as set, like -1
    EXPECT_TRUE(feb[0].lineas.empty());
    EXPECT_EQ(Cargar_H_Recetas(conn(), desde, hasta, "O'")[0].calculaTexto(), "NO");
}

// A failing copy fails the recipe save: the caller rolls back, the history
// keeps no partial entry.
TEST_P(RecipeHistory, FailingCopyFailsTheSave) {
    feed(2, "Maiz", 0.88);
    recipe(10, "Vacas", true, 40);
    line(10, 2, 5.0, 5.68, 1);
    conn().execute("drop table Detalle_H_dieta");
    int numero = 0;
    try {
        db::Transaction save(conn());
        conn().execute("update dietas set descripcion = 'Vacas 2' where id_dieta = 10");
        Guarda_Historial(conn(), 10);
        save.commit();
    } catch (const VbError& e) {
        numero = e.number();
    }
    EXPECT_NE(numero, 0);
    schema::Comprobar_Tablas(conn(), schema::companyCatalog(), true);
    EXPECT_EQ(scalar("select count(*) from H_dietas").toInt(), 0);
    EXPECT_EQ(scalar("select descripcion from dietas where id_dieta = 10").toString(), "Vacas");
}

PELLAVO_BOTH_ENGINES(RecipeHistory);
