#include <gtest/gtest.h>

#include <QtCharts/QChartView>
#include <QtCore/QRegularExpression>
#include <QtWidgets/QApplication>
#include <QtWidgets/QGraphicsScene>
#include <QtWidgets/QGraphicsTextItem>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTabWidget>

#include "AnalysesDb.h"
#include "CellFit.h"
#include "RecordingConnection.h"
#include "WindowInput.h"
#include "core/ui/charts/Chart.h"
#include "core/ui/controls/DatePicker.h"
#include "core/ui/grid/ReportGrid.h"
#include "prescriptions/FrmGrafHor.h"

using namespace pellavo;
using db::Engine;
using prescriptions::FrmGrafHor;

namespace {

const QDate d1FrmGrafHor(2024, 5, 1);

QStringList rows(const ui::ReportGrid& g) {
    QStringList out;
    for (int i = 0; i < g.recordCount(); ++i) {
        const ui::ReportRecord* r = g.record(i);
        out << r->text(0) + QLatin1Char('|') + r->text(1) + QLatin1Char('|') + r->text(2);
    }
    return out;
}

QTime t(int h, int m) { return QTime(h, m); }

class FeedingTimes : public test::AnalysesDbTest {
protected:
    // "Corral 1" fed at 06:10, 11:45 and 17:30 on day 1, 07:00 on day 2,
    // 23:59 and 00:05 on day 4; "corral 1" (other case) at 08:00 on day 1;
    // "Corral 2" twelve times on day 1.
    void company() {
        read(1, d1, QStringLiteral("R"));
        readUnload(1, QStringLiteral("Corral 1"), t(11, 45));
        readUnload(1, QStringLiteral("Corral 1"), t(6, 10));
        readUnload(1, QStringLiteral("corral 1"), t(8, 0));
        read(2, d1, QStringLiteral("R"));
        readUnload(2, QStringLiteral("Corral 1"), t(17, 30));
        read(3, d1.addDays(1), QStringLiteral("R"));
        readUnload(3, QStringLiteral("Corral 1"), t(7, 0));
        read(4, d1.addDays(3), QStringLiteral("R"));
        readUnload(4, QStringLiteral("Corral 1"), t(23, 59));
        readUnload(4, QStringLiteral("Corral 1"), t(0, 5));
        read(5, d1, QStringLiteral("R"));
        for (int i = 0; i < 12; ++i) readUnload(5, QStringLiteral("Corral 2"), t(i + 1, 0));
    }

    void load(FrmGrafHor& w, const QDate& desde, const QDate& hasta, const QString& herd) {
        w.DTdesde->setValue(desde);
        w.DThasta->setValue(hasta);
        w.CmbFiltro->setEditText(herd);
        w.Cargar();
    }
};

}  // namespace

// Opening: the herd list, the last 15 days, the chart tab with no data set.
TEST_P(FeedingTimes, Defaults) {
    company();
    FrmGrafHor w;
    QStringList herds;
    for (int i = 0; i < w.CmbFiltro->count(); ++i) herds << w.CmbFiltro->itemText(i);
    herds.sort(Qt::CaseSensitive);
    // The engines' distinct takes names differing only in case as one.
    ASSERT_EQ(herds.size(), 2);
    EXPECT_EQ(herds[1], QStringLiteral("Corral 2"));
    EXPECT_EQ(w.CmbFiltro->currentText(), QString());
    EXPECT_EQ(w.DTdesde->value(), QDate::currentDate().addDays(-15));
    EXPECT_EQ(w.DThasta->value(), QDate::currentDate());
    EXPECT_EQ(w.Tabb->currentIndex(), FrmGrafHor::kTabGrafico);
    EXPECT_FALSE(w.Report->isVisibleTo(&w));
    EXPECT_EQ(w.Maximo_Viajes, 0);
    w.Graficar();
    EXPECT_EQ(w.Chart->seriesCount(), 0);
    EXPECT_EQ(messages(), QStringList());
}

