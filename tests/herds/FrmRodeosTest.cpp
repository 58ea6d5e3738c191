// The herd screen opened from its key and driven headless.
#include <QtCore/QElapsedTimer>
#include <QtCore/QFileInfo>
#include <QtGui/QHelpEvent>
#include <QtGui/QImage>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QToolTip>
#include <QtWidgets/QTreeView>
#include <QtTest/QTest>

#include "core/db/RecordsetBase.h"
#include "core/ui/controls/ComboLists.h"
#include "core/ui/grid/ReportGrid.h"
#include "feeds/ScreenFixture.h"
#include "herds/FrmRodeos.h"
#include "shell/HerdScreen.h"
#include "support/CellFit.h"
#include "support/Desktop.h"
#include "support/FarmNames.h"
#include "support/RealInput.h"
#include "support/WindowInput.h"

using namespace pellavo;
using herds::FrmRodeos;
using ui::Answer;
using K = FrmRodeos;

namespace {

class FrmRodeosTest : public test::FeedScreenTest {
protected:
    void SetUp() override {
        FeedScreenTest::SetUp();
        shell::registerHerdScreen();
        herds::herdScreenHooks().Sincronizar_Produccion = [this](bool quiet) {
            syncCalls << quiet;
        };
        conn().execute("insert into categorias_hacienda (id_cat, categoria, engorde_diario) values (1, 'Vacas', 0)");
        conn().execute("insert into actividad (id, descripcion) values (1, 'Tambo')");
        conn().execute("insert into corral (id_corral, descripcion, id_actividad) values (1, 'C1', 1)");
        conn().execute("insert into escenarios (id, descripcion) values (1, 'Normal')");
        conn().execute("insert into turnos (id, descripcion) values (1, 'Mañana')");
        conn().execute("insert into dietas (id_dieta, descripcion, ms, nominal, delpro) values (10, 'Engorde', 0, 0, 0)");
    }
    void TearDown() override {
        herds::herdScreenHooks().Sincronizar_Produccion = nullptr;
        FeedScreenTest::TearDown();
    }
    void herd(const QString& id, const QString& name, int heads, int prio, qint64 cat = 1) {
        conn().execute("insert into rodeos (id, id_cat, descripcion, cabezas, Prioridad, actividad, corral, produce) "
                       "values (?, ?, ?, ?, ?, 1, 1, 1)",
                       {id, cat, name, heads, prio});
    }
    QVariant scalar(const QString& sql, const db::Params& p = {}) { return conn().scalar(sql, p); }

    // Selects the herd's row as a click does.
    static void click(FrmRodeos& s, const QString& id) {
        s.Report->clearSelection();
        for (int i = 0; i < s.Report->rowCount(); ++i)
            if (s.Report->row(i).record() && s.Report->row(i).text(K::ColId) == id) {
                s.Report->row(i).setSelected(true);
                s.Report_Click();
                return;
            }
        ADD_FAILURE() << "no row for herd " << id.toStdString();
    }
    static int rowOf(FrmRodeos& s, const QString& id) {
        for (int i = 0; i < s.Report->rowCount(); ++i)
            if (s.Report->row(i).record() && s.Report->row(i).text(K::ColId) == id) return i;
        return -1;
    }
    static int distRow(FrmRodeos& s, int record) {
        return s.ReportDist->rowOfRecord(s.ReportDist->record(record)).index();
    }
    static int lectRow(FrmRodeos& s, int record) { return s.ReportA->rowOfRecord(s.ReportA->record(record)).index(); }
    static bool enabled(std::initializer_list<QPushButton*> bs) {
        for (auto* b : bs)
            if (!b->isEnabled()) return false;
        return true;
    }

    QList<bool> syncCalls;
};

}  // namespace

// Numeric order under the activity; the detail of a click; the button sets;
// next priority on Agregar and Reutilizar; the milk boxes; cancel.
TEST_F(FrmRodeosTest, ListsShowsAndOffersTheNextPriority) {
    herd("10", "Diez", 10, 1);
    herd("9", "Nueve", 9, 7);
    herd("100", "Cien", 100, 3, 44);  // its category is gone
    for (int p = 2; p <= 6; ++p) herd(QString::number(200 + p), "x", 1, p == 3 ? 2 : p);
    openModal<FrmRodeos>(QStringLiteral("hac"), [&](FrmRodeos& s) {
        EXPECT_TRUE(s.cmdagregar->isEnabled());
        EXPECT_FALSE(s.cmdborrar->isEnabled());
        EXPECT_FALSE(s.Fr->isEnabled());
        ASSERT_TRUE(s.Report->row(0).isGroupRow());
        EXPECT_LT(rowOf(s, "9"), rowOf(s, "10"));
        EXPECT_LT(rowOf(s, "10"), rowOf(s, "100"));
        EXPECT_EQ(s.Report->row(rowOf(s, "100")).text(K::ColCategoria), "No Categorizado");

        click(s, "9");
        EXPECT_EQ(s.TxtDes->text(), "Nueve");
        EXPECT_EQ(s.txtProd->text(), "7");
        EXPECT_TRUE(s.ChLec->isChecked());
        EXPECT_TRUE(s.ChEnt->isEnabledTo(s.Fr));
        EXPECT_TRUE(enabled({s.cmdagregar, s.cmdborrar, s.cmdmodificar, s.CmdReut, s.cmdcancelar, s.CmdImprimir}));
        EXPECT_FALSE(s.cmdgrabar->isEnabled());
        // Readings: a herd without any shows the default row of scenario 1.
        ASSERT_EQ(s.ReportA->recordCount(), 1);
        EXPECT_EQ(s.ReportA->record(0)->text(K::AEscenario), "Normal");
        EXPECT_EQ(s.ReportA->record(0)->text(K::ALectura), "100,00");

        s.ChLec->setChecked(false);
        s.ChLec_Click();
        EXPECT_FALSE(s.ChEnt->isEnabledTo(s.Fr));
        EXPECT_FALSE(s.ChEnt->isChecked());

        s.CmdReut_Click();
        EXPECT_EQ(s.Modo_Edicion, "agregar");
        EXPECT_EQ(s.TxtId->text(), "");
        EXPECT_EQ(s.TxtDes->text(), "Nueve");
        EXPECT_EQ(s.txtProd->text(), "8");
        EXPECT_TRUE(s.cmdgrabar->isEnabled());
        EXPECT_FALSE(s.FrHac->isEnabled());
        s.cmdcancelar_Click();
        EXPECT_EQ(s.Modo_Edicion, "");
        EXPECT_TRUE(s.ChLec->isChecked());  // reloaded from the table

        s.cmdagregar_Click();
        EXPECT_EQ(s.txtProd->text(), "8");
        EXPECT_EQ(s.Rodeo_Seleccionado, "0");
        EXPECT_EQ(s.ReportDist->recordCount(), 1);
        EXPECT_EQ(s.ReportDist->totalRecordCount(), 0);
    });
}

