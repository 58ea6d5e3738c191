#include <gtest/gtest.h>

#include <QtCore/QTimer>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QPushButton>

#include "core/ui/controls/DatePicker.h"
#include "feeds/ScreenFixture.h"
#include "core/Globals.h"
#include "core/ui/grid/ReportGrid.h"
#include "prescriptions/FrmGrafHor.h"
#include "prescriptions/FrmPrescripciones.h"
#include "prescriptions/FrmViaFalt.h"
#include "prescriptions/Frminfter.h"
#include "shell/PrescriptionScreens.h"
#include "shell/TripScreens.h"
#include "trips/planning/FrmViajes.h"

using namespace pellavo;
using prescriptions::FrmPrescripciones;

namespace {

class PrescriptionScreens : public test::FeedScreenTest {
protected:
    void SetUp() override {
        FeedScreenTest::SetUp();
        shell::registerTripScreens();
        shell::registerPrescriptionScreens();
    }
};

}  // namespace

// The ribbon's "prescripciones" and the trip window's "Prescripciones"
// show the one window, each time from its default range.
TEST_F(PrescriptionScreens, RibbonKeyAndTripWindowShowTheOneWindow) {
    QList<FrmPrescripciones*> seen;
    const QDate desde = QDate::currentDate().addDays(-7);
    openModal<FrmPrescripciones>(QStringLiteral("prescripciones"), [&](FrmPrescripciones& w) {
        seen << &w;
        EXPECT_EQ(w.DTdesde->value(), desde);
        w.DTdesde->setValue(desde.addDays(-30));
    });
    openModal<planning::FrmViajes>(QStringLiteral("pres"), [&](planning::FrmViajes& v) {
        QTimer poll;
        poll.setInterval(5);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* s = qobject_cast<FrmPrescripciones*>(QApplication::activeModalWidget());
            if (!s || !s->isVisible()) return;
            poll.stop();
            seen << s;
            EXPECT_EQ(s->DTdesde->value(), desde);
            s->close();
        });
        poll.start();
        v.CmdVerPres->click();
        poll.stop();
    });
    ASSERT_EQ(seen.size(), 2);
    EXPECT_EQ(seen[0], seen[1]);
    EXPECT_EQ(messages->messageTexts(), QStringList());
}

// The ribbon's "vifal" opens a new missing-trips window on the week up to
// the day after the last reading, with nothing loaded.
TEST_F(PrescriptionScreens, RibbonKeyOpensMissingTrips) {
    // The main window's status bar works the day out again from the
    // readings whenever it refreshes (a busy machine may see it do so while
    // the window opens).
    conn().execute("insert into lectura_viajes (id, fecha) values (1, '2024-05-01 17:20:00')");
    G().Fecha_Datos_Reales = QDate(2024, 5, 2);
    QList<prescriptions::FrmViaFalt*> seen;
    for (int i = 0; i < 2; ++i)
        openModal<prescriptions::FrmViaFalt>(QStringLiteral("vifal"), [&](prescriptions::FrmViaFalt& w) {
            seen << &w;
            EXPECT_EQ(w.windowTitle(), QStringLiteral("Viajes Faltantes"));
            EXPECT_EQ(w.DTdesde->value(), QDate(2024, 4, 25));
            EXPECT_EQ(w.DThasta->value(), QDate(2024, 5, 2));
            EXPECT_EQ(w.Report->recordCount(), 0);
        });
    ASSERT_EQ(seen.size(), 2);
    EXPECT_EQ(messages->messageTexts(), QStringList());
}

// "comppres" shows the recipe comparison from its defaults at every
// opening (a load and a tick of the last opening are gone); "grafhor" a
// new feeding-times window on the last 15 days.
TEST_F(PrescriptionScreens, AnalysisWindowsByTheirKeys) {
    const QDate hoy = QDate::currentDate();
    for (int vez = 0; vez < 2; ++vez)
        openModal<prescriptions::Frminfter>(QStringLiteral("comppres"), [&](prescriptions::Frminfter& w) {
            EXPECT_EQ(w.DTdesde->value(), QDate(hoy.year(), hoy.month(), 1));
            EXPECT_EQ(w.DThasta->value(), hoy);
            EXPECT_EQ(w.Report->recordCount(), 0);
            EXPECT_FALSE(w.graficoVisible());
            w.ChFec->click();
            w.Cargar();
        });
    openModal<prescriptions::FrmGrafHor>(QStringLiteral("grafhor"), [&](prescriptions::FrmGrafHor& w) {
        EXPECT_EQ(w.DTdesde->value(), hoy.addDays(-15));
        EXPECT_EQ(w.Maximo_Viajes, 0);
    });
    EXPECT_EQ(messages->messageTexts(), QStringList());
}