// The unloads numbered within each day in time order, HHMM times; the herd
// compared exactly; the chart with one data set per unload number and no
// marker where a day has no such unload.
TEST_P(FeedingTimes, RowsAndChart) {
    company();
    FrmGrafHor w;
    quint32 next = 0x100000;
    w.colorAleatorio = [&] { return next++; };
    load(w, d1, d1.addDays(4), QStringLiteral("Corral 1"));
    EXPECT_EQ(rows(*w.Report), QStringList({QStringLiteral("01/05/2024|Viaje 1|0610"),
                                            QStringLiteral("01/05/2024|Viaje 2|1145"),
                                            QStringLiteral("01/05/2024|Viaje 3|1730"),
                                            QStringLiteral("02/05/2024|Viaje 1|0700"),
                                            QStringLiteral("04/05/2024|Viaje 1|0005"),
                                            QStringLiteral("04/05/2024|Viaje 2|2359")}));
    EXPECT_EQ(w.Maximo_Viajes, 3);
    ASSERT_EQ(w.Chart->seriesCount(), 3);
    EXPECT_EQ(w.Chart->title(), QStringLiteral("Horarios de Alimentacion - Corral 1 - Desde: 01/05/2024 Hasta: 05/05/2024"));
    EXPECT_EQ(w.Chart->seriesName(0), QStringLiteral("Viaje 1"));
    EXPECT_EQ(w.Chart->seriesKind(0), ui::ChartKind::Scatter);
    EXPECT_EQ(w.Chart->seriesValues(0), ui::ChartValues({610.0, 700.0, std::nullopt, 5.0, std::nullopt}));
    EXPECT_EQ(w.Chart->seriesValues(1), ui::ChartValues({1145.0, std::nullopt, std::nullopt, 2359.0, std::nullopt}));
    EXPECT_EQ(w.Chart->seriesValues(2),
              ui::ChartValues({1730.0, std::nullopt, std::nullopt, std::nullopt, std::nullopt}));
    EXPECT_EQ(w.Chart->seriesColor(0), ui::chartColor(0x100000));
    EXPECT_EQ(w.Chart->seriesColor(2), ui::chartColor(0x100002));
    EXPECT_EQ(w.Chart->pointTip(0, 3), QStringLiteral("[Viaje 1] Día 04/05/2024: 5"));

    // A redraw draws new colours on the same data.
    w.Graficar();
    EXPECT_EQ(w.Chart->seriesColor(0), ui::chartColor(0x100003));

    // Twelve unloads in a day: all in the grid, eleven data sets.
    load(w, d1, d1, QStringLiteral("Corral 2"));
    EXPECT_EQ(w.Report->recordCount(), 12);
    EXPECT_EQ(w.Maximo_Viajes, 12);
    EXPECT_EQ(w.Chart->seriesCount(), 11);

    // A partial name, an empty text: nothing.
    load(w, d1, d1.addDays(4), QStringLiteral("Corral"));
    EXPECT_EQ(w.Report->recordCount(), 0);
    EXPECT_EQ(w.Maximo_Viajes, 0);
    EXPECT_EQ(w.Chart->seriesCount(), 0);
    EXPECT_EQ(messages(), QStringList());

    // An apostrophe is only text.
    test::typeKeys(w.CmbFiltro->lineEdit(), QStringLiteral("O'"));
    EXPECT_EQ(messages(), QStringList());
}

// Reversed dates: no rows and the chart's message; stored nulls: the
// messages of the loads, never a half-filled grid.
TEST_P(FeedingTimes, BadInput) {
    company();
    FrmGrafHor w;
    load(w, d1.addDays(4), d1, QStringLiteral("Corral 1"));
    EXPECT_EQ(w.Report->recordCount(), 0);
    ASSERT_EQ(messages().size(), 1);
    EXPECT_TRUE(messages()[0].endsWith(QStringLiteral(" en procedimiento Graficar de Formulario FrmAuditoria")))
        << messages()[0].toStdString();
    m_msgs->clear();

    read(9, d1, QStringLiteral("R"));
    readUnload(9, QStringLiteral("Corral 1"), QVariant());
    load(w, d1, d1.addDays(4), QStringLiteral("Corral 1"));
    EXPECT_EQ(w.Report->recordCount(), 0);
    ASSERT_EQ(messages().size(), 1);
    EXPECT_TRUE(messages()[0].endsWith(QStringLiteral(" en Procedimiento Cargar")));
    m_msgs->clear();

    readUnload(9, QVariant(), t(9, 0));
    w.Cargar_Rodeos();
    ASSERT_EQ(messages().size(), 1);
    EXPECT_TRUE(messages()[0].endsWith(QStringLiteral(" en Procedimiento Cargar_Rodeos")));
}