// A new herd with its reading and one distribution row: the kilograms, the
// typed start time and kilograms, the checks, then the save with its trip.
TEST_F(FrmRodeosTest, AddsAHerdWithItsTrip) {
    herd("7", "Siete", 10, 1);
    G().Mensajes_Exito = QStringLiteral("Si");
    openModal<FrmRodeos>(QStringLiteral("hac"), [&](FrmRodeos& s) {
        s.cmdagregar_Click();
        s.Lista_Recetas.recetas = {{10, "Engorde", 50.0}};
        s.TxtDes->setText("Nuevas");
        s.TxtCab->setText("50");
        // 10 kg at 100 %.
        ASSERT_TRUE(s.ReportA->applyEdit(lectRow(s, 0), K::AKg, "10"));
        EXPECT_EQ(s.ReportA->record(0)->text(K::AFinal), "10,00");
        // A second row of the same scenario is refused.
        s.ReportA_ItemButtonClick(lectRow(s, 0), K::AInsertar);
        ASSERT_EQ(s.ReportA->recordCount(), 2);
        messages->pushAnswer(Answer::Ok);
        s.ReportA->applyEdit(lectRow(s, 1), K::AEscenario, "Normal");
        EXPECT_TRUE(messages->messageTexts().contains("Ya existe este escenario en la grilla"));
        EXPECT_EQ(s.ReportA->record(1)->text(K::AEscenario), "");
        // Kilograms typed with no reading fill in 100; a row without a
        // scenario is not stored.
        ASSERT_TRUE(s.ReportA->applyEdit(lectRow(s, 1), K::AKg, "7.5"));
        EXPECT_EQ(s.ReportA->record(1)->text(K::ALectura), "100,00");
        EXPECT_EQ(s.ReportA->record(1)->text(K::AFinal), "7,50");

        // Start times.
        messages->clear();
        ASSERT_TRUE(s.ReportDist->applyEdit(distRow(s, 0), K::DHora, "45"));
        EXPECT_EQ(s.ReportDist->record(0)->text(K::DHora), "00:45");
        messages->pushAnswer(Answer::Ok);
        s.ReportDist->applyEdit(distRow(s, 0), K::DHora, "2400");
        EXPECT_EQ(messages->messageTexts(), QStringList{"Ingrese una Hora Valida"});
        EXPECT_EQ(s.ReportDist->record(0)->text(K::DHora), "00:00");
        s.ReportDist->applyEdit(distRow(s, 0), K::DHora, "830");
        EXPECT_EQ(s.ReportDist->record(0)->text(K::DHora), "08:30");
        s.ReportDist->applyEdit(distRow(s, 0), K::DEscenario, "Normal");
        s.ReportDist->applyEdit(distRow(s, 0), K::DTurno, "Mañana");
        s.ReportDist->applyEdit(distRow(s, 0), K::DReceta, "Engorde");
        s.ReportDist->applyEdit(distRow(s, 0), K::DPorc, "40");
        // 50 heads x 10 kg at 40 % of a 50 % recipe.
        EXPECT_EQ(s.ReportDist->record(0)->text(K::DKg), "400");
        ASSERT_EQ(s.ReportDist->totalRecordCount(), 1);
        EXPECT_EQ(s.ReportDist->totalRecord(0)->text(K::DPorc), "40,00");
        // Typed kilograms give the share: 125 kg of the 1.000 at 100 %.
        s.ReportDist->applyEdit(distRow(s, 0), K::DKg, "125");
        EXPECT_EQ(s.ReportDist->record(0)->text(K::DPorc), "12,50");
        EXPECT_EQ(s.ReportDist->record(0)->text(K::DKg), "125");

        // Checks: name, id, category, then a whole-number id that is free.
        messages->clear();
        s.TxtId->setText("7");
        messages->pushAnswer(Answer::Ok);
        s.CmdGrabar_Click();
        EXPECT_EQ(messages->messageTexts(), QStringList{"Seleccione una categoria"});
        s.Id_Categoria_Elegida = 1;
        messages->clear();
        messages->pushAnswer(Answer::Ok);
        s.CmdGrabar_Click();
        EXPECT_EQ(messages->messageTexts(), QStringList{"Ya existe un rodeo con el Id 7"});
        s.TxtId->setText("1.5");
        messages->clear();
        messages->pushAnswer(Answer::Ok);
        s.CmdGrabar_Click();
        EXPECT_EQ(messages->messageTexts(), QStringList{"El Id Rodeo debe ser un número entero"});
        s.TxtId->setText("8");
        // No to the question writes nothing.
        messages->clear();
        messages->pushAnswer(Answer::No);
        s.CmdGrabar_Click();
        EXPECT_EQ(scalar("select count(*) from rodeos").toInt(), 1);

        messages->clear();
        messages->pushAnswer(Answer::Yes);
        messages->pushAnswer(Answer::Ok);
        s.CmdGrabar_Click();
        EXPECT_EQ(messages->messageTexts(), (QStringList{"Desea Agregar el Rodeo actual", "El Corral se agregó correctamente"}));
        EXPECT_EQ(s.Modo_Edicion, "agregar");  // ready for the next herd
        EXPECT_EQ(s.TxtId->text(), "");
    });
    EXPECT_EQ(scalar("select descripcion from rodeos where id = '8'").toString(), "Nuevas");
    EXPECT_EQ(scalar("select count(*) from viajes").toInt(), 1);
    EXPECT_DOUBLE_EQ(scalar("select porc from viajes_descarga where id_corral = '8'").toDouble(), 12.5);
    EXPECT_DOUBLE_EQ(scalar("select kgcab from lectura_comederos where id_cor = '8'").toDouble(), 10.0);
    EXPECT_EQ(scalar("select count(*) from lectura_comederos where id_cor = '8'").toInt(), 1);
    EXPECT_EQ(scalar("select fecha from viajes").toDate(), QDate::currentDate());
}

