// The stock alarm panel of the main window filled by the real pass from the
// window's own triggers: its activation, the minute timer, and no pass while
// a modal screen is up.
#include <QtWidgets/QApplication>
#include <QtWidgets/QDialog>

#include "MainWindowSupport.h"
#include "core/ui/grid/ReportGrid.h"
#include "shell/StockScreens.h"

using namespace pellavo;

namespace {

using StockAlarmPanel = test::MainWindowTest;

TEST_F(StockAlarmPanel, FilledByTheWindowsTriggers) {
    conn().execute(QStringLiteral("update mi_empresa set ala_stk = -1, descauto = -1, minutos = 1"));
    conn().execute(QStringLiteral("insert into alimentos (id, descripcion, ms, alimento, concentrado, mezcla, "
                                  "sobrante, rigurosidad, Total, inactivo) values (2, 'Maiz', 0.9, -1, 0, 0, 0, 10, 0, 0)"));
    conn().execute(QStringLiteral("insert into prescripcion (id, fecha, hora, precio_leche) values (1, ?, ?, 0)"),
                   {QDateTime(QDate(2024, 3, 4), QTime(0, 0)), QDateTime(QDate(1899, 12, 30), QTime(6, 0))});
    conn().execute(QStringLiteral("insert into prescripcion_Viajes (id_prescripcion, id_viaje, descripcion, "
                                  "id_escenario, kilos) values (1, 1, 'R', 0, 0)"));
    conn().execute(QStringLiteral("insert into prescripcion_detalle_alimentos (id_prescripcion, id_viaje, "
                                  "id_alimento, Alimento, porcentaje, kilos) values (1, 1, 2, 'Maiz', 0, 10)"));
    shell::MdiPrincipal& w = load();
    shell::registerStockScreens();

    // The first activation runs the pass once; a second one does not.
    G().Proyeccion_En_Pantalla = false;
    w.Form_Activate();
    ASSERT_EQ(w.Report->recordCount(), 1);
    EXPECT_EQ(w.Report->record(0)->text(0), QStringLiteral("Maiz"));
    EXPECT_EQ(w.Report->record(0)->text(1), QStringLiteral("Sin Stock"));
    EXPECT_TRUE(G().Proyeccion_En_Pantalla);
    conn().execute(QStringLiteral("delete from prescripcion_detalle_alimentos"));
    w.Form_Activate();
    EXPECT_EQ(w.Report->recordCount(), 1);

    // While a modal screen is up the timer's pass does not run.
    QDialog modal;
    modal.setWindowModality(Qt::ApplicationModal);
    modal.show();
    QApplication::processEvents();
    w.TimeDesc_Timer();
    EXPECT_EQ(w.Report->recordCount(), 1);
    modal.close();
    QApplication::processEvents();
    // Then it does.
    w.TimeDesc_Timer();
    EXPECT_EQ(w.Report->recordCount(), 0);
    EXPECT_EQ(w.Report->columnCount(), 2);
    EXPECT_TRUE(messages->calls().isEmpty()) << messages->messageTexts().join(" | ").toStdString();
}

}  // namespace