// A click on "Salir" while the herd box has the focus: leaving the box loads
// once while the press is being delivered, and the click then closes the
// window.
TEST_P(FeedingTimes, AClickThatLeavesTheHerdBoxLoadsOnceAndActs) {
    company();
    auto rec = std::make_shared<test::RecordingConnection>(conn());
    G().Conexion_Principal = rec;
    FrmGrafHor w;
    w.DTdesde->setValue(d1);
    w.DThasta->setValue(d1.addDays(1));
    // Picked from the list earlier: the box shows its entry.
    w.CmbFiltro->setCurrentIndex(w.CmbFiltro->findText(QStringLiteral("Corral 2")));
    ASSERT_EQ(w.CmbFiltro->currentText(), QStringLiteral("Corral 2"));
    w.resize(1024, 768);
    w.show();
    ASSERT_TRUE(test::activate(&w));
    w.CmbFiltro->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(w.CmbFiltro->hasFocus());
    rec->statements.clear();

    test::queueClick(w.cmdsalir);
    test::deliverQueuedInput();

    int cargas = 0;
    for (const test::RecordingConnection::Statement& st : rec->statements)
        cargas += st.sql.contains(QLatin1String("from lectura_viajes v inner join")) ? 1 : 0;
    EXPECT_EQ(cargas, 1);
    EXPECT_EQ(w.Report->recordCount(), 12);
    EXPECT_EQ(w.Maximo_Viajes, 12);
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(messages(), QStringList());
}

// Times are hours x 100 + minutes: the time axis writes 1000 for 10:00,
// never "1.000", while a chart of quantities keeps its thousands mark.
TEST_P(FeedingTimes, TimeAxisShowsNoThousandsMark) {
    if (GetParam() != Engine::Sqlite) GTEST_SKIP() << "the same chart on both engines";
    company();
    const QString kept = G().Separador_Decimal;
    G().Separador_Decimal = QStringLiteral(",");
    const auto shownTexts = [](ui::Chart& chart) {
        QApplication::processEvents();
        QStringList texts;
        for (QGraphicsItem* item : chart.view()->scene()->items())
            if (auto* t = dynamic_cast<QGraphicsTextItem*>(item)) texts << t->toPlainText();
        return texts;
    };
    const QRegularExpression thousands(QStringLiteral("\\d\\.\\d{3}"));
    for (const QSize size : {QSize(1024, 768), QSize(1366, 768)}) {
        SCOPED_TRACE(size.width());
        FrmGrafHor w;
        w.resize(size);
        w.show();
        load(w, d1, d1.addDays(4), QStringLiteral("Corral 1"));
        const QStringList texts = shownTexts(*w.Chart);
        EXPECT_TRUE(texts.contains(QStringLiteral("1000")) && texts.contains(QStringLiteral("2000")))
            << texts.join(u'|').toStdString();
        EXPECT_TRUE(texts.filter(thousands).isEmpty()) << texts.filter(thousands).join(u'|').toStdString();
        test::saveShot(&w, QStringLiteral("FrmGrafHor-%1").arg(size.width()));

        // The same values on a chart of quantities: "1.000".
        ui::Chart cantidades;
        cantidades.resize(w.Chart->size());
        cantidades.setXLabels({QStringLiteral("01/05/2024"), QStringLiteral("02/05/2024")});
        cantidades.addSeries(QStringLiteral("Viaje 1"), QList<double>{610, 2359}, 0x0000FF, ui::ChartKind::Scatter);
        cantidades.render();
        cantidades.show();
        EXPECT_TRUE(shownTexts(cantidades).contains(QStringLiteral("1.000"))) << shownTexts(cantidades).join(u'|').toStdString();
        w.close();
    }
    G().Separador_Decimal = kept;
    EXPECT_EQ(messages(), QStringList());
}

TEST_P(FeedingTimes, ScreenFitsAt1024x768) {
    if (GetParam() != Engine::Sqlite) GTEST_SKIP() << "the same screen on both engines";
    company();
    FrmGrafHor w;
    w.resize(1024, 768);
    w.show();
    load(w, d1, d1.addDays(4), QStringLiteral("Corral 1"));
    QApplication::processEvents();
    EXPECT_EQ(test::overlappingControls(&w), QStringList());
    test::saveShot(&w, QStringLiteral("FrmGrafHor"));
    w.close();
}

INSTANTIATE_TEST_SUITE_P(Engines, FeedingTimes, ::testing::Values(Engine::Sqlite, Engine::MySql), test::engineName);