// Modify with an unchanged id keeps the trip; delete asks and removes.
TEST_F(FrmRodeosTest, ModifiesAndDeletes) {
    herd("7", "Siete", 50, 2);
    herd("8", "Ocho", 50, 3);
    conn().execute("insert into lectura_comederos (id_cor, escenario, kgcab, porc) values ('7', 1, 10, 100)");
    conn().execute("insert into viajes (descripcion, fecha, hora, turno, receta, orden, escenario, libre) "
                   "values ('Engorde', ?, ?, 'Mañana', 10, 1, 1, 0)",
                   {QDate(2026, 1, 1), QDateTime(db::vbZeroDate(), QTime(8, 30))});
    const qint64 v = conn().lastInsertId();
    conn().execute("insert into viajes_descarga (id_via, id_corral, porc, orden, agrupa) values (?, '7', 40, 2, -1)",
                   {v});
    openModal<FrmRodeos>(QStringLiteral("hac"), [&](FrmRodeos& s) {
        click(s, "7");
        s.CmdModificar_Click();
        EXPECT_EQ(s.Modo_Edicion, "modificar");
        s.Lista_Recetas.recetas = {{10, "Engorde", 50.0}};
        s.Calcular_Distribucion();
        ASSERT_EQ(s.ReportDist->recordCount(), 1);
        EXPECT_EQ(s.ReportDist->record(0)->text(K::DIdVia), QString::number(v));
        EXPECT_EQ(s.ReportDist->record(0)->text(K::DKg), "400");
        s.TxtDes->setText("Siete bis");
        messages->pushAnswer(Answer::Yes);
        s.CmdGrabar_Click();
        EXPECT_EQ(s.Modo_Edicion, "");
        EXPECT_EQ(s.Report->row(rowOf(s, "7")).text(K::ColNombre), "Siete bis");

        click(s, "8");
        messages->pushAnswer(Answer::No);
        s.cmdborrar_Click();
        EXPECT_EQ(scalar("select count(*) from rodeos").toInt(), 2);
        messages->pushAnswer(Answer::Yes);
        s.cmdborrar_Click();
        EXPECT_EQ(rowOf(s, "8"), -1);
        EXPECT_TRUE(s.cmdborrar->isEnabled());
    });
    EXPECT_EQ(scalar("select descripcion from rodeos where id = '7'").toString(), "Siete bis");
    EXPECT_EQ(scalar("select count(*) from viajes where id = ?", {v}).toInt(), 1);
    EXPECT_EQ(scalar("select fecha from viajes where id = ?", {v}).toDate(), QDate(2026, 1, 1));
    EXPECT_EQ(scalar("select count(*) from rodeos where id = '8'").toInt(), 0);
}

// Heads and priority typed in the list: Enter writes at once, otherwise
// the question; halves to even with the unloads following; refusals.
TEST_F(FrmRodeosTest, HeadsAndPriorityEditsInTheList) {
    herd("7", "Siete", 50, 2);
    conn().execute("insert into viajes (id, descripcion, turno, receta, orden, escenario, libre) "
                   "values (1, 'Engorde', 'Mañana', 10, 1, 1, 0)");
    conn().execute("insert into viajes_descarga (id_via, id_corral, porc, orden, agrupa) values (1, '7', 40, 2, -1)");
    openModal<FrmRodeos>(QStringLiteral("hac"), [&](FrmRodeos& s) {
        const int r = rowOf(s, "7");
        s.Report_KeyDown(Qt::Key_Return);
        EXPECT_TRUE(s.Report->applyEdit(r, K::ColCabezas, "1200"));
        EXPECT_TRUE(messages->messageTexts().isEmpty());
        EXPECT_EQ(scalar("select cabezas from rodeos").toInt(), 1200);
        EXPECT_EQ(s.Report->row(r).text(K::ColCabezas), "1.200");

        messages->pushAnswer(Answer::No);
        EXPECT_FALSE(s.Report->applyEdit(r, K::ColCabezas, "5"));
        EXPECT_EQ(messages->messageTexts(), QStringList{"confirma la accion?"});
        EXPECT_EQ(scalar("select cabezas from rodeos").toInt(), 1200);

        messages->clear();
        messages->pushAnswer(Answer::Yes);
        EXPECT_TRUE(s.Report->applyEdit(r, K::ColPrioridad, "3,5"));
        EXPECT_EQ(scalar("select Prioridad from rodeos").toInt(), 4);
        EXPECT_EQ(scalar("select orden from viajes_descarga").toInt(), 4);
        EXPECT_EQ(s.Report->row(r).text(K::ColPrioridad), "4");

        for (const char* bad : {"-5", "abc"}) {
            messages->clear();
            s.Report_KeyDown(Qt::Key_Return);
            messages->pushAnswer(Answer::Ok);
            EXPECT_FALSE(s.Report->applyEdit(r, K::ColCabezas, bad)) << bad;
            EXPECT_EQ(messages->calls().size(), 1) << bad;
            EXPECT_EQ(s.Report->row(r).text(K::ColCabezas), "1.200") << bad;
        }
        s.Report_KeyDown(Qt::Key_Return);
        messages->pushAnswer(Answer::Ok);
        EXPECT_FALSE(s.Report->applyEdit(r, K::ColPrioridad, "3000000000"));
        EXPECT_EQ(scalar("select Prioridad from rodeos").toInt(), 4);
    });
}

// The sync calls the milking exchange quietly first; 07 takes the line of 7.
TEST_F(FrmRodeosTest, HeadCountSyncWithTheExchangeStubbed) {
    herd("07", "Siete", 50, 1);
    openModal<FrmRodeos>(QStringLiteral("hac"), [&](FrmRodeos& s) {
        messages->pushAnswer(Answer::Ok);
        s.CmdSincro_Click();
        EXPECT_EQ(syncCalls, QList<bool>{true});
        EXPECT_EQ(messages->messageTexts(), QStringList{"No hay datos a sincronizar"});

        conn().execute("insert into Produccion_Lactea (Id, Fecha, Usuario, Turno, Total_Cabezas) "
                       "values (1, ?, 'u', 'M', 0)",
                       {QDateTime(QDate(2026, 2, 1), QTime())});
        conn().execute("insert into Detalle_Produccion_Lactea (Id, Rodeo, Cabezas, Litros) values (1, '7', 70, 0)");
        messages->clear();
        messages->pushAnswer(Answer::Ok);
        s.CmdSincro_Click();
        ASSERT_EQ(messages->messageTexts().size(), 1);
        EXPECT_TRUE(messages->messageTexts()[0].startsWith("Se sincronizaron correctamente con fecha de lectura "));
        EXPECT_TRUE(messages->messageTexts()[0].contains("Siete: 70 Cabezas"));
        EXPECT_EQ(s.Report->row(rowOf(s, "07")).text(K::ColCabezas), "70");
    });
    EXPECT_EQ(scalar("select cabezas from rodeos").toInt(), 70);
}

