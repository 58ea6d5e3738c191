#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>

#include "AuditDb.h"
#include "CellFit.h"
#include "audit/AuditHousekeeping.h"
#include "audit/FrmAuditoria.h"
#include "core/ui/WaitFrame.h"
#include "core/ui/controls/DatePicker.h"
#include "core/ui/grid/ReportGrid.h"
#include "prescriptions/FrmVerPres.h"
#include "prescriptions/Relink.h"
#include "shell/AuditScreens.h"

using namespace pellavo;
using namespace pellavo::audit;
using pellavo::test::AuditDbTest;
using ui::Answer;

namespace {

QDate asDate(const QVariant& v) {
    if (v.typeId() == QMetaType::QDateTime) return v.toDateTime().date();
    if (v.typeId() == QMetaType::QDate) return v.toDate();
    return QDate::fromString(v.toString().left(10), Qt::ISODate);
}

class Housekeeping : public AuditDbTest {
protected:
    void SetUp() override {
        AuditDbTest::SetUp();
        G().Fecha_Datos_Reales = QDate(2024, 5, 6);
        fixture();
    }
    void TearDown() override {
        if (!m_trigger.isEmpty()) conn().execute(QStringLiteral("drop trigger ") + m_trigger);
        AuditDbTest::TearDown();
    }
    // A statement the database refuses: a trigger on table and event that
    // fails when its condition holds (on the new or old row).
    void forceFailure(const QString& event, const QString& table, const QString& when) {
        m_trigger = QStringLiteral("falla_limpieza");
        if (GetParam() == db::Engine::Sqlite)
            conn().execute(QStringLiteral("create trigger %1 before %2 on %3 when %4 begin select raise(abort, "
                                          "'registro bloqueado'); end")
                               .arg(m_trigger, event, table, when));
        else
            conn().execute(QStringLiteral("create trigger %1 before %2 on %3 for each row begin if %4 then signal "
                                          "sqlstate '45000' set message_text = 'registro bloqueado'; end if; end")
                               .arg(m_trigger, event, table, when));
    }
    void dropFailure() {
        conn().execute(QStringLiteral("drop trigger ") + m_trigger);
        m_trigger.clear();
    }
    void loadRange(FrmAuditoria& s) {
        s.DTdesde->setValue(day(1));
        s.DThasta->setValue(day(31));
        s.CmdVer_Click();
    }
    // The displayed row whose cell holds text (under a trip when given).
    static int rowOf(const ui::ReportGrid& g, int cell, const QString& text, const QString& trip = {}) {
        for (int i = 0; i < g.rowCount(); ++i) {
            const ui::ReportRow r = g.row(i);
            if (r.isGroupRow() || r.text(cell) != text) continue;
            const ui::ReportRecord* parent = r.record()->parentRecord();
            if (trip.isEmpty() || (parent && parent->text(0) == trip)) return i;
        }
        return -1;
    }
    static void select(ui::ReportGrid& g, const QList<int>& rows) {
        g.clearSelection();
        for (int i : rows) {
            ASSERT_GE(i, 0);
            g.row(i).setSelected(true);
        }
    }
    static QStringList marked(const ui::ReportGrid& g, int cell = 0) {
        QStringList out;
        for (int i = 0; i < g.recordCount(); ++i)
            if (marcadoDuplicado(g.record(i))) out << g.record(i)->text(cell);
        return out;
    }
    qint64 count(const QString& sql, const db::Params& p = {}) { return scalar(sql, p).toLongLong(); }
    QDate tripDate(int id) { return asDate(scalar(QStringLiteral("select fecha from lectura_viajes where id = ?"), {id})); }
    // What the commands may change, to compare before and after a failure.
    QStringList snapshot() {
        QStringList out;
        for (const char* sql : {"select id, fecha, id_pres, id_prg, kg_tot_pres, kg_tot_real, cab_tot from lectura_viajes "
                                "order by id",
                                "select id_mod, id_viaje, kg_prescriptos from lectura_carga order by id_mod",
                                "select id_mod, id_viaje, kg_prescriptos from lectura_descarga order by id_mod"}) {
            auto rs = conn().open(QString::fromLatin1(sql));
            for (; !rs->eof(); rs->moveNext()) {
                QStringList row;
                for (int i = 0; i < rs->fieldCount(); ++i) {
                    const QVariant v = rs->value(i);
                    row << (v.isNull() ? QStringLiteral("null")
                                       : (i == 1 && QString::fromLatin1(sql).contains("fecha"))
                                             ? asDate(v).toString(Qt::ISODate)
                                             : QString::number(v.toDouble()));
                }
                out << row.join(u',');
            }
        }
        return out;
    }

