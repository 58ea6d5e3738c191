#include <gtest/gtest.h>

#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <optional>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>

#include "CellFit.h"
#include "PrescriptionsDb.h"
#include "core/ui/Modal.h"
#include "core/ui/WaitFrame.h"
#include "core/ui/controls/DatePicker.h"
#include "core/ui/grid/ReportGrid.h"
#include "prescriptions/FrmPrescripciones.h"
#include "prescriptions/FrmVerPres.h"
#include "prescriptions/PrescriptionTree.h"

using namespace pellavo;
using db::Engine;
using prescriptions::FrmPrescripciones;
using prescriptions::FrmVerPres;
using ui::Answer;

namespace {

// The cells of a record, "|"-joined.
QString cellsPrescriptionWindows(const ui::ReportRecord* r) {
    QStringList out;
    for (int i = 0; i < r->itemCount(); ++i) out << r->text(i);
    return out.join(QLatin1Char('|'));
}

QStringList children(const ui::ReportRecord* r) {
    QStringList out;
    for (int i = 0; i < r->childCount(); ++i) out << cellsPrescriptionWindows(r->child(i));
    return out;
}

QStringList topIds(const ui::ReportGrid& g) {
    QStringList out;
    for (int i = 0; i < g.recordCount(); ++i) out << g.record(i)->text(0);
    return out;
}

const QString kFoods = QStringLiteral("Id_Alimento|Alimentos|Porcentaje|Kilos");
const QString kLeftovers = QStringLiteral("id_sobrante|Sobrante|Porcentaje");
const QString kHerdsHeads = QStringLiteral("Id_Corral|Corral|Porcentaje|Kilos|Cabezas");
const QString kHerds = QStringLiteral("Id_Corral|Corral|Porcentaje|Kilos");
const QString kOperators = QStringLiteral("Id_op|Operarios");
const QString kTrips = QStringLiteral("Viaje|Dieta|Fecha ultima modificacion|Turno|Escenario|Kilos Viaje");

class PrescriptionWindows : public test::PrescriptionsDbTest {
protected:
    // Prescriptions of today (8:00 without herd copies, 14:00 with two
    // trips), of 3 days ago without trips, of 7 days ago (the first day of
    // the default range) and of 8 days ago (outside it).
    void company() {
        const QDate hoy = QDate::currentDate();
        prescription(10, hoy, QTime(8, 0));
        trip(10, 1, QStringLiteral("Vacas"), 500);
        unload(10, 1, QStringLiteral("07"), QStringLiteral("Vaquillonas"), 100, 500);
        prescription(11, hoy, QTime(14, 0));
        trip(11, 5, QStringLiteral("Receta D'Angelo"), 1234.4);
        feed(11, 5, 1, QStringLiteral("Maiz"), 60.5, 746.8);
        feed(11, 5, 2, QStringLiteral("Soja"), 39.5, 487.6);
        leftover(11, 5, 40, QStringLiteral("Rechazo"), 5);
        unload(11, 5, QStringLiteral("07"), QStringLiteral("Vaquillonas"), 50, 617.2);
        unload(11, 5, QStringLiteral("9"), QStringLiteral("Sin copia"), 50, 617.2);
        herdCopy(11, QStringLiteral("07"), 1200);
        operatorOf(11, 5, 3, QStringLiteral("Perez, Juan"));
        trip(11, 6, QStringLiteral("Toros"), 0, QStringLiteral("Tarde"), QStringLiteral("Verano"));
        herdCopy(11, QStringLiteral("8"), 5);  // a copy of a herd no trip unloads
        prescription(12, hoy.addDays(-3), QTime(9, 0));
        prescription(14, hoy.addDays(-7), QTime(9, 0));
        prescription(13, hoy.addDays(-8), QTime(9, 0));
        // A copy stored under another prescription does not count.
        herdCopy(13, QStringLiteral("9"), 77);
    }
};

}  // namespace