// The herd list and the trips list print to PDF; the trips frame lists;
// quick restarts of the timer give one tick; "Migrar al web" is not here.
TEST_F(FrmRodeosTest, PrintsTripsTimerAndMigration) {
    herd("7", "Siete", 100, 1);
    conn().execute("insert into lectura_comederos (id_cor, escenario, kgcab, porc) values ('7', 1, 8, 100)");
    conn().execute("insert into viajes (descripcion, fecha, hora, turno, receta, orden, escenario, libre) "
                   "values ('Engorde', ?, ?, 'Mañana', 10, 1, 1, 0)",
                   {QDate(2026, 1, 1), QDateTime(db::vbZeroDate(), QTime(8, 30))});
    const qint64 v = conn().lastInsertId();
    conn().execute("insert into viajes_descarga (id_via, id_corral, porc, orden, agrupa) values (?, '7', 50, 1, -1)",
                   {v});
    const QString pdfHerds = m_dir.file("rodeos.pdf"), pdfTrips = m_dir.file("viajes.pdf");
    openModal<FrmRodeos>(QStringLiteral("hac"), [&](FrmRodeos& s) {
        s.vistaPrevia = [&](ui::ReportGrid& g) {
            EXPECT_TRUE(g.printToPdf(&g == s.Report ? pdfHerds : pdfTrips));
        };
        s.CmdImprimir_Click();
        EXPECT_EQ(s.Report->printHeader(), "Listado de Corrales");

        click(s, "7");
        s.PushButton1_Click();
        EXPECT_TRUE(s.FrViajes->isVisible());
        s.Lista_Recetas.recetas = {{10, "Engorde", 40.0}};
        s.CmdVerTo_Click();
        ASSERT_EQ(s.ReportVia->recordCount(), 1);
        EXPECT_EQ(s.ReportVia->record(0)->text(K::VKg), "1.000");
        s.CmdImp_Click();
        EXPECT_EQ(s.ReportVia->printHeader(), "Listado de Viajes");

        // Three restarts in a row give one tick, 100 ms after the last: wait
        // for it (a loaded machine may take longer), then a while for any other.
        const int before = s.T1_Ticks;
        s.reiniciarT1();
        s.reiniciarT1();
        s.reiniciarT1();
        EXPECT_TRUE(test::processEventsUntil([&] { return s.T1_Ticks != before; }));
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 350) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        EXPECT_EQ(s.T1_Ticks, before + 1);

        messages->clear();
        messages->pushAnswer(Answer::Ok);
        s.CmdMigrar_Click();
        EXPECT_EQ(messages->messageTexts(), QStringList{"Pantalla no disponible en esta versión"});
    });
    EXPECT_GT(QFileInfo(pdfHerds).size(), 0);
    EXPECT_GT(QFileInfo(pdfTrips).size(), 0);
}

// A recipe whose nominal needs less than no water: its water goes to 0, and
// the herd's "Kg Totales" are those of the recipe so left on the first
// showing as on every later one (10 heads x 10 kg at 50 % of a 50 % recipe).
TEST_F(FrmRodeosTest, KgTotalesOfARecipeWithoutRoomForWaterFromTheFirstShowing) {
    herd("7", "Siete", 10, 1);
    conn().execute("insert into lectura_comederos (id_cor, escenario, kgcab, porc) values ('7', 1, 10, 100)");
    conn().execute("insert into alimentos (id, descripcion, ms, alimento, concentrado, mezcla, sobrante) "
                   "values (2, 'Silo', 0.5, -1, 0, 0, 0)");
    conn().execute("insert into dietas (id_dieta, descripcion, ms, nominal, delpro) values (20, 'Seca', -1, 60, 0)");
    conn().execute("insert into detalle_dieta (id_dieta, id_alim, cantidad, porc, orden, CTC, ptc, no_modif) "
                   "values (20, 2, 10, 0, 1, 20, 0, 0)");
    conn().execute("insert into detalle_dieta (id_dieta, id_alim, cantidad, porc, orden, CTC, ptc, no_modif) "
                   "values (20, 1, 0, 0, 2, 5, 0, 0)");
    conn().execute("insert into viajes (descripcion, fecha, hora, turno, receta, orden, escenario, libre) "
                   "values ('Seca', ?, ?, 'Mañana', 20, 0, 1, 0)",
                   {QDateTime(QDate(2024, 5, 2), QTime()), QDateTime(QDate(1899, 12, 30), QTime(6, 0))});
    conn().execute("insert into viajes_descarga (id_via, id_corral, porc, orden) values (?, '7', 50, 1)",
                   {scalar("select max(id) from viajes")});
    QStringList shown;
    for (int opening = 0; opening < 2; ++opening)
        openModal<FrmRodeos>(QStringLiteral("hac"), [&](FrmRodeos& s) {
            click(s, "7");
            ASSERT_EQ(s.ReportDist->recordCount(), 1);
            shown << s.ReportDist->record(0)->text(K::DKg);
        });
    EXPECT_EQ(shown, (QStringList{"100", "100"}));
    EXPECT_DOUBLE_EQ(scalar("select CTC from detalle_dieta where id_dieta = 20 and id_alim = 1").toDouble(), 0);
}

// With the readings following the recipes, the tick makes a scenario's
// kg the mean of its rows' recipes: 12 and 8 kg give 10.
TEST_F(FrmRodeosTest, TickWithReadingsFollowingRecipes) {
    herd("7", "Siete", 10, 1);
    conn().execute("insert into dietas (id_dieta, descripcion, ms, nominal, delpro) values (11, 'Recria', 0, 0, 0)");
    for (auto [dieta, kg] : {std::pair{10, 7.0}, {10, 5.0}, {11, 8.0}})
        conn().execute("insert into detalle_dieta (id_dieta, id_alim, cantidad, porc, orden, CTC, ptc, no_modif) "
                       "values (?, 1, ?, 0, 1, 0, 0, 0)",
                       {dieta, kg});
    G().Actualizar_Lectura = true;
    openModal<FrmRodeos>(QStringLiteral("hac"), [&](FrmRodeos& s) {
        s.cmdagregar_Click();
        s.ReportDist->applyEdit(distRow(s, 0), K::DEscenario, "Normal");
        s.ReportDist->applyEdit(distRow(s, 0), K::DReceta, "Engorde");
        s.ReportDist_ItemButtonClick(distRow(s, 0), K::DInsertar);
        s.ReportDist->applyEdit(distRow(s, 1), K::DEscenario, "Normal");
        s.ReportDist->applyEdit(distRow(s, 1), K::DReceta, "Recria");
        s.T1_Timer();
        EXPECT_EQ(s.ReportA->record(0)->text(K::AKg), "10,00");
        EXPECT_EQ(s.ReportA->record(0)->text(K::AFinal), "10,00");
    });
    G().Actualizar_Lectura = false;
}