    QString m_trigger;
};

}  // namespace

// Trips equal in the seven compared cells: the first stays, the later ones
// go red in cells 0 to 10 (a hidden one too); a trip differing only in its
// prescribed kilos is no duplicate. "Eliminar Duplicados" deletes the red
// trips with their lines, reloads the view and leaves it ungrouped.
TEST_P(Housekeeping, DuplicateTripsAreMarkedAndDeletedWithTheirLines) {
    reading(106, day(5), 1, 10, 2, QStringLiteral("Otra"), 500);
    reading(107, day(5), 1, 10, 2, QStringLiteral("Otra"), 500);
    unload(107, 6, QStringLiteral("Rodeo B"), 10, 1, 1, 1, 0, 0, at(7, 0), 2);  // 0 kg: still equal
    reading(108, day(5), 1, 10, 2, QStringLiteral("Otra"), 600);
    FrmAuditoria s;
    loadRange(s);
    ASSERT_EQ(s.Report->recordCount(), 7);
    ASSERT_EQ(s.Report->record(5)->text(0), QStringLiteral("107"));
    s.Report->record(5)->setVisible(false);  // hidden by a filter
    s.Report->populate();
    s.mnubus_Click();
    EXPECT_EQ(marked(*s.Report), (QStringList{"106", "107"}));
    const ui::ReportRecord* r = s.Report->record(4);
    ASSERT_EQ(r->text(0), QStringLiteral("106"));
    for (int c = 0; c <= 10; ++c) EXPECT_EQ(r->item(c)->backColor(), ui::colorFromBgr(255)) << c;
    EXPECT_NE(r->item(11)->backColor(), ui::colorFromBgr(255));
    EXPECT_FALSE(s.FrEspere->isVisible());

    // No: nothing goes. Yes: the shown red row goes, the hidden one stays.
    m_msgs->pushAnswer(Answer::No);
    s.elimDup_Click();
    EXPECT_EQ(count("select count(*) from lectura_viajes"), 8);
    s.Columna_Agrupada = 4;
    m_msgs->pushAnswer(Answer::Yes);
    s.elimDup_Click();
    EXPECT_EQ(m_msgs->calls().last().text,
              QStringLiteral("Este proceso eliminará los registros en color rojo(duplicados) ¿Esta Seguro? "));
    EXPECT_EQ(m_msgs->calls().last().title, QStringLiteral("Eliminar"));
    EXPECT_EQ(count("select count(*) from lectura_viajes where id in (104, 106, 107, 108)"), 3);
    EXPECT_EQ(count("select count(*) from lectura_viajes where id = 106"), 0);
    EXPECT_EQ(s.Columna_Agrupada, kSinAgrupar);
    EXPECT_TRUE(marked(*s.Report).isEmpty());
    EXPECT_EQ(s.Report->recordCount(), 6);

    s.mnubus_Click();
    EXPECT_EQ(marked(*s.Report), QStringList{"107"});
    m_msgs->pushAnswer(Answer::Yes);
    s.elimDup_Click();
    EXPECT_EQ(count("select count(*) from lectura_viajes where id = 107"), 0);
    EXPECT_EQ(count("select count(*) from lectura_descarga where id_viaje = 107"), 0);
    EXPECT_EQ(m_msgs->calls().size(), 3);  // the questions only
}