// The default range, the order, the blocks of each trip with their
// captions, colours and formats, the inner join with the herd copies, the
// check boxes of the prescriptions only; the range is read again by
// "Cargar", which clears the ticks.
TEST_P(PrescriptionWindows, SentPrescriptionsTree) {
    company();
    FrmPrescripciones w;
    w.show();
    EXPECT_EQ(w.DTdesde->value(), QDate::currentDate().addDays(-7));
    EXPECT_EQ(w.DThasta->value(), QDate::currentDate());
    const ui::ReportGrid& g = *w.Report;
    ASSERT_EQ(topIds(g), (QStringList{"11", "10", "12", "14"}));
    EXPECT_FALSE(w.FrEspere->isVisible());
    EXPECT_EQ(messages(), QStringList());

    const ui::ReportRecord* p11 = g.record(0);
    EXPECT_EQ(p11->text(1), QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy")));
    EXPECT_TRUE(p11->text(2).startsWith(QStringLiteral("14:00"))) << p11->text(2).toStdString();
    EXPECT_EQ(p11->text(3), QStringLiteral("0,35"));
    ASSERT_TRUE(p11->item(4)->hasCheckbox());
    EXPECT_FALSE(p11->item(4)->checked());
    EXPECT_EQ(children(p11), (QStringList{kTrips, "5|Receta D'Angelo|01/05/2024|Mañana|Base|1.234",
                                          "6|Toros|01/05/2024|Tarde|Verano|0"}));
    EXPECT_EQ(children(p11->child(1)),
              (QStringList{kFoods, "1|Maiz|60,50|747", "2|Soja|39,50|488", kLeftovers, "40|Rechazo|5", kHerdsHeads,
                           "07|Vaquillonas|50,00|617|1.200", kOperators, "3|Perez, Juan"}));
    EXPECT_EQ(children(p11->child(2)), (QStringList{kFoods, kLeftovers, kHerdsHeads, kOperators}));
    // Without herd copies the herd caption stands alone; without trips the
    // trip caption does.
    EXPECT_EQ(children(g.record(1)->child(1)), (QStringList{kFoods, kLeftovers, kHerdsHeads, kOperators}));
    EXPECT_EQ(children(g.record(2)), QStringList{kTrips});

    // Caption rows: bold on their level's colour; only prescriptions tick.
    const ui::ReportRecord* t5 = p11->child(1);
    const QList<QPair<int, QColor>> heads = {{0, prescriptions::colorAlimentos()},
                                             {3, prescriptions::colorSobrantes()},
                                             {5, prescriptions::colorRodeos()},
                                             {7, prescriptions::colorOperarios()}};
    for (const auto& [i, color] : heads) {
        EXPECT_TRUE(t5->child(i)->item(0)->bold());
        EXPECT_EQ(t5->child(i)->item(1)->backColor(), color);
        EXPECT_EQ(prescriptions::tipoFila(t5->child(i)), prescriptions::Fila::Encabezado);
    }
    EXPECT_EQ(p11->child(0)->item(5)->backColor(), QColor(255, 224, 192));
    EXPECT_FALSE(t5->item(4)->hasCheckbox());
    EXPECT_FALSE(t5->child(6)->item(4)->hasCheckbox());
    EXPECT_FALSE(t5->item(4)->editable());

    // Ticks go with a reload; a range with nothing shows nothing, silently.
    g.record(1)->item(4)->setChecked(true);
    w.CmdVer->click();
    EXPECT_FALSE(g.record(1)->item(4)->checked());
    w.DTdesde->setValue(QDate::currentDate().addDays(1));
    w.CmdVer->click();
    EXPECT_EQ(g.recordCount(), 0);
    EXPECT_EQ(g.rowCount(), 0);
    EXPECT_FALSE(w.FrEspere->isVisible());
    EXPECT_EQ(messages(), QStringList());
}

// The viewer shows one prescription with every unload line and no heads;
// an id that names none gives an empty grid and the warning.
TEST_P(PrescriptionWindows, ViewerTreeAndMissingPrescription) {
    company();
    FrmVerPres w;
    w.ID_Viaje = 1;
    w.Id_Prescripcion = 11;
    w.show();
    EXPECT_EQ(w.TxtPres->text(), QStringLiteral("11"));
    EXPECT_EQ(w.Modificar, 0);
    ASSERT_EQ(topIds(*w.Report), QStringList{"11"});
    EXPECT_EQ(children(w.Report->record(0)->child(1)),
              (QStringList{kFoods, "1|Maiz|60,50|747", "2|Soja|39,50|488", kLeftovers, "40|Rechazo|5", kHerds,
                           "07|Vaquillonas|50,00|617", "9|Sin copia|50,00|617", kOperators, "3|Perez, Juan"}));
    EXPECT_EQ(messages(), QStringList());
    w.cmdsalir->click();
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(w.Modificar, 0);
    EXPECT_EQ(w.Id_Prescripcion, 11);
    EXPECT_EQ(messages(), QStringList());

    w.Id_Prescripcion = 99;
    w.show();
    EXPECT_EQ(w.Report->recordCount(), 0);
    ASSERT_EQ(messages(), QStringList{FrmVerPres::textoNoEncontrada()});
    EXPECT_EQ(m_msgs->calls().last().title, QStringLiteral("Prescripcion no Encontrada"));
    EXPECT_EQ(m_msgs->calls().last().icon, ui::Icon::Exclamation);
    w.close();
}

// What closing hands back: only a whole number naming a stored
// prescription is asked about and confirmed; letters, an id beyond 32 bits
// and an unknown id are refused with a message and hand back 0 with the
// id the viewer opened with.
TEST_P(PrescriptionWindows, ViewerHandsBackOnlyConfirmedExistingIds) {
    company();
    struct Case {
        const char* typed;
        std::optional<Answer> answer;  // to the question, when it is asked
        QString message;               // the refusal, when there is one
        qint16 modificar;
        qint32 id;
    };
    const QString pregunta = FrmVerPres::textoPregunta();
    const std::vector<Case> cases = {
        {"12", Answer::Yes, {}, 1, 12},
        {"11", Answer::Yes, {}, 1, 11},  // typed back to the same id
        {"12", Answer::No, {}, 0, 11},
        {"", std::nullopt, {}, 0, 11},
        {"abc", std::nullopt, FrmVerPres::textoNoEsNumero("abc"), 0, 11},
        {"12,5", std::nullopt, FrmVerPres::textoNoEsNumero("12,5"), 0, 11},
        {"4294967308", std::nullopt, FrmVerPres::textoNoEsNumero("4294967308"), 0, 11},
        {"2147483648", std::nullopt, FrmVerPres::textoNoEsNumero("2147483648"), 0, 11},
        {"77", std::nullopt, FrmVerPres::textoNoExiste(77), 0, 11},
    };
    FrmVerPres w;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        m_msgs->clear();
        w.Id_Prescripcion = 11;
        w.show();
        w.TxtPres->setText(QStringLiteral("x"));
        w.TxtPres->setText(QString::fromLatin1(c.typed));
        EXPECT_EQ(w.Modificar, 1);
        if (c.answer) m_msgs->pushAnswer(*c.answer);
        w.cmdsalir->click();
        EXPECT_FALSE(w.isVisible());
        EXPECT_EQ(w.Modificar, c.modificar);
        EXPECT_EQ(w.Id_Prescripcion, c.id);
        QStringList expected;
        if (c.answer) expected << pregunta;
        if (!c.message.isEmpty()) expected << c.message;
        EXPECT_EQ(messages(), expected);
        if (c.answer) EXPECT_EQ(m_msgs->calls().last().title, QStringLiteral("Modificar Prescripcion"));
    }
    // The close box does what "Salir" does.
    m_msgs->clear();
    w.Id_Prescripcion = 11;
    w.show();
    w.TxtPres->setText(QStringLiteral("12"));
    m_msgs->pushAnswer(Answer::Yes);
    w.close();
    EXPECT_EQ(w.Modificar, 1);
    EXPECT_EQ(w.Id_Prescripcion, 12);
    EXPECT_EQ(messages(), QStringList{pregunta});
}