// At 1024 and 1366 px the herd form shows every caption and combo text whole
// and a long name from its beginning.
TEST_F(FrmRodeosTest, CaptionsAndTextsWholeAtBothScreenWidths) {
    conn().execute("update corral set descripcion = 'Corral del molino viejo' where id_corral = 1");
    herd("1", "Rodeo de vacas en ordeñe del tambo norte", 100, 1);
    for (const QSize size : {QSize(1024, 768), QSize(1366, 768)}) {
        SCOPED_TRACE(size.width());
        openModal<FrmRodeos>(QStringLiteral("hac"), [&](FrmRodeos& s) {
            s.resize(size);
            QCoreApplication::processEvents();
            EXPECT_LE(s.width(), size.width());
            click(s, "1");
            QCoreApplication::processEvents();
            for (QLabel* l : s.frf->findChildren<QLabel*>())
                if (l->isVisible()) EXPECT_GE(l->width(), l->sizeHint().width()) << l->text().toStdString();
            ASSERT_TRUE(s.CmbCorral->lineEdit());
            EXPECT_EQ(s.CmbCorral->currentText(), "Corral del molino viejo");
            EXPECT_GE(s.CmbCorral->lineEdit()->width(),
                      s.CmbCorral->fontMetrics().horizontalAdvance(s.CmbCorral->currentText()));
            EXPECT_EQ(s.TxtDes->text(), "Rodeo de vacas en ordeñe del tambo norte");
            EXPECT_EQ(s.TxtDes->cursorPosition(), 0);
            test::saveShot(&s, QStringLiteral("FrmRodeos-%1").arg(size.width()));
        });
    }
}

// The detail's editable boxes ("Categoria", "Actividad", "Corral") closed
// with names too long for them, at both desktops in both looks: each shows
// its name cut apart from the box's other entries, within its room, and
// whole as its tooltip; the cut is only drawn, the box's text (what the
// save stores) stays whole; the box that takes the focus shows its whole
// name again, and cut once it loses it.
TEST_F(FrmRodeosTest, ClosedEditableBoxesShowLongNamesCutApart) {
    const QString norte = QStringLiteral("Novillos de terminación pesados lote norte");
    const QString sur = QStringLiteral("Novillos de terminación pesados lote sur");
    conn().execute("insert into categorias_hacienda (id_cat, categoria, engorde_diario) values (2, ?, 0), (3, ?, 0)",
                   {norte, sur});
    conn().execute("insert into actividad (id, descripcion) values (2, 'Engorde a corral del sector norte'), "
                   "(3, 'Engorde a corral del sector sur')");
    conn().execute("insert into corral (id_corral, descripcion, id_actividad) values (2, 'Corral de encierre del "
                   "molino viejo norte', 2), (3, 'Corral de encierre del molino viejo sur', 3)");
    conn().execute("insert into rodeos (id, id_cat, descripcion, cabezas, Prioridad, actividad, corral, produce) "
                   "values ('1', 2, 'Rodeo 1', 50, 1, 2, 2, 1), ('2', 3, 'Rodeo 2', 50, 2, 3, 3, 1)");
    test::forEachDesktop([&](const test::DesktopLook&, int ancho, const QRect&, const QString& donde) {
        openModal<FrmRodeos>(QStringLiteral("hac"), [&](FrmRodeos& s) {
            s.resize(ancho, 700);
            test::settleLayouts();
            QStringList leidos[3];
            QImage pintadas[2];  // the category box as it is painted
            for (const QString& id : {QStringLiteral("1"), QStringLiteral("2")}) {
                click(s, id);
                test::settleLayouts();
                s.cmdcancelar->setFocus();
                QCoreApplication::processEvents();
                pintadas[id == QStringLiteral("2")] = s.CmbCat->lineEdit()->grab().toImage();
                if (id == QStringLiteral("2")) test::saveShot(&s, QStringLiteral("FrmRodeos-cajas-") + donde);
                const QComboBox* cajas[3] = {s.CmbCat, s.CmbAct, s.CmbCorral};
                for (int c = 0; c < 3; ++c) {
                    QComboBox* caja = const_cast<QComboBox*>(cajas[c]);
                    const QString entero = caja->currentText();
                    const QString leido = ui::shownText(caja);
                    EXPECT_LE(QFontMetricsF(caja->font()).horizontalAdvance(leido),
                              caja->lineEdit()->contentsRect().width())
                        << leido.toStdString();
                    leidos[c] << leido;
                    if (leido == entero) continue;
                    EXPECT_TRUE(leido.contains(QChar(0x2026))) << leido.toStdString();
                    QHelpEvent tip(QEvent::ToolTip, QPoint(5, 5), caja->lineEdit()->mapToGlobal(QPoint(5, 5)));
                    QApplication::sendEvent(caja->lineEdit(), &tip);
                    EXPECT_EQ(QToolTip::isVisible() ? QToolTip::text() : QString(), entero);
                }
                EXPECT_EQ(s.CmbCat->currentText(), id == QStringLiteral("1") ? norte : sur);
            }
            QToolTip::hideText();
            // Two names that begin alike never read alike, however they are cut.
            for (int c = 0; c < 3; ++c) EXPECT_NE(leidos[c][0], leidos[c][1]) << leidos[c][0].toStdString();
            EXPECT_NE(leidos[0][1], sur);  // too long for the box at every desktop
            EXPECT_NE(pintadas[0], pintadas[1]);  // painted cut apart, not clipped alike
            // Whole while the box has the focus, cut again when it goes.
            s.cmdmodificar->click();
            ASSERT_TRUE(test::activate(&s));
            s.CmbCat->setFocus();
            QCoreApplication::processEvents();
            ASSERT_TRUE(s.CmbCat->hasFocus() || s.CmbCat->lineEdit()->hasFocus())
                << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "none");
            EXPECT_EQ(ui::shownText(s.CmbCat), sur);
            s.TxtDes->setFocus();
            QCoreApplication::processEvents();
            EXPECT_EQ(ui::shownText(s.CmbCat), leidos[0][1]);
            EXPECT_EQ(s.CmbCat->currentText(), sur);
            s.cmdcancelar->click();
        });
    });
}