// In the loads view the compared cells are the line's; the red line alone
// goes, by its id_mod, and its trip's real kilos are summed again. A
// failure deletes nothing and keeps the marks.
TEST_P(Housekeeping, DuplicateLinesAreDeletedByTheirIdAndAFailureChangesNothing) {
    const qint64 dup = load(101, 2, QStringLiteral("Silo"), 100, 125, at(8, 5), 1);
    FrmAuditoria s;
    s.OptCargas_Click();
    loadRange(s);
    s.mnubus_Click();
    EXPECT_EQ(marked(*s.Report, colc::IdMod), QStringList{QString::number(dup)});

    forceFailure(QStringLiteral("delete"), QStringLiteral("lectura_carga"), QStringLiteral("1 = 1"));
    const QStringList before = snapshot();
    m_msgs->pushAnswer(Answer::Yes);
    s.elimDup_Click();
    EXPECT_EQ(snapshot(), before);
    EXPECT_TRUE(messages().last().contains(QStringLiteral("registro bloqueado")));
    EXPECT_TRUE(messages().last().endsWith(QStringLiteral("en procedimiento elimDup_Click de Formulario FrmAuditoria")));
    EXPECT_EQ(m_msgs->calls().last().title, QStringLiteral("Error en elimDup_Click "));
    EXPECT_EQ(marked(*s.Report, colc::IdMod), QStringList{QString::number(dup)});
    dropFailure();

    m_msgs->pushAnswer(Answer::Yes);
    s.elimDup_Click();
    EXPECT_EQ(count("select count(*) from lectura_carga where id_viaje = 101"), 4);
    EXPECT_EQ(count("select count(*) from lectura_carga where id_mod = ?", {dup}), 0);
    EXPECT_DOUBLE_EQ(scalar("select kg_tot_real from lectura_viajes where id = 101").toDouble(), 1265);
    EXPECT_EQ(count("select count(*) from lectura_viajes"), 5);
}

// "Eliminar Seleccion" in the trips view: a trip with its lines, a load and
// an unload line of another trip by their id_mod (that trip's real kilos and
// heads summed again), the heading row passed over; all in one transaction.
TEST_P(Housekeeping, DeleteSelectionTakesTripsAndLinesTogetherOrNothing) {
    FrmAuditoria s;
    s.ChExp->setChecked(true);
    loadRange(s);
    auto pick = [&] {
        select(*s.Report, {rowOf(*s.Report, 0, QStringLiteral("103")),
                           rowOf(*s.Report, colv::Receta, QStringLiteral("Silo"), QStringLiteral("101")),
                           rowOf(*s.Report, colv::KgPres, QStringLiteral("Prescripto"), QStringLiteral("101")),
                           rowOf(*s.Report, colv::Receta, QStringLiteral("Rodeo B"), QStringLiteral("101"))});
    };
    pick();
    m_msgs->pushAnswer(Answer::No);
    s.CmdEliminar_Click();
    const QStringList before = snapshot();
    EXPECT_EQ(before.size(), 5 + 5 + 4);

    forceFailure(QStringLiteral("delete"), QStringLiteral("lectura_descarga"), QStringLiteral("old.Cabezas = 100"));
    m_msgs->pushAnswer(Answer::Yes);
    s.CmdEliminar_Click();
    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(m_msgs->calls().last().title, QStringLiteral("Error en CmdEliminar_Click "));
    EXPECT_EQ(m_msgs->calls().last().icon, ui::Icon::Critical);
    dropFailure();

    pick();
    m_msgs->pushAnswer(Answer::Yes);
    s.CmdEliminar_Click();
    EXPECT_EQ(m_msgs->calls().last().text, QStringLiteral("Desea eliminar los registros Seleccionados "));
    EXPECT_EQ(count("select count(*) from lectura_viajes where id = 103"), 0);
    EXPECT_EQ(count("select count(*) from lectura_descarga where id_viaje = 103"), 0);
    EXPECT_EQ(count("select count(*) from lectura_carga where id_viaje = 101"), 3);
    EXPECT_EQ(count("select count(*) from lectura_descarga where id_viaje = 101"), 2);
    EXPECT_DOUBLE_EQ(scalar("select kg_tot_real from lectura_viajes where id = 101").toDouble(), 1000 + 50 + 90);
    EXPECT_DOUBLE_EQ(scalar("select cab_tot from lectura_viajes where id = 101").toDouble(), 201);
    EXPECT_EQ(s.Report->recordCount(), 3);
    EXPECT_EQ(s.Columna_Agrupada, kSinAgrupar);
}

