// Two desks (two processes) opening the feed catalogue on one company file
// together: the catalogue's stock balance runs the FIFO pass, which writes.
#include <gtest/gtest.h>

#include <QtCore/QFile>
#include <cstdio>

#include "TestSupport.h"
#include "core/Globals.h"
#include "core/db/Connection.h"
#include "core/db/CrashSeam.h"
#include "core/ui/ScriptedMessages.h"
#include "core/ui/grid/ReportGrid.h"
#include "feeds/FrmAlimentos.h"
#include "feeds/Prices.h"
#include "shell/CompanyCatalog.h"
#include "shell/FeedScreens.h"
#include "shell/MainWindowSupport.h"

using namespace pellavo;

namespace {

// A desk opening the catalogue on the company file given (its first try
// waiting a short while for another desk's lock): says "listo" just before,
// and "reintento" when its pass met another desk's lock and is tried again,
// each further try waiting for the lock as long as it takes; gives the
// stock shown for each feed, or the messages shown.
const test::ChildRoleRegistration openCatalogue("abrir-catalogo-alimentos", [](const QStringList& args) {
    db::seam::install([](db::seam::Point point, db::Engine) {
        if (point != db::seam::Point::Retry) return;
        std::printf("reintento\n");
        std::fflush(stdout);
        db::setSqliteLockWait(*G().Conexion_Principal, 600000);
    });
    shell::installCompanyCatalog();
    G() = Globals();
    G().Conexion_Principal = db::openSqlite(args.value(0));
    db::setSqliteLockWait(*G().Conexion_Principal, 1000);
    G().Ruta_Base = args.value(0);
    G().Stock_Fifo = true;
    G().Separador_Decimal = QStringLiteral(",");
    shell::registerFeedScreens();
    ui::ScopedScriptedMessages messages;
    feeds::FrmAlimentos screen;
    std::printf("listo\n");
    std::fflush(stdout);
    screen.Form_Load();
    for (const QString& m : messages->messageTexts()) std::printf("mensaje: %s\n", qPrintable(m));
    for (int i = 0; i < screen.Report->rowCount(); ++i)
        std::printf("%s %s\n", qPrintable(screen.Report->row(i).text(feeds::FrmAlimentos::ColDescripcion)),
                    qPrintable(screen.Report->row(i).text(feeds::FrmAlimentos::ColStock)));
    std::fflush(stdout);
    return messages->messageTexts().isEmpty() ? 0 : 1;
});

class CatalogueTwoDesks : public ::testing::Test {
protected:
    void SetUp() override {
        path = programDir.file(QStringLiteral("empresa.mdb"));
        ASSERT_TRUE(QFile::copy(test::blankCompanyFile(), path));
        conn = db::openSqlite(path);
        conn->execute(QStringLiteral("insert into alimentos (id, descripcion, ms, alimento, concentrado, mezcla, "
                                     "sobrante, rigurosidad, Total, inactivo) values (2, 'Maiz', 0.88, -1, 0, 0, 0, "
                                     "10, 0, 0)"));
        feeds::Grabar_Precio_Alimento(*conn, 2, 10.0, QDateTime(QDate(2024, 1, 1), QTime(0, 0)));
        voucher(true, 500);
        voucher(false, 120);
        // The head lot (at 15) had 100 kg left at a balance of 500: 120 kg
        // used since, so the pass uses it up and makes its price current.
        lot(500, 100, 15);
        lot(0, 400, 18);
    }
    void voucher(bool in, double kg) {
        conn->execute(QStringLiteral("insert into Movimientos_Stock (Descripcion, N_Operacion, Fecha, Ingreso, Egreso, "
                                     "Compra, Produccion, Recuento, TotKg, TotPre) values ('x', '1', ?, ?, ?, ?, 0, "
                                     "?, '', '')"),
                      {QDate(2024, 3, 1), in ? -1 : 0, in ? 0 : -1, in ? -1 : 0, in ? 0 : -1});
        conn->execute(QStringLiteral("insert into detalle_Movimiento_Stock (id, Id_Alim, Cantidad, Precio_Uni, "
                                     "Total, Nombre) values (?, 2, ?, 12, 0, 'x')"),
                      {conn->lastInsertId(), kg});
    }
    void lot(double stk, double restante, double precio) {
        conn->execute(QStringLiteral("insert into stock_compra (id_compra, id_alim, fecha_compra, STK_FECHA, "
                                     "STOCK_COMPRA, restante, precio_uni) values (0, 2, ?, ?, ?, ?, ?)"),
                      {QDate(2024, 3, 1), stk, restante, restante, precio});
    }

    test::ProgramDir programDir;
    QString path;
    std::shared_ptr<db::Connection> conn;
};

}  // namespace

// While a third desk holds the write lock past their first try, both desks
// open the catalogue: their pass is tried again until they have the lock,
// both load, and the pass is made once.
TEST_F(CatalogueTwoDesks, BothDesksLoadAndThePassIsMadeOnce) {
    conn->beginTrans();
    conn->execute(QStringLiteral("update alimentos set Total = 0 where id = 2"));
    // The lock is let go once both met it and try again; the second desk to
    // get it waits through the first one's pass, however long it takes.
    test::ChildProcess a(QStringLiteral("abrir-catalogo-alimentos"), {path});
    test::ChildProcess b(QStringLiteral("abrir-catalogo-alimentos"), {path});
    ASSERT_TRUE(a.waitForLine("reintento")) << a.output().toStdString();
    ASSERT_TRUE(b.waitForLine("reintento")) << b.output().toStdString();
    conn->commitTrans();

    EXPECT_EQ(a.finish(), 0) << a.output().toStdString();
    EXPECT_EQ(b.finish(), 0) << b.output().toStdString();
    EXPECT_TRUE(a.output().contains(QStringLiteral("Maiz 380"))) << a.output().toStdString();
    EXPECT_TRUE(b.output().contains(QStringLiteral("Maiz 380"))) << b.output().toStdString();

    EXPECT_EQ(conn->scalar(QStringLiteral("select count(*) from stock_compra")).toInt(), 1);
    EXPECT_EQ(test::firstRow(*conn, QStringLiteral("select STK_FECHA, restante, precio_uni from stock_compra")),
              (QVariantList{380.0, 380.0, 18.0}));
    EXPECT_EQ(conn->scalar(QStringLiteral("select count(*) from precio_x_alimento where vigente <> 0")).toInt(), 1);
    EXPECT_EQ(feeds::precioVigente(*conn, 2), std::optional<double>(15.0));
}