// Long names, in either look and at either desktop. A click on a long-named
// herd, the next one reached by the Down key and a drag over the rows at
// the list's right edge leave the herds list where it stands sideways (its
// "ID" column and its group rows' start in sight). The detail frame keeps
// its design width;
// inside it the readings keep their figures and row buttons inside the
// grid, which does not scroll sideways, and the distribution tells apart
// two recipes that begin alike however much it cuts them, each cut name
// shown whole as a tooltip.
TEST_F(FrmRodeosTest, LongNamesKeepTheDetailInsideAndReadApart) {
    const QString largo = QStringLiteral("Novillos pesados lote de terminación norte");
    const QString silo = QStringLiteral("Dieta de terminación con silo de maíz");
    const QString grano = QStringLiteral("Dieta de terminación con grano húmedo");
    for (int h = 1; h <= 4; ++h) herd(QString::number(h), h == 2 ? largo : QStringLiteral("Rodeo %1").arg(h), 50, h);
    conn().execute("update escenarios set descripcion = 'Escenario de Primavera con pasto' where id = 1");
    conn().execute("insert into escenarios (id, descripcion) values (2, 'Escenario de Invierno con silo de maíz')");
    for (int e : {1, 2})
        conn().execute("insert into lectura_comederos (id_cor, escenario, kgcab, porc) values ('2', ?, 10, 100)", {e});
    for (const auto& [id, nombre] : {std::pair{11, silo}, {12, grano}}) {
        conn().execute("insert into dietas (id_dieta, descripcion, ms, nominal, delpro) values (?, ?, 0, 0, 0)", {id, nombre});
        conn().execute("insert into viajes (descripcion, fecha, hora, turno, receta, orden, escenario, libre) "
                       "values (?, ?, ?, 'Mañana', ?, 0, 1, 0)",
                       {nombre, QDateTime(QDate::currentDate(), QTime()), QDateTime(QDate(1899, 12, 30), QTime(id - 5, 0)),
                        id});
        conn().execute("insert into viajes_descarga (id_via, id_corral, porc, orden, agrupa) "
                       "values ((select max(id) from viajes), '2', 50, 1, -1)");
    }
    test::forEachDesktop([&](const test::DesktopLook&, int, const QRect&, const QString& donde) {
        openModal<FrmRodeos>(QStringLiteral("hac"), [&](FrmRodeos& s) {
            test::settleLayouts();
            ASSERT_TRUE(test::activate(&s));  // the keys go where the focus is
            QTreeView* herds = s.Report->view();
            const QRect fila = test::cellRect(*s.Report, rowOf(s, "2"), K::ColNombre);
            ASSERT_FALSE(fila.isEmpty());
            const QPoint borde(std::min(fila.right(), herds->viewport()->width()) - 4, fila.center().y());
            QTest::mouseClick(herds->viewport(), Qt::LeftButton, {}, borde);
            ASSERT_EQ(s.Rodeo_Seleccionado, "2");
            test::settleLayouts();
            test::saveShot(&s, QStringLiteral("FrmRodeos-largos-") + donde);
            EXPECT_EQ(herds->horizontalScrollBar()->value(), 0);
            EXPECT_EQ(s.Fr->width(), 9495 / 15);

            ASSERT_EQ(s.ReportA->recordCount(), 2);
            EXPECT_EQ(test::columnsNotInside(*s.ReportA), QStringList());
            for (const QString& cut : test::cutCells(*s.ReportA))
                EXPECT_TRUE(cut.contains(QStringLiteral("/Escenario: "))) << cut.toStdString();

            ASSERT_EQ(s.ReportDist->recordCount(), 2);
            EXPECT_EQ(test::columnsNotInside(*s.ReportDist), QStringList());
            QTreeView* dist = s.ReportDist->view();
            int filas[2] = {-1, -1};
            for (int r = 0; r < s.ReportDist->rowCount(); ++r)
                if (const ui::ReportRecord* rec = s.ReportDist->row(r).record())
                    filas[rec->text(K::DReceta) == silo ? 0 : 1] = r;
            ASSERT_TRUE(filas[0] >= 0 && filas[1] >= 0);
            const auto celda = [&](int r) { return test::cellRect(*s.ReportDist, r, K::DReceta); };
            EXPECT_NE(dist->viewport()->grab(celda(filas[0])).toImage(), dist->viewport()->grab(celda(filas[1])).toImage());
            const QStringList cortadas = test::cutCells(*s.ReportDist);
            for (int i : {0, 1}) {
                const QString nombre = i == 0 ? silo : grano;
                const QPoint at = celda(filas[i]).center();
                QHelpEvent e(QEvent::ToolTip, at, dist->viewport()->mapToGlobal(at));
                QApplication::sendEvent(dist->viewport(), &e);
                const bool cortada = cortadas.contains(QString::number(filas[i]) + QStringLiteral("/Receta: ") + nombre);
                EXPECT_EQ(QToolTip::isVisible() ? QToolTip::text() : QString(), cortada ? nombre : QString());
                QToolTip::hideText();
            }

            test::systemKey(Qt::Key_Down);
            EXPECT_EQ(s.Rodeo_Seleccionado, "3");
            EXPECT_EQ(herds->horizontalScrollBar()->value(), 0);
            herds->horizontalScrollBar()->setValue(0);
            QTest::mousePress(herds->viewport(), Qt::LeftButton, {}, borde);
            QTest::mouseMove(herds->viewport(), borde + QPoint(2, 0));
            QTest::qWait(300);
            QTest::mouseRelease(herds->viewport(), Qt::LeftButton, {}, borde + QPoint(2, 0));
            EXPECT_EQ(herds->horizontalScrollBar()->value(), 0);

            // The list is wider than its frame by design; a typed cell's
            // editor brings the cell into sight.
            for (const int col : {int(K::ColPrioridad), int(K::ColCabezas)}) {
                herds->horizontalScrollBar()->setValue(0);
                ASSERT_TRUE(s.Report->editItem(rowOf(s, "3"), col));
                test::settleLayouts();
                QWidget* editor = QApplication::focusWidget();
                ASSERT_TRUE(editor && herds->viewport()->isAncestorOf(editor)) << col;
                const QRect shown(editor->mapTo(herds->viewport(), QPoint(0, 0)), editor->size());
                // In sight from its start, all but the grid line at the
                // list's right edge (the scroll bar's last pixels).
                EXPECT_TRUE(shown.left() >= 0 && herds->viewport()->rect().intersected(shown).width() >= shown.width() - 4)
                    << col << " " << donde.toStdString() << " editor " << shown.x() << "+" << shown.width() << " in "
                    << herds->viewport()->width();
                test::systemKey(Qt::Key_Escape);
            }
        });
    });
}