// "Modificar Fechas": the selected trips take the picked day (date only),
// their lines and links stay; line rows of the trips view name no trip; no
// trip selected says so and keeps the frame; in the loads view a line's
// trip changes. A failure on one trip changes none and keeps the frame.
TEST_P(Housekeeping, DateChangeSetsTheSelectedTripsDayOrNone) {
    FrmAuditoria s;
    s.resize(1024, 768);
    s.show();
    s.ChExp->setChecked(true);
    loadRange(s);
    EXPECT_TRUE(s.FrFecha->isHidden());
    s.modFec_Click();
    EXPECT_FALSE(s.FrFecha->isHidden());
    QCoreApplication::processEvents();
    test::saveShot(&s, QStringLiteral("FrmAuditoria-fecha"));
    EXPECT_EQ(test::overlappingControls(s.FrFecha), QStringList());
    EXPECT_GE(s.FrFecha->Label3->height(), s.FrFecha->Label3->heightForWidth(s.FrFecha->Label3->width()));
    EXPECT_TRUE(s.rect().contains(s.FrFecha->geometry()));

    s.FrFecha->DtFec->setValue(day(20));
    select(*s.Report, {rowOf(*s.Report, colv::Receta, QStringLiteral("Silo"), QStringLiteral("101"))});
    s.FrFecha->CmdAceptar->click();
    EXPECT_EQ(messages().last(),
              QStringLiteral("No hay viajes seleccionados. Seleccione los viajes cuya fecha desea modificar"));
    EXPECT_FALSE(s.FrFecha->isHidden());
    EXPECT_EQ(tripDate(101), day(3));

    forceFailure(QStringLiteral("update"), QStringLiteral("lectura_viajes"), QStringLiteral("new.id = 104"));
    const QStringList before = snapshot();
    select(*s.Report, {rowOf(*s.Report, 0, QStringLiteral("101")), rowOf(*s.Report, 0, QStringLiteral("104"))});
    s.CmdAceptar_Click();
    EXPECT_EQ(snapshot(), before);
    EXPECT_TRUE(messages().last().endsWith(QStringLiteral("in procedure CmdAceptar_Click of Formulario FrmAuditoria")));
    EXPECT_EQ(m_msgs->calls().last().icon, ui::Icon::None);
    EXPECT_FALSE(s.FrFecha->isHidden());
    dropFailure();

    select(*s.Report, {rowOf(*s.Report, 0, QStringLiteral("101")),
                       rowOf(*s.Report, colv::Receta, QStringLiteral("Maiz"), QStringLiteral("101")),
                       rowOf(*s.Report, 0, QStringLiteral("104"))});
    s.Columna_Agrupada = 2;
    s.CmdAceptar_Click();
    EXPECT_EQ(messages().last(), QStringLiteral("Las fechas de los viajes seleccionados se modificaron correctamente"));
    EXPECT_TRUE(s.FrFecha->isHidden());
    EXPECT_EQ(s.Columna_Agrupada, kSinAgrupar);
    EXPECT_EQ(tripDate(101), day(20));
    EXPECT_EQ(tripDate(104), day(20));
    EXPECT_EQ(tripDate(102), day(4));
    EXPECT_EQ(count("select count(*) from lectura_viajes where fecha = ?", {day(20)}), 2);  // no time of day
    EXPECT_EQ(count("select count(*) from lectura_carga where id_viaje = 101"), 4);
    EXPECT_EQ(count("select id_pres from lectura_viajes where id = 101"), 10);

    // In the loads view two lines of one trip change that trip's day.
    s.OptCargas_Click();
    loadRange(s);
    s.modFec_Click();
    s.FrFecha->DtFec->setValue(day(21));
    const int first = rowOf(*s.Report, 0, QStringLiteral("101"));
    ASSERT_EQ(s.Report->row(first + 1).text(0), QStringLiteral("101"));
    select(*s.Report, {first, first + 1});
    s.CmdAceptar_Click();
    EXPECT_EQ(tripDate(101), day(21));
    EXPECT_EQ(tripDate(104), day(20));
    s.FrFecha->cmdcancelar->click();
    EXPECT_TRUE(s.FrFecha->isHidden());
    s.close();
}