// A failing load reports in the window's words and hides the wait frame.
TEST_P(PrescriptionWindows, LoadErrorIsReported) {
    if (GetParam() != Engine::Sqlite) GTEST_SKIP() << "the same code on both engines";
    QTemporaryDir vacio;
    G().Conexion_Principal = db::openSqlite(vacio.filePath(QStringLiteral("vacia.mdb")), db::OpenMode::Create);
    FrmPrescripciones w;
    w.show();
    ASSERT_EQ(messages().size(), 1);
    EXPECT_TRUE(messages().first().endsWith(QStringLiteral("en procedimiento Cargar de Formulario FrmPrescripciones")))
        << messages().first().toStdString();
    EXPECT_EQ(m_msgs->calls().first().title, QStringLiteral("Error en Cargar "));
    EXPECT_EQ(m_msgs->calls().first().icon, ui::Icon::Critical);
    EXPECT_FALSE(w.FrEspere->isVisible());
    EXPECT_EQ(w.Report->rowCount(), 0);
    w.close();
    G().Conexion_Principal->close();
}

// Both windows at 1024x768: nothing cut, nothing overlapping.
TEST_P(PrescriptionWindows, ScreensFitAt1024x768) {
    if (GetParam() != Engine::Sqlite) GTEST_SKIP() << "the same screens on both engines";
    company();
    FrmPrescripciones w;
    w.resize(1024, 768);
    w.show();
    w.Report->expandAll();
    w.Report->record(0)->child(1)->setExpanded(true);
    w.Report->populate();
    QApplication::processEvents();
    EXPECT_EQ(test::overlappingControls(&w), QStringList());
    EXPECT_EQ(test::cutCells(*w.Report), QStringList());
    test::saveShot(&w, QStringLiteral("FrmPrescripciones"));
    w.close();

    FrmVerPres v;
    v.Id_Prescripcion = 11;
    v.show();
    QApplication::processEvents();
    EXPECT_EQ(test::overlappingControls(&v), QStringList());
    EXPECT_EQ(test::cutCells(*v.Report), QStringList());
    test::saveShot(&v, QStringLiteral("FrmVerPres"));
    v.close();
}

INSTANTIATE_TEST_SUITE_P(Engines, PrescriptionWindows, ::testing::Values(Engine::Sqlite, Engine::MySql),
                         test::engineName);