// A person at 1024x768 or 1366x768, in the offscreen desktop's look and in a
// VNC desktop's: the screen opens inside the desktop with the detail frame
// at its design width and the herds list taking what is left; once a herd
// is clicked and "Modificar" pressed, every button lies inside the window
// and the desktop, no control hides another, the readings and the
// distribution show three whole rows each, the distribution's columns lie
// inside it beside its vertical scroll bar, and a click on the insert
// button of its last row adds a trip row.
TEST_F(FrmRodeosTest, FitsTheDesktopAndShowsThreeRowsInEachGrid) {
    herd("1", "Rodeo de vacas en ordeñe del tambo norte", 100, 1);
    for (int h = 2; h <= 12; ++h) herd(QString::number(h), QStringLiteral("Rodeo %1").arg(h), 50 + h, h);
    for (int e = 2; e <= 4; ++e)
        conn().execute("insert into escenarios (id, descripcion) values (?, ?)", {e, QStringLiteral("Escenario %1").arg(e)});
    for (int e = 1; e <= 4; ++e)
        conn().execute("insert into lectura_comederos (id_cor, escenario, kgcab, porc) values ('1', ?, 10, 100)", {e});
    for (int t = 0; t < 9; ++t) {
        conn().execute("insert into viajes (descripcion, fecha, hora, turno, receta, orden, escenario, libre) "
                       "values ('Engorde', ?, ?, 'Mañana', 10, ?, 1, 0)",
                       {QDateTime(QDate::currentDate(), QTime()), QDateTime(QDate(1899, 12, 30), QTime(6 + t, 0)), t});
        conn().execute("insert into viajes_descarga (id_via, id_corral, porc, orden, agrupa) "
                       "values ((select max(id) from viajes), '1', 10, 1, -1)");
    }
    std::map<QString, int> resto;  // the window's width less the herds list's, by look and desktop
    test::forEachDesktop([&](const test::DesktopLook&, int, const QRect& room, const QString& donde) {
        // The main window up, as the screen's owner: its frame tells how
        // much the window system adds around the screen.
        window().show();
        openModal<FrmRodeos>(QStringLiteral("hac"), [&](FrmRodeos& s) {
            QCoreApplication::processEvents();
            EXPECT_TRUE(room.contains(s.frameGeometry()));
            EXPECT_EQ(s.Fr->width(), 9495 / 15);
            resto[donde] = s.width() - s.FrHac->width();
            QTreeView* herds = s.Report->view();
            const QRect fila = test::cellRect(*s.Report, rowOf(s, "1"), K::ColNombre);
            ASSERT_FALSE(fila.isEmpty());
            QTest::mouseClick(herds->viewport(), Qt::LeftButton, {}, fila.center());
            ASSERT_EQ(s.Rodeo_Seleccionado, "1");
            QTest::mouseClick(s.cmdmodificar, Qt::LeftButton);
            ASSERT_EQ(s.Modo_Edicion, "modificar");
            test::settleLayouts();
            test::saveShot(&s, QStringLiteral("FrmRodeos-") + donde);
            EXPECT_EQ(test::buttonsOutside(&s, room), QStringList());
            EXPECT_EQ(test::overlappingControls(&s), QStringList());
            ASSERT_EQ(s.ReportA->recordCount(), 4);
            EXPECT_GE(test::wholeRowsShown(*s.ReportA), 3);
            ASSERT_EQ(s.ReportDist->recordCount(), 9);
            EXPECT_GE(test::wholeRowsShown(*s.ReportDist), 3);
            // Its rows scroll up and down; its columns, row buttons among
            // them, still lie inside it.
            EXPECT_TRUE(s.ReportDist->view()->verticalScrollBar()->isVisible());
            EXPECT_EQ(test::columnsNotInside(*s.ReportDist), QStringList());

            // The insert button of the last trip row, brought into the
            // grid's view as its scroll bar would, then clicked.
            QTreeView* dist = s.ReportDist->view();
            const int ultima = distRow(s, s.ReportDist->recordCount() - 1);
            QRect boton = test::cellRect(*s.ReportDist, ultima, K::DInsertar);
            dist->scrollTo(dist->indexAt(boton.center()));
            EXPECT_EQ(dist->horizontalScrollBar()->value(), 0);
            boton = test::cellRect(*s.ReportDist, ultima, K::DInsertar);
            ASSERT_TRUE(dist->viewport()->rect().contains(boton));
            QTest::mouseClick(dist->viewport(), Qt::LeftButton, {}, QPoint(boton.right() - 6, boton.center().y()));
            EXPECT_EQ(s.ReportDist->recordCount(), 10);
            test::settleLayouts();
            EXPECT_EQ(test::columnsNotInside(*s.ReportDist), QStringList());
        });
    });
    // What the wider window gives (20250 twips at 1366, the desktop's width
    // at 1024) all goes to the list.
    for (const test::DesktopLook& look : test::kDesktopLooks) {
        const QString l = QString::fromLatin1(look.name);
        EXPECT_EQ(resto[l + "-1366"], resto[l + "-1024"]) << look.name;
    }
}