// "Ver / Modificar Prescripcion" through the scripted viewer: it opens on
// the first selected trip's prescription; a confirmed id re-links every
// selected trip (the heading row passed over), the planned trip found by the
// trip's own recipe; a failure part way re-links none.
TEST_P(Housekeeping, RelinkThroughTheViewerAllOrNothing) {
    shell::registerAuditScreens();
    prescription(20);
    conn().execute(QStringLiteral("insert into prescripcion_viajes (id_prescripcion, id_viaje, descripcion, turno, "
                                  "escenario, kilos) values (20, 7, ?, 'Noche', 'Verano', 700)"),
                   {kReceta});
    int opened = -1;
    prescriptions::mostrarVerPres() = [&](prescriptions::FrmVerPres& w) {
        w.show();
        opened = w.Id_Prescripcion;
        w.TxtPres->setText(QStringLiteral("20"));
        w.cmdsalir->click();
    };
    FrmAuditoria s;
    s.ChExp->setChecked(true);
    loadRange(s);
    auto pick = [&] {
        select(*s.Report, {rowOf(*s.Report, 0, QStringLiteral("101")),
                           rowOf(*s.Report, colv::KgPres, QStringLiteral("Prescripto"), QStringLiteral("101")),
                           rowOf(*s.Report, 0, QStringLiteral("103"))});
    };

    forceFailure(QStringLiteral("update"), QStringLiteral("lectura_descarga"), QStringLiteral("new.id_viaje = 103"));
    const QStringList before = snapshot();
    pick();
    m_msgs->pushAnswer(Answer::Yes);
    s.mnupres_Click();
    EXPECT_EQ(opened, 10);
    EXPECT_EQ(snapshot(), before);
    EXPECT_TRUE(messages().last().endsWith(QStringLiteral("in procedure Guardar_Modif of Formulario FrmAuditoria")));
    dropFailure();

    pick();
    s.Columna_Agrupada = 3;
    m_msgs->pushAnswer(Answer::Yes);
    s.mnupres_Click();
    EXPECT_EQ(messages().last(), QStringLiteral("Proceso ejecutado correctamente"));
    EXPECT_EQ(s.Columna_Agrupada, kSinAgrupar);
    EXPECT_EQ(count("select id_pres from lectura_viajes where id = 101"), 20);
    EXPECT_EQ(count("select id_prg from lectura_viajes where id = 101"), 7);
    EXPECT_EQ(count("select kg_tot_pres from lectura_viajes where id = 101"), 700);
    EXPECT_EQ(count("select id_pres from lectura_viajes where id = 103"), 20);
    EXPECT_EQ(count("select id_prg from lectura_viajes where id = 103"), 1);  // no "Otra" trip in 20: kept
    EXPECT_EQ(count("select kg_tot_pres from lectura_viajes where id = 103"), 0);
    EXPECT_EQ(count("select id_pres from lectura_viajes where id = 102"), 0);
    EXPECT_EQ(count("select count(*) from lectura_carga where id_viaje = 101 and kg_prescriptos = 0"), 4);
    prescriptions::mostrarVerPres() = [](prescriptions::FrmVerPres&) {};
}

INSTANTIATE_TEST_SUITE_P(Engines, Housekeeping, ::testing::Values(db::Engine::Sqlite, db::Engine::MySql),
                         ::pellavo::test::engineName);
