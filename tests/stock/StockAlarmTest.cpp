// The main window's stock alarm: level icons of both tables, hidden water,
// lot children, an empty projection, and the pass the shell's triggers run
// (refused while a modal screen is up, an open projection left alone, an
// error keeping the panel).
#include <gtest/gtest.h>

#include <QtWidgets/QApplication>
#include <QtWidgets/QVBoxLayout>

#include "StockDb.h"
#include "core/ui/grid/ReportGrid.h"
#include "shell/ShellHooks.h"
#include "shell/StockScreens.h"
#include "stock/projection/FrmProyStk.h"
#include "stock/projection/StockAlarm.h"

using namespace pellavo;
using namespace pellavo::test;
using namespace pellavo::stock::projection;

namespace {

class StockAlarm : public StockDbTest {
protected:
    void SetUp() override {
        StockDbTest::SetUp();
        for (const char* t : {"prescripcion_detalle_concentrado", "prescripcion_alimentos",
                              "prescripcion_detalle_alimentos", "prescripcion_Viajes", "prescripcion", "escenarios"})
            conn().execute(QStringLiteral("delete from ") + t);
        G().Separador_Decimal = QStringLiteral(",");
        G().Usar_Umbrales_Stock = false;
        G().Alarma_Stock_Real = false;
    }
    void TearDown() override {
        G().Usar_Umbrales_Stock = false;
        G().Alarma_Stock_Real = false;
        G().Proyeccion_En_Pantalla = false;
        StockDbTest::TearDown();
    }
    // Prescription 1 with 10 kg a day of each feed; the last trip day with
    // 100 kg of Maiz.
    void consumos() {
        feed(1, Clase::Alimento, QStringLiteral("Agua"));
        feed(2, Clase::Alimento, QStringLiteral("Maiz"));
        feed(3, Clase::Alimento, QStringLiteral("agua"));
        conn().execute(QStringLiteral("insert into prescripcion (id, fecha, hora, precio_leche) values (1, ?, ?, 0)"),
                       {QDateTime(QDate(2024, 3, 4), QTime(0, 0)), QDateTime(QDate(1899, 12, 30), QTime(6, 0))});
        conn().execute(QStringLiteral("insert into prescripcion_Viajes (id_prescripcion, id_viaje, descripcion, "
                                      "id_escenario, kilos) values (1, 1, 'R', 1, 0)"));
        for (auto [id, nombre] : {std::pair{1, "Agua"}, std::pair{2, "Maiz"}, std::pair{3, "agua"}})
            conn().execute(QStringLiteral("insert into prescripcion_detalle_alimentos (id_prescripcion, id_viaje, "
                                          "id_alimento, Alimento, porcentaje, kilos) values (1, 1, ?, ?, 0, 10)"),
                           {id, QString::fromLatin1(nombre)});
        voucher(Tipo::Compra, QDate(2024, 3, 1), {{2, 305, 1}, {3, 50, 1}});
        trip(9, QDate(2024, 3, 5));
        conn().execute(QStringLiteral("insert into lectura_carga (id_viaje, id_alim, Descripcion, Kg_Sug, Kg_Real) "
                                      "values (9, 2, 'Maiz', 5, 5)"));
    }
    static QStringList filas(const ui::ReportGrid& g) {
        QStringList out;
        for (int i = 0; i < g.recordCount(); ++i) {
            const ui::ReportRecord* r = g.record(i);
            QString f = r->text(0) + u'|' + r->text(1) + u'|' + QString::number(r->item(0)->icon()) +
                        (r->visible() ? QString() : QStringLiteral("|oculta"));
            for (int c = 0; c < r->childCount(); ++c) f += u'/' + r->child(c)->text(0) + u'|' + r->child(c)->text(1);
            out << f;
        }
        return out;
    }
};

TEST_P(StockAlarm, LevelIcons) {
    if (GetParam() != db::Engine::Sqlite) GTEST_SKIP() << "no database";
    G().Usar_Umbrales_Stock = false;
    EXPECT_EQ(iconoNivel(QStringLiteral("Sin Stock")), 3);
    EXPECT_EQ(iconoNivel(QStringLiteral("30 Días")), 2);
    EXPECT_EQ(iconoNivel(QStringLiteral("31 Días")), 1);
    G().Usar_Umbrales_Stock = true;
    G().Dias_Sin_Stock = 2;
    G().Dias_Stock_Muy_Bajo = 5;
    G().Dias_Stock_Bajo = 7;
    G().Dias_Stock_Ok = 10;
    const std::pair<const char*, int> casos[] = {{"Sin Stock", 3}, {"2 Días", 3}, {"5 Días", 2},
                                                 {"7 Días", 4},    {"9 Días", 4}, {"10 Días", 1}};
    for (auto [t, icono] : casos) EXPECT_EQ(iconoNivel(QString::fromUtf8(t)), icono) << t;
    G().Dias_Stock_Ok = 6;
    EXPECT_EQ(iconoNivel(QStringLiteral("6 Días")), 4);
    EXPECT_EQ(iconoNivel(QStringLiteral("7 Días")), 4);
    EXPECT_EQ(iconoNivel(QStringLiteral("8 Días")), 1);
}

// One projection fills the grid: "Agua" hidden, "agua" shown; the lots under
// a grey heading in id order; the real source when the setting says so.
TEST_P(StockAlarm, FillsTheGridWithDaysIconsAndLots) {
    consumos();
    lot(2, 300, 1234.4, 2.5);
    lot(2, 300, 10, 3);
    lot(2, 300, 20, 4);
    ui::ReportGrid g;
    llenarGrillaAlarma(g, calcularAlarma(conn()));
    ASSERT_EQ(g.columnCount(), 2);
    EXPECT_EQ(g.column(0)->caption(), QStringLiteral("Alimento"));
    EXPECT_EQ(g.column(1)->caption(), QStringLiteral("Dias"));
    QStringList f = filas(g);
    f.sort();
    EXPECT_EQ(f, QStringList({QStringLiteral("Agua|Sin Stock|3|oculta"),
                              QStringLiteral("Maiz|30 Días|2/Cantidad Restante|Proximo Precio/1.234 Kg|2,500 $"
                                             "/10 Kg|3,000 $/20 Kg|4,000 $"),
                              QStringLiteral("agua|5 Días|2")}));
    for (int i = 0; i < g.recordCount(); ++i)
        if (g.record(i)->childCount()) EXPECT_EQ(g.record(i)->child(0)->item(0)->backColor(), QColor(224, 224, 224));

    G().Alarma_Stock_Real = true;
    llenarGrillaAlarma(g, calcularAlarma(conn()));
    EXPECT_EQ(g.recordCount(), 1);
    EXPECT_EQ(g.record(0)->text(1), QStringLiteral("60 Días"));

    // Nothing to project: the two columns and no rows.
    conn().execute(QStringLiteral("delete from lectura_viajes"));
    llenarGrillaAlarma(g, calcularAlarma(conn()));
    EXPECT_EQ(g.columnCount(), 2);
    EXPECT_EQ(g.recordCount(), 0);
}

// The hook of the main window's triggers: fills the panel's grid and leaves
// the flag on; refused with 401 while a modal screen (the user's projection)
// is up, which keeps its own grid; an error keeps the panel.
TEST_P(StockAlarm, ThePassOfTheMainWindow) {
    if (GetParam() != db::Engine::Sqlite) GTEST_SKIP() << "the same pass on both engines";
    consumos();
    shell::registerStockScreens();
    QWidget owner;
    auto* panel = new QWidget(&owner);
    panel->setObjectName(QStringLiteral("FrAlaStock"));
    auto* grid = new ui::ReportGrid(panel);
    grid->setObjectName(QStringLiteral("Report"));

    G().Proyeccion_En_Pantalla = false;
    shell::hooks::Pasada_Alarma_Stock(&owner);
    EXPECT_TRUE(G().Proyeccion_En_Pantalla);
    EXPECT_EQ(grid->recordCount(), 3);

    // The user's projection, modal: the pass is refused and its grid kept.
    FrmProyStk user;
    user.setWindowModality(Qt::ApplicationModal);
    user.show();
    QApplication::processEvents();
    ASSERT_EQ(QApplication::activeModalWidget(), &user);
    user.Report->applyEdit(0, 2, QStringLiteral("99"));
    const QString antes = user.Report->record(0)->text(2);
    conn().execute(QStringLiteral("delete from prescripcion_detalle_alimentos where id_alimento = 2"));
    G().Proyeccion_En_Pantalla = false;
    EXPECT_EQ(errorNumberOf([&] { shell::hooks::Pasada_Alarma_Stock(&owner); }), 401);
    EXPECT_EQ(grid->recordCount(), 3);
    EXPECT_EQ(user.Report->record(0)->text(2), antes);
    EXPECT_EQ(user.Report->recordCount(), 3);
    user.close();
    QApplication::processEvents();

    // A database error: told, the panel keeps its rows.
    G().Conexion_Principal.reset();
    shell::hooks::Pasada_Alarma_Stock(&owner);
    G().Conexion_Principal = m_conn;
    EXPECT_EQ(grid->recordCount(), 3);
    ASSERT_EQ(m_msgs->messageTexts().size(), 1);
    EXPECT_TRUE(m_msgs->messageTexts().at(0).contains(QStringLiteral("Pasada_Alarma_Stock")));
    shell::shellHooks().Pasada_Alarma_Stock = nullptr;
}

PELLAVO_BOTH_ENGINES(StockAlarm);

}  // namespace