// Three hundred herds whose long names begin alike ("Vaquillonas preñadas
// lote 12 corral 3 este" beside "… corral 13 este", "Vacas en ordeñe alta
// producción …", "Novillos pesados lote …"), at 1024 and 1366 in 9 and 12
// points: the herds grid fits the room the screen gives it, with no
// sideways scroll and every heading whole; the names are cut in their
// middle, no two alike, and
// read whole in their tooltips.
TEST_F(FrmRodeosTest, ThreeHundredLongNamesFitTheGridAndReadApart) {
    const auto nombre = [](int h) {
        switch (h % 3) {
        case 0: return test::farmHerd(h);
        case 1: return QStringLiteral("Vaquillonas preñadas lote %1 corral %2 este").arg(h % 40).arg(h);
        default:
            return QStringLiteral("Vacas en ordeñe alta producción %1 turno %2")
                .arg(h % 2 ? QStringLiteral("primer") : QStringLiteral("segundo"))
                .arg(h);
        }
    };
    for (int h = 1; h <= 300; ++h) herd(QString::number(h), nombre(h), 50, h);
    int cortadas = 0;
    test::forEachDesktop([&](const test::DesktopLook&, int, const QRect&, const QString& donde) {
        openModal<FrmRodeos>(QStringLiteral("hac"), [&](FrmRodeos& s) {
            test::settleLayouts();
            // A column of hundreds of names is cut apart once its width has
            // stayed put a moment.
            QTest::qWait(400);
            test::settleLayouts();
            test::saveShot(&s, QStringLiteral("FrmRodeos-300-") + donde);
            ASSERT_EQ(s.Report->recordCount(), 300);
            // At 1024 the room beside the herd's detail (its design width)
            // does not hold every heading on two lines: they are cut to their
            // first letters (whole in their tooltips) before the grid
            // scrolls sideways.
            QStringList fuera = test::columnsNotInside(*s.Report);
            const QStringList titulos = fuera.filter(QStringLiteral("heading cut: "));
            for (const QString& t : titulos) fuera.removeAll(t);
            EXPECT_EQ(fuera, QStringList());
            if (!donde.endsWith(QLatin1String("1024"))) {
                EXPECT_EQ(titulos, QStringList());
            }
            EXPECT_EQ(test::cutTextsAlike(*s.Report), QStringList());
            QTreeView* herds = s.Report->view();
            const QString prefijo = QStringLiteral("/Nombre del Rodeo: ");
            for (const QString& cut : test::cutCells(*s.Report)) {
                if (!cut.contains(prefijo)) continue;
                ++cortadas;
                // The first cut name in sight reads whole in its tooltip.
                const int fila = cut.section(u'/', 0, 0).toInt();
                const QRect celda = test::cellRect(*s.Report, fila, K::ColNombre);
                if (!herds->viewport()->rect().contains(celda)) continue;
                QHelpEvent e(QEvent::ToolTip, celda.center(), herds->viewport()->mapToGlobal(celda.center()));
                QApplication::sendEvent(herds->viewport(), &e);
                EXPECT_EQ(QToolTip::isVisible() ? QToolTip::text() : QString(), cut.section(prefijo, 1));
                QToolTip::hideText();
                break;
            }
        });
    });
    EXPECT_GT(cortadas, 0);
}

// Herds of one, four and eight scenarios on one screen: selecting each in
// turn, the screen keeps the height its load gave it (inside the desktop),
// and the scenario totals stay inside the distribution box, every one of
// them reachable; the rows above them keep three whole rows.
TEST_F(FrmRodeosTest, ScenarioTotalsStayInsideTheDistributionBox) {
    const char* nombres[] = {"Escenario de Primavera con pasto", "Escenario de Verano con pasto",
                             "Escenario de Verano con silaje", "Escenario de Verano con silaje y grano",
                             "Escenario de Otoño con pasto", "Escenario de Otoño con silaje",
                             "Escenario de Invierno con silaje", "Escenario de Invierno con grano"};
    conn().execute("update escenarios set descripcion = ? where id = 1", {QString::fromUtf8(nombres[0])});
    for (int e = 2; e <= 8; ++e)
        conn().execute("insert into escenarios (id, descripcion) values (?, ?)", {e, QString::fromUtf8(nombres[e - 1])});
    // Herd h (pen h) eats in the first 1, 4 or 8 scenarios, a trip in each.
    for (const auto& [h, escenarios] : {std::pair{1, 1}, {2, 4}, {3, 8}}) {
        conn().execute("insert into corral (id_corral, descripcion, id_actividad) values (?, ?, 1)",
                       {10 + h, QStringLiteral("Corral %1 norte").arg(10 + h)});
        conn().execute("insert into rodeos (id, id_cat, descripcion, cabezas, Prioridad, actividad, corral, produce) "
                       "values (?, 1, ?, 100, ?, 1, ?, 0)",
                       {QString::number(h), QStringLiteral("Novillos lote %1 de terminación norte").arg(h), h, 10 + h});
        for (int e = 1; e <= escenarios; ++e) {
            conn().execute("insert into lectura_comederos (id_cor, escenario, kgcab, porc) values (?, ?, 10, 100)",
                           {QString::number(h), e});
            conn().execute("insert into viajes (descripcion, fecha, hora, turno, receta, orden, escenario, libre) "
                           "values ('Engorde', ?, ?, 'Mañana', 10, ?, ?, 0)",
                           {QDateTime(QDate::currentDate(), QTime()), QDateTime(QDate(1899, 12, 30), QTime(6 + e, 0)),
                            e, e});
            conn().execute("insert into viajes_descarga (id_via, id_corral, porc, orden, agrupa) "
                           "values ((select max(id) from viajes), ?, 100, 1, -1)",
                           {QString::number(h)});
        }
    }
    test::forEachDesktop([&](const test::DesktopLook&, int, const QRect& room, const QString& donde) {
        window().show();
        openModal<FrmRodeos>(QStringLiteral("hac"), [&](FrmRodeos& s) {
            test::settleLayouts();
            const QRect abierta = s.frameGeometry();
            EXPECT_TRUE(room.contains(abierta));
            for (const char* id : {"1", "3", "2", "3", "1"}) {
                SCOPED_TRACE(id);
                QTreeView* herds = s.Report->view();
                const QRect fila = test::cellRect(*s.Report, rowOf(s, id), K::ColNombre);
                ASSERT_FALSE(fila.isEmpty());
                QTest::mouseClick(herds->viewport(), Qt::LeftButton, {}, fila.center());
                ASSERT_EQ(s.Rodeo_Seleccionado, id);
                test::settleLayouts();
                EXPECT_EQ(s.frameGeometry(), abierta);
                const int escenarios = QString::fromLatin1(id) == "1" ? 1 : QString::fromLatin1(id) == "2" ? 4 : 8;
                ASSERT_EQ(s.ReportDist->totalRecordCount(), escenarios);
                // The totals lie inside the box, under the rows.
                QTreeView* totales = s.ReportDist->findChild<QTreeView*>(QStringLiteral("reportTotals"));
                ASSERT_NE(totales, nullptr);
                ASSERT_TRUE(totales->isVisible());
                const QRect enCaja(totales->mapTo(s.FrD, QPoint(0, 0)), totales->size());
                EXPECT_TRUE(s.FrD->rect().contains(enCaja));
                EXPECT_GE(test::wholeRowsShown(*s.ReportDist), std::min(3, escenarios));
                // Each total reachable: shown, or scrolled to.
                for (int t = 0; t < escenarios; ++t) {
                    const QModelIndex i = totales->model()->index(t, K::DEscenario);
                    totales->scrollTo(i);
                    EXPECT_TRUE(totales->viewport()->rect().contains(totales->visualRect(i))) << t;
                }
                test::saveShot(&s, QStringLiteral("FrmRodeos-totales-") + id + QLatin1Char('-') + donde);
            }
        });
    });
}
