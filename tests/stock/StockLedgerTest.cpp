// The stock ledger screen: both listings with their balances and footers,
// the delete (vouchers with their lots, lines by key with their own lot,
// refused rows, nothing removed), opening a voucher from a row, export and
// print, on both engines.
#include <gtest/gtest.h>

#include <QtCore/QFileInfo>
#include <QtCore/QStandardPaths>
#include <clocale>
#include <cstdio>
#include <locale.h>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStyle>
#include <QtWidgets/QStyleOptionButton>

#include "CellFit.h"
#include "CloudStandIns.h"
#include "Desktop.h"
#include "RecordingConnection.h"
#include "StockDb.h"
#include "WindowInput.h"
#include "core/db/Connection.h"
#include "core/ui/ScriptedMessages.h"
#include "core/vb/Format.h"
#include "core/ui/WaitFrame.h"
#include "core/ui/controls/DatePicker.h"
#include "core/ui/excel/XlsxReader.h"
#include "core/ui/grid/ReportGrid.h"
#include "stock/ledger/FrmConStock.h"
#include "shell/CompanyCatalog.h"
#include "shell/StockScreens.h"
#include "stock/vouchers/FrmStockIn.h"
#include "stock/vouchers/FrmStockOut.h"

#include <QtCore/QPointer>
#include <QtCore/QTimer>

using namespace pellavo;
using namespace pellavo::test;
using pellavo::stock::ledger::FrmConStock;

namespace {

QDate diaStockLedger(int d) { return QDate(2024, 3, d); }

// A desk under the desktop's locale (LC_ALL in its environment): lists every
// voucher of March 1-10 of the company file given, writes each voucher row's
// kind and kilograms, and prints the listing to the PDF file given.
const test::ChildRoleRegistration listUnderDesktopLocale("consulta-stock-locale", [](const QStringList& args) {
    // The application object took the desktop's locale for the C library.
    std::printf("LC_CTYPE %s\n", std::setlocale(LC_CTYPE, nullptr));
    shell::installCompanyCatalog();
    G() = Globals();
    initDecimalSeparator();  // as the program's start-up
    std::printf("separador %s\n", qPrintable(G().Separador_Decimal));
    G().Conexion_Principal = db::openSqlite(args.value(0));
    ui::ScopedScriptedMessages messages;
    FrmConStock s;
    s.Form_Load();
    s.DTdesde->setValue(diaStockLedger(1));
    s.DThasta->setValue(diaStockLedger(10));
    s.Cargar();
    for (int i = 0; i < s.Report->rowCount(); ++i) {
        const ui::ReportRow r = s.Report->row(i);
        std::printf("fila %s|%s|%s\n", qPrintable(r.text(1)), qPrintable(r.text(5)), qPrintable(r.text(6)));
    }
    bool printed = false;
    s.vistaPrevia = [&](ui::ReportGrid& g) { printed = g.printToPdf(args.value(1)); };
    s.CmdImprimir_Click();
    for (const QString& m : messages->messageTexts()) std::printf("mensaje %s\n", qPrintable(m));
    std::fflush(stdout);
    return printed && messages->messageTexts().isEmpty() ? 0 : 1;
});


class StockLedger : public StockDbTest {
protected:
    void SetUp() override {
        StockDbTest::SetUp();
        G().Separador_Decimal = QStringLiteral(",");
        FrmConStock::abrirComprobante() = nullptr;
    }
    void TearDown() override {
        FrmConStock::abrirComprobante() = nullptr;
        StockDbTest::TearDown();
    }

    qint64 cabecera(Tipo tipo, const QDate& fecha, const QString& numero, const QString& desc, const QString& totKg,
                    const QString& totPre) {
        conn().execute(QStringLiteral("insert into Movimientos_Stock (Descripcion, N_Operacion, Fecha, Ingreso, "
                                      "Egreso, Compra, Produccion, Recuento, TotKg, TotPre) "
                                      "values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                       {desc, numero, QDateTime(fecha, QTime(0, 0)), tipo == Tipo::Egreso ? 0 : -1,
                        tipo == Tipo::Egreso ? -1 : 0, tipo == Tipo::Compra ? -1 : 0,
                        tipo == Tipo::Produccion ? -1 : 0, tipo == Tipo::Recuento || tipo == Tipo::Egreso ? -1 : 0,
                        totKg, totPre});
        return conn().lastInsertId();
    }
    // A line; returns its key.
    qint64 linea(qint64 id, qint64 idAlim, double cantidad, double precio, const QString& nombre) {
        conn().execute(QStringLiteral("insert into detalle_Movimiento_Stock (id, Id_Alim, Cantidad, Precio_Uni, "
                                      "Total, Nombre) values (?, ?, ?, ?, ?, ?)"),
                       {id, idAlim, cantidad, precio, cantidad * precio, nombre});
        return scalar(QStringLiteral("select max(id_linea) from detalle_Movimiento_Stock")).toLongLong();
    }
    qint64 loteDe(qint64 idCompra, qint64 idAlim, double kg, const QVariant& idLinea) {
        conn().execute(QStringLiteral("insert into stock_compra (id_compra, id_alim, id_linea, fecha_compra, "
                                      "STK_FECHA, STOCK_COMPRA, restante, precio_uni) values (?, ?, ?, ?, 0, ?, 5, 2)"),
                       {idCompra, idAlim, idLinea, QDate(2024, 3, 1), kg});
        return conn().lastInsertId();
    }
    void carga(qint64 viaje, qint64 idAlim, double kg, const QString& desc, const QTime& hora = QTime(8, 0)) {
        conn().execute(QStringLiteral("insert into lectura_carga (id_viaje, id_alim, Descripcion, Kg_Sug, Kg_Real, "
                                      "Hora) values (?, ?, ?, ?, ?, ?)"),
                       {viaje, idAlim, desc, kg, kg, QDateTime(QDate(1899, 12, 30), hora)});
    }
    qint64 count(const QString& table, const QString& where = QStringLiteral("1 = 1")) {
        return scalar(QStringLiteral("select count(*) from ") + table + QStringLiteral(" where ") + where)
            .toLongLong();
    }

    // Feed 2 "Maiz partido": a purchase of 12,345 kg on day 2 and a load of
    // 300 kg on day 3.
    void compraYConsumo() {
        feed(2, Clase::Alimento, QStringLiteral("Maiz partido"));
        linea(cabecera(Tipo::Compra, diaStockLedger(2), QStringLiteral("0001-00000001"),
                       QStringLiteral("Compra de maiz"), QStringLiteral("12345"), QStringLiteral("123456,5")),
              2, 12345, 10, QStringLiteral("Maiz partido"));
        trip(7, diaStockLedger(3));
        carga(7, 2, 300, QStringLiteral("Maiz partido"));
    }
    std::unique_ptr<FrmConStock> abrir() {
        auto s = std::make_unique<FrmConStock>();
        s->Form_Load();
        s->DTdesde->setValue(diaStockLedger(1));
        s->DThasta->setValue(diaStockLedger(10));
        return s;
    }
    void porAlimento(FrmConStock& s, const QString& nombre, bool consumos) {
        s.ChAlim->setChecked(true);
        s.ChAlim_Click();
        s.CmbAlimentos->setCurrentIndex(s.CmbAlimentos->findText(nombre));
        s.ChConsu->setChecked(consumos);
        s.Cargar();
    }
    // Kind, description, in, out and balance of each shown row.
    static QStringList filas(const FrmConStock& s) {
        QStringList out;
        for (int i = 0; i < s.Report->rowCount(); ++i) {
            const ui::ReportRow r = s.Report->row(i);
            QStringList c;
            for (int k : {1, 4, 5, 6}) c << r.text(k);
            if (s.porAlimento()) c << r.text(7);
            out << c.join(u'|');
        }
        return out;
    }
    static QStringList pies(const FrmConStock& s) {
        return {s.Report->columnByItemIndex(5)->footerText(), s.Report->columnByItemIndex(6)->footerText(),
                s.Report->columnByItemIndex(7)->footerText()};
    }
    static void seleccionar(FrmConStock& s, std::initializer_list<int> rows) {
        s.Report->clearSelection();
        for (int r : rows) s.Report->row(r).setSelected(true);
    }
};

// All vouchers of the period: each voucher once with its totals, its lines
// under it; a voucher without lines and those outside the period are left out.
TEST_P(StockLedger, AllFeedsListsVouchersWithTheirLines) {
    feed(2, Clase::Alimento, QStringLiteral("Maiz"));
    feed(3, Clase::Alimento, QStringLiteral("Soja"));
    const qint64 a = cabecera(Tipo::Compra, diaStockLedger(10), QStringLiteral("0001-00000001"), QStringLiteral("Compra A"),
                              QStringLiteral("1234,6"), QStringLiteral("30"));
    linea(a, 2, 1000, 1, QStringLiteral("Maiz"));
    linea(a, 3, 200.4, 0.1, QStringLiteral("Soja"));
    linea(a, 2, 34.2, 0, QStringLiteral("Maiz"));
    const qint64 b = cabecera(Tipo::Egreso, diaStockLedger(1), QStringLiteral("00000002"), QStringLiteral("Merma"),
                              QStringLiteral("5"), QStringLiteral("0"));
    linea(b, 3, 5, 0, QStringLiteral("Soja"));
    cabecera(Tipo::Produccion, diaStockLedger(3), QStringLiteral("00000001"), QStringLiteral("Sin lineas"), QStringLiteral("0"),
             QStringLiteral("0"));
    linea(cabecera(Tipo::Compra, diaStockLedger(11), QStringLiteral("x"), QStringLiteral("Fuera"), QStringLiteral("1"),
                   QStringLiteral("1")),
          2, 1, 1, QStringLiteral("Maiz"));

    auto s = abrir();
    s->ChExp->setChecked(true);
    s->Cargar();
    EXPECT_FALSE(s->porAlimento());
    EXPECT_EQ(s->Report->columnCount(), 8);
    EXPECT_EQ(filas(*s), QStringList({QStringLiteral("RECUENTO|Merma||5"), QStringLiteral("|Soja||5"),
                                      QStringLiteral("COMPRA|Compra A|1.235|"), QStringLiteral("|Maiz|1.000|"),
                                      QStringLiteral("|Soja|200|"), QStringLiteral("|Maiz|34|")}));
    EXPECT_EQ(s->Report->row(2).text(7), QStringLiteral("30,00"));
    EXPECT_EQ(s->Report->row(2).text(3), QStringLiteral("0001-00000001"));
    // "Por Alimento" with "Todos..." is the same listing.
    porAlimento(*s, QStringLiteral("Todos..."), true);
    EXPECT_FALSE(s->porAlimento());
}

// A voucher's stored kilogram total, in the saves' form ("5.000,00 Kg") or
// a line deletion's plain sum, shows as a whole number like every quantity,
// in "Ingreso Kg" or "Egreso Kg" by the voucher's direction; a text that is
// no number shows as stored. The same on paper, also on a desk whose locale
// writes numbers the Argentine way.
TEST_P(StockLedger, VoucherTotalsShowAsWholeKilogramsFromEitherStoredForm) {
    feed(2, Clase::Alimento, QStringLiteral("Maiz"));
    const struct {
        Tipo tipo;
        const char* descripcion;
        const char* totKg;
        double kg;
    } comprobantes[] = {
        {Tipo::Compra, "Compra", "5.000,00 Kg", 5000},   {Tipo::Egreso, "Merma", "1.250,50 Kg", 1250.5},
        {Tipo::Produccion, "Produccion", "750,4", 750.4}, {Tipo::Egreso, "Ajuste", "20", 20},
        {Tipo::Recuento, "Recuento", "5000.5", 5000.5},   {Tipo::Compra, "Vieja", "sin total", 3},
    };
    int dia = 0;
    for (const auto& c : comprobantes) {
        const qint64 id = cabecera(c.tipo, diaStockLedger(++dia), QStringLiteral("1"), QString::fromUtf8(c.descripcion),
                                   QString::fromUtf8(c.totKg), QStringLiteral("0"));
        linea(id, 2, c.kg, 0, QStringLiteral("Maiz"));
    }
    const QStringList esperadas = {
        QStringLiteral("COMPRA|Compra|5.000|"),         QStringLiteral("RECUENTO|Merma||1.251"),
        QStringLiteral("PRODUCCION|Produccion|750|"),   QStringLiteral("RECUENTO|Ajuste||20"),
        QStringLiteral("RECUENTO|Recuento|5.001|"),     QStringLiteral("COMPRA|Vieja|sin total|"),
    };
    auto s = abrir();
    s->Cargar();
    EXPECT_EQ(filas(*s), esperadas);

    if (GetParam() != db::Engine::Sqlite) return;  // the same paper on both engines
    for (const QSize size : {QSize(1024, 768), QSize(1366, 768)}) {
        s->resize(size);
        s->show();
        QApplication::processEvents();
        EXPECT_EQ(cutCells(*s->Report), QStringList()) << size.width();
        saveShot(s.get(), QStringLiteral("FrmConStock-%1").arg(size.width()));
    }
    const char* const kDesktop = "es_AR.UTF-8";
    locale_t probe = newlocale(LC_ALL_MASK, kDesktop, locale_t(nullptr));
    ASSERT_NE(probe, locale_t(nullptr)) << kDesktop << " is not generated on this machine: run scripts/deps.sh";
    freelocale(probe);
    ProgramDir dir;
    const QString pdf = dir.file(QStringLiteral("consulta.pdf"));
    const QString empresa = dir.file(QStringLiteral("empresa.mdb"));
    conn().execute(QStringLiteral("vacuum into '") + empresa + QStringLiteral("'"));  // the company as a file of its own
    int code = -1;
    QString output;
    {
        const ScopedEnv all("LC_ALL", kDesktop);
        const ScopedEnv lang("LANG", kDesktop);
        test::ChildProcess desk(QStringLiteral("consulta-stock-locale"), {empresa, pdf});
        code = desk.finish();
        output = desk.output();
    }
    ASSERT_EQ(code, 0) << output.toStdString();
    ASSERT_TRUE(output.contains(QStringLiteral("LC_CTYPE es_AR.UTF-8"))) << output.toStdString();
    ASSERT_TRUE(output.contains(QStringLiteral("separador ,"))) << output.toStdString();
    QStringList listadas;
    for (const QString& l : output.split(u'\n'))
        if (l.startsWith(QStringLiteral("fila "))) listadas << l.mid(5).trimmed();
    QStringList soloTipoYKg;
    for (const QString& e : esperadas) {
        const QStringList c = e.split(u'|');
        soloTipoYKg << c[0] + u'|' + c[2] + u'|' + c[3];
    }
    EXPECT_EQ(listadas, soloTipoYKg);
    const QString papel = test::pdfText(pdf);
    for (const char* t : {"5.000", "1.251", "750", "5.001"}) EXPECT_TRUE(papel.contains(QLatin1String(t))) << t;
    for (const char* t : {"5.000,00", "1.250,50", "750,4", "5000.5"}) EXPECT_FALSE(papel.contains(QLatin1String(t))) << t;
}

// One feed with its consumption: the opening balance, the load and the
// purchase in date order with the running balance and the footers.
TEST_P(StockLedger, PerFeedRunningBalanceWithConsumption) {
    feed(2, Clase::Alimento, QStringLiteral("Maiz"));
    linea(cabecera(Tipo::Compra, QDate(2024, 2, 20), QStringLiteral("a"), QStringLiteral("x"), QString(), QString()),
          2, 100, 1, QStringLiteral("Maiz"));
    linea(cabecera(Tipo::Compra, diaStockLedger(2), QStringLiteral("b"), QStringLiteral("x"), QString(), QString()), 2, 50, 1,
          QStringLiteral("Maiz"));
    trip(7, diaStockLedger(1));
    carga(7, 2, 30, QStringLiteral("Maiz"));

    auto s = abrir();
    porAlimento(*s, QStringLiteral("Maiz"), true);
    ASSERT_TRUE(s->porAlimento());
    EXPECT_TRUE(s->Es_Alimento);
    EXPECT_EQ(filas(*s), QStringList({QStringLiteral("Saldo anterior a las fechas||||100"),
                                      QStringLiteral("CONSUMO|Maiz||30|70"), QStringLiteral("COMPRA|Maiz|50||120")}));
    EXPECT_EQ(pies(*s), QStringList({QStringLiteral("50"), QStringLiteral("30"), QStringLiteral("120")}));

    // Without the consumption: no opening row, the balance starts at 0.
    porAlimento(*s, QStringLiteral("Maiz"), false);
    EXPECT_EQ(filas(*s), QStringList({QStringLiteral("COMPRA|Maiz|50||50")}));
}

// The running balance adds the whole kilograms shown; an empty period shows
// only the opening balance (with consumption) or nothing.
TEST_P(StockLedger, PerFeedAddsTheShownWholeKilograms) {
    feed(2, Clase::Alimento, QStringLiteral("Maiz"));
    feed(9, Clase::Ninguna, QStringLiteral("Otro"));
    const qint64 a = cabecera(Tipo::Compra, diaStockLedger(3), QStringLiteral("a"), QStringLiteral("x"), QString(), QString());
    linea(a, 2, 10.4, 1, QStringLiteral("Maiz"));
    linea(a, 2, 10.4, 1, QStringLiteral("Maiz"));
    linea(cabecera(Tipo::Compra, QDate(2024, 2, 1), QStringLiteral("b"), QStringLiteral("x"), QString(), QString()), 9,
          40, 1, QStringLiteral("Otro"));

    auto s = abrir();
    porAlimento(*s, QStringLiteral("Maiz"), false);
    EXPECT_EQ(filas(*s), QStringList({QStringLiteral("COMPRA|Maiz|10||10"), QStringLiteral("COMPRA|Maiz|10||20")}));
    EXPECT_EQ(pies(*s), QStringList({QStringLiteral("20"), QStringLiteral("0"), QStringLiteral("20")}));

    s->DTdesde->setValue(diaStockLedger(5));
    porAlimento(*s, QStringLiteral("Maiz"), true);
    EXPECT_EQ(filas(*s), QStringList({QStringLiteral("Saldo anterior a las fechas||||21")}));
    EXPECT_EQ(pies(*s), QStringList({QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("21")}));
    porAlimento(*s, QStringLiteral("Maiz"), false);
    EXPECT_EQ(s->Report->rowCount(), 0);
    EXPECT_EQ(pies(*s), QStringList({QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0")}));
    // A feed of no kind has an opening balance of 0.
    porAlimento(*s, QStringLiteral("Otro"), true);
    EXPECT_EQ(filas(*s), QStringList({QStringLiteral("Saldo anterior a las fechas||||0")}));
}

// A mix: each trip that made it is a row with its loads as grey children
// that leave the balance alone.
TEST_P(StockLedger, MixRowsWithTheirComposition) {
    feed(2, Clase::Alimento, QStringLiteral("Maiz"));
    feed(50, Clase::Mezcla, QStringLiteral("Premezcla"));
    trip(11, diaStockLedger(2), 99, 50, 400);
    carga(11, 2, 300, QStringLiteral("Maiz"), QTime(8, 0));
    carga(11, 3, 100, QStringLiteral("Soja"), QTime(7, 0));
    trip(12, diaStockLedger(4), 99, 50, 250);
    carga(12, 2, 250, QStringLiteral("Maiz"));
    trip(13, diaStockLedger(5), 1, 9, 0);
    carga(13, 50, 120, QStringLiteral("Premezcla"));

    auto s = abrir();
    s->ChExp->setChecked(true);
    porAlimento(*s, QStringLiteral("Premezcla"), true);
    EXPECT_TRUE(s->Es_Mezcla);
    EXPECT_EQ(filas(*s),
              QStringList({QStringLiteral("Saldo anterior a las fechas||||0"), QStringLiteral("MEZCLA|r|400||400"),
                           QStringLiteral("COMPOSICION|Soja|100||"), QStringLiteral("COMPOSICION|Maiz|300||"),
                           QStringLiteral("MEZCLA|r|250||650"), QStringLiteral("COMPOSICION|Maiz|250||"),
                           QStringLiteral("CONSUMO|Premezcla||120|530")}));
    const ui::ReportRecord* hijo = s->Report->row(2).record();
    EXPECT_EQ(hijo->item(0)->backColor(), QColor(192, 192, 192));
    EXPECT_EQ(hijo->item(5)->backColor(), QColor(192, 192, 192));
    EXPECT_EQ(hijo->item(2)->caption(), QStringLiteral("07:00:00"));
    EXPECT_EQ(pies(*s), QStringList({QStringLiteral("650"), QStringLiteral("120"), QStringLiteral("530")}));
}

// Deleting a voucher takes its lines and every lot it opened; other
// vouchers' lots stay.
TEST_P(StockLedger, DeletesAVoucherWithItsLots) {
    feed(2, Clase::Alimento, QStringLiteral("Maiz"));
    const qint64 a = cabecera(Tipo::Compra, diaStockLedger(2), QStringLiteral("a"), QStringLiteral("A"), QStringLiteral("30"),
                              QStringLiteral("30"));
    const qint64 la = linea(a, 2, 10, 1, QStringLiteral("Maiz"));
    const qint64 lb = linea(a, 2, 20, 1, QStringLiteral("Maiz"));
    loteDe(a, 2, 10, la);
    loteDe(a, 2, 20, lb);
    const qint64 b = cabecera(Tipo::Compra, diaStockLedger(3), QStringLiteral("b"), QStringLiteral("B"), QStringLiteral("5"),
                              QStringLiteral("5"));
    loteDe(b, 2, 5, linea(b, 2, 5, 1, QStringLiteral("Maiz")));

    auto s = abrir();
    s->Cargar();
    ASSERT_EQ(s->Report->rowCount(), 2);
    seleccionar(*s, {0});
    m_msgs->pushAnswer(ui::Answer::Yes);
    s->CmdEliminar_Click();
    EXPECT_EQ(count(QStringLiteral("Movimientos_Stock")), 1);
    EXPECT_EQ(count(QStringLiteral("detalle_Movimiento_Stock")), 1);
    EXPECT_EQ(count(QStringLiteral("stock_compra")), 1);
    EXPECT_EQ(count(QStringLiteral("stock_compra"), QStringLiteral("id_compra = ") + QString::number(b)), 1);
    EXPECT_EQ(s->Report->rowCount(), 1);  // loaded again

    // Answering No deletes nothing.
    seleccionar(*s, {0});
    m_msgs->pushAnswer(ui::Answer::No);
    s->CmdEliminar_Click();
    EXPECT_EQ(count(QStringLiteral("Movimientos_Stock")), 1);
}

// A line goes by its key with its own lot, even with a fractional quantity
// and a twin line of the same feed; the totals are summed again; the last
// line takes its header; an older lot without a line key goes by feed and
// quantity, one only.
TEST_P(StockLedger, DeletesLinesByKeyWithTheirOwnLot) {
    feed(2, Clase::Alimento, QStringLiteral("Maiz d'Oro"));
    const qint64 a = cabecera(Tipo::Compra, diaStockLedger(2), QStringLiteral("a"), QStringLiteral("A"), QStringLiteral("x"),
                              QStringLiteral("x"));
    const qint64 l1 = linea(a, 2, 10.4, 2, QStringLiteral("Maiz d'Oro"));
    const qint64 l2 = linea(a, 2, 10.4, 3, QStringLiteral("Maiz d'Oro"));
    loteDe(a, 2, 10.4, l1);
    const qint64 lote2 = loteDe(a, 2, 10.4, l2);

    auto s = abrir();
    porAlimento(*s, QStringLiteral("Maiz d'Oro"), false);
    ASSERT_EQ(s->Report->rowCount(), 2);
    seleccionar(*s, {0});
    m_msgs->pushAnswer(ui::Answer::Yes);
    s->CmdEliminar_Click();
    EXPECT_EQ(count(QStringLiteral("detalle_Movimiento_Stock")), 1);
    EXPECT_EQ(count(QStringLiteral("detalle_Movimiento_Stock"), QStringLiteral("id_linea = ") + QString::number(l2)),
              1);
    EXPECT_EQ(scalar(QStringLiteral("select id from stock_compra")).toLongLong(), lote2);
    const QVariantList tot = firstRow(conn(), QStringLiteral("select totkg, totpre from movimientos_stock"));
    EXPECT_EQ(tot.value(0).toString(), QStringLiteral("10,4"));
    EXPECT_EQ(tot.value(1).toString(), QStringLiteral("31,2"));

    // An older lot naming no line: the one lot of that feed and quantity.
    conn().execute(QStringLiteral("update stock_compra set id_linea = null"));
    loteDe(a, 2, 10.4, QVariant());
    linea(a, 3, 7, 1, QStringLiteral("Soja"));
    s->Cargar();
    seleccionar(*s, {0});
    m_msgs->pushAnswer(ui::Answer::Yes);
    s->CmdEliminar_Click();
    EXPECT_EQ(count(QStringLiteral("stock_compra")), 1);
    EXPECT_EQ(count(QStringLiteral("Movimientos_Stock")), 1);

    // The last line takes its header, and the lots left with it.
    s->ChAlim->setChecked(false);
    s->ChExp->setChecked(true);
    s->Cargar();
    ASSERT_EQ(s->Report->rowCount(), 2);
    seleccionar(*s, {1});
    m_msgs->pushAnswer(ui::Answer::Yes);
    s->CmdEliminar_Click();
    EXPECT_EQ(count(QStringLiteral("Movimientos_Stock")), 0);
    EXPECT_EQ(count(QStringLiteral("detalle_Movimiento_Stock")), 0);
    EXPECT_EQ(count(QStringLiteral("stock_compra")), 0);
    EXPECT_EQ(m_msgs->messageTexts().size(), 3);  // the questions only
}

// Rows that carry no voucher are refused one by one, the others deleted; a
// row that removes nothing rolls the whole delete back and says so.
TEST_P(StockLedger, RefusedRowsAndADeleteThatRemovesNothing) {
    feed(2, Clase::Alimento, QStringLiteral("Maiz"));
    feed(50, Clase::Mezcla, QStringLiteral("Premezcla"));
    const qint64 a = cabecera(Tipo::Compra, diaStockLedger(3), QStringLiteral("a"), QStringLiteral("A"), QString(), QString());
    linea(a, 50, 40, 1, QStringLiteral("Premezcla"));
    linea(a, 50, 60, 1, QStringLiteral("Premezcla"));
    trip(11, diaStockLedger(2), 99, 50, 400);
    carga(11, 2, 400, QStringLiteral("Maiz"));
    trip(12, diaStockLedger(4), 1, 9, 0);
    carga(12, 50, 10, QStringLiteral("Premezcla"));

    auto s = abrir();
    s->ChExp->setChecked(true);
    porAlimento(*s, QStringLiteral("Premezcla"), true);
    // Saldo, MEZCLA, COMPOSICION, COMPRA 40, COMPRA 60, CONSUMO
    ASSERT_EQ(s->Report->rowCount(), 6);
    seleccionar(*s, {0, 1, 2, 3, 5});
    m_msgs->pushAnswer(ui::Answer::Yes);
    s->CmdEliminar_Click();
    const QString aviso = QStringLiteral("No puede eliminar un consumo o el ''Saldo anterior a las fechas''");
    EXPECT_EQ(m_msgs->messageTexts(), QStringList({QStringLiteral("Desea eliminar los registros Seleccionados "),
                                                   aviso, aviso, aviso, aviso}));
    EXPECT_EQ(count(QStringLiteral("detalle_Movimiento_Stock")), 1);
    EXPECT_EQ(count(QStringLiteral("lectura_viajes")), 2);

    // The line left is gone behind the screen's back: nothing is deleted.
    m_msgs->clear();
    seleccionar(*s, {3});
    ASSERT_EQ(s->Report->row(3).text(1), QStringLiteral("COMPRA"));
    const qint64 b = cabecera(Tipo::Compra, diaStockLedger(5), QStringLiteral("b"), QStringLiteral("B"), QString(), QString());
    linea(b, 50, 5, 1, QStringLiteral("Premezcla"));
    s->Cargar();
    seleccionar(*s, {3, 5});  // the line of a and the line of b
    conn().execute(QStringLiteral("delete from detalle_Movimiento_Stock where id = ?"), {b});
    m_msgs->pushAnswer(ui::Answer::Yes);
    s->CmdEliminar_Click();
    ASSERT_EQ(m_msgs->messageTexts().size(), 2);
    EXPECT_TRUE(m_msgs->messageTexts().at(1).contains(QStringLiteral("No se eliminó ningún registro")));
    EXPECT_EQ(count(QStringLiteral("detalle_Movimiento_Stock")), 1);  // a's line still there
    EXPECT_EQ(count(QStringLiteral("Movimientos_Stock")), 2);
}

// A double click opens the row's voucher (stock-in or stock-out by the
// shown quantity) and loads the ledger again; rows with no voucher are
// refused, group rows ignored.
TEST_P(StockLedger, DoubleClickOpensTheVoucher) {
    feed(2, Clase::Alimento, QStringLiteral("Maiz"));
    const qint64 a = cabecera(Tipo::Compra, diaStockLedger(3), QStringLiteral("a"), QStringLiteral("A"), QStringLiteral("10"),
                              QStringLiteral("1"));
    linea(a, 2, 10, 1, QStringLiteral("Maiz"));
    const qint64 b = cabecera(Tipo::Egreso, diaStockLedger(4), QStringLiteral("b"), QStringLiteral("B"), QStringLiteral("3"),
                              QStringLiteral("0"));
    linea(b, 2, 3, 0, QStringLiteral("Maiz"));
    trip(12, diaStockLedger(5), 1, 9, 0);
    carga(12, 2, 1, QStringLiteral("Maiz"));

    auto s = abrir();
    QStringList abiertos;
    FrmConStock::abrirComprobante() = [&](QWidget* owner, bool ingreso, qint64 id) {
        EXPECT_EQ(owner, s.get());
        abiertos << QStringLiteral("%1:%2").arg(ingreso ? "in" : "out").arg(id);
        conn().execute(QStringLiteral("update detalle_Movimiento_Stock set Nombre = 'cambiado' where id = ?"), {id});
    };
    porAlimento(*s, QStringLiteral("Maiz"), true);
    ASSERT_EQ(s->Report->rowCount(), 4);
    s->Report_RowDblClick(0);
    s->Report_RowDblClick(3);
    EXPECT_EQ(m_msgs->messageTexts(),
              QStringList(2, QStringLiteral("No puede modificar un consumo o el ''Saldo anterior a las fechas''")));
    s->Report_RowDblClick(1);
    s->Report_RowDblClick(2);
    EXPECT_EQ(abiertos, QStringList({QStringLiteral("in:%1").arg(a), QStringLiteral("out:%1").arg(b)}));
    EXPECT_EQ(s->Report->row(1).text(4), QStringLiteral("cambiado"));  // loaded again

    // Without an opener the screen says so.
    FrmConStock::abrirComprobante() = nullptr;
    m_msgs->clear();
    s->Report_RowDblClick(1);
    EXPECT_EQ(m_msgs->messageTexts(), QStringList({ui::kScreenNotAvailable}));
}

// Wired by the shell, a double click opens the voucher screens themselves:
// the stock-out one for a stock-out line, each on its voucher.
TEST_P(StockLedger, DoubleClickOpensTheVoucherScreens) {
    if (GetParam() != db::Engine::Sqlite) GTEST_SKIP() << "the same screens on both engines";
    feed(2, Clase::Alimento, QStringLiteral("Maiz"));
    const qint64 a = cabecera(Tipo::Compra, diaStockLedger(3), QStringLiteral("0001-00000001"), QStringLiteral("A"),
                              QStringLiteral("10"), QStringLiteral("1"));
    linea(a, 2, 10, 1, QStringLiteral("Maiz"));
    const qint64 b = cabecera(Tipo::Egreso, diaStockLedger(4), QStringLiteral("00000001"), QStringLiteral("B"),
                              QStringLiteral("3"), QStringLiteral("0"));
    linea(b, 2, 3, 0, QStringLiteral("Maiz"));
    shell::registerStockScreens();
    auto s = abrir();
    porAlimento(*s, QStringLiteral("Maiz"), false);
    ASSERT_EQ(s->Report->rowCount(), 2);
    QStringList vistos;
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget* w = QApplication::activeModalWidget();
        if (!w || !w->isVisible()) return;
        if (auto* in = qobject_cast<stock::vouchers::FrmStockIn*>(w)) vistos << QStringLiteral("in:%1").arg(in->IdMod);
        else if (auto* out = qobject_cast<stock::vouchers::FrmStockOut*>(w))
            vistos << QStringLiteral("out:%1").arg(out->IdMod);
        else return;
        w->close();
    });
    poll.start();
    s->Report_RowDblClick(0);
    s->Report_RowDblClick(1);
    poll.stop();
    EXPECT_EQ(vistos, QStringList({QStringLiteral("in:%1").arg(a), QStringLiteral("out:%1").arg(b)}));
}

// Export: "Consulta de Stock.xlsx" offered, the rows read back; print to PDF
// with its header and footers.
TEST_P(StockLedger, ExportsAndPrints) {
    if (GetParam() != db::Engine::Sqlite) GTEST_SKIP() << "the same screen on both engines";
    feed(2, Clase::Alimento, QStringLiteral("Maiz"));
    const qint64 a = cabecera(Tipo::Compra, diaStockLedger(3), QStringLiteral("0001-00000009"), QStringLiteral("A"),
                              QStringLiteral("1234,5"), QStringLiteral("12,5"));
    linea(a, 2, 1234.5, 0.01, QStringLiteral("Maiz"));
    ProgramDir dir;
    auto s = abrir();
    s->ChExp->setChecked(true);
    s->Cargar();
    const QString path = dir.file(QStringLiteral("salida.xlsx"));
    m_msgs->pushPath(path);
    s->CmdExportar_Click();
    ASSERT_EQ(m_msgs->calls(ui::ScriptedMessages::Kind::SaveFile).size(), 1);
    EXPECT_TRUE(m_msgs->calls(ui::ScriptedMessages::Kind::SaveFile)
                    .at(0)
                    .defaultText.endsWith(QStringLiteral("Consulta de Stock.xlsx")));
    EXPECT_EQ(m_msgs->messageTexts().last(), QStringLiteral(" Datos exportados en ") + path);
    ui::excel::XlsxReader x(path);
    const ui::excel::XlsxSheet sh = x.sheet(0);
    EXPECT_EQ(sh.value(1, 2).toString(), QStringLiteral("TIPO"));
    EXPECT_EQ(sh.value(2, 2).toString(), QStringLiteral("COMPRA"));
    EXPECT_EQ(sh.value(2, 4).toString(), QStringLiteral("0001-00000009"));
    EXPECT_DOUBLE_EQ(sh.cell(3, 6).number, 1235);

    // A cancelled dialog writes nothing.
    m_msgs->clear();
    m_msgs->pushPath(QString());
    s->CmdExportar_Click();
    ASSERT_EQ(m_msgs->messageTexts().size(), 1);
    EXPECT_TRUE(m_msgs->messageTexts().at(0).contains(QStringLiteral("CmdExportar_Click")));

    G().Nombre_Empresa = QStringLiteral("La Estancia");
    G().Direccion_Empresa = QStringLiteral("Ruta 5");
    G().Telefono_Empresa = QStringLiteral("123");
    G().Mail_Empresa = QStringLiteral("a@b.c");
    const QString pdf = dir.file(QStringLiteral("consulta.pdf"));
    s->vistaPrevia = [&](ui::ReportGrid& g) { EXPECT_TRUE(g.printToPdf(pdf)); };
    s->CmdImprimir_Click();
    EXPECT_EQ(s->Report->printHeader(), QStringLiteral("Consulta de Stock"));
    EXPECT_EQ(s->Report->printFooterRight(), QStringLiteral("La Estancia - Ruta 5 - 123 - a@b.c"));
    EXPECT_GT(QFileInfo(pdf).size(), 0);
}

// The per-feed ledger with its consumption, as the screen shows it at both
// desktop sizes: every caption prints whole and in the same type
// ("Descripcion", "Egreso Kg" and "Saldo " too), and each footer total whole
// inside its own column.
TEST_P(StockLedger, PrintsEveryCaptionWholeAndEachFooterInsideItsColumn) {
    if (GetParam() != db::Engine::Sqlite) GTEST_SKIP() << "the same screen on both engines";
    compraYConsumo();
    linea(cabecera(Tipo::Egreso, diaStockLedger(4), QStringLiteral("0001-00000002"), QStringLiteral("Merma"),
                   QStringLiteral("45"), QStringLiteral("0")),
          2, 45, 0, QStringLiteral("Maiz partido"));
    ProgramDir dir;
    for (const QSize size : {QSize(1024, 768), QSize(1366, 768)}) {
        SCOPED_TRACE(size.width());
        auto s = abrir();
        s->resize(size);
        s->show();
        porAlimento(*s, QStringLiteral("Maiz partido"), true);
        QApplication::processEvents();
        ASSERT_EQ(pies(*s), (QStringList{QStringLiteral("12.345"), QStringLiteral("345"), QStringLiteral("12.000")}));
        const QString pdf = dir.file(QStringLiteral("libro%1.pdf").arg(size.width()));
        ui::PrintLayout layout;
        s->vistaPrevia = [&](ui::ReportGrid& g) { EXPECT_TRUE(g.printToPdf(pdf, &layout)); };
        s->CmdImprimir_Click();
        test::savePdfShot(pdf, QStringLiteral("FrmConStock-%1").arg(size.width()));
        if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
            GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
        const QStringList wrong = test::misprinted(*s->Report, layout, pdf);
        EXPECT_TRUE(wrong.isEmpty()) << wrong.join(QStringLiteral(" | ")).toStdString();
        s->close();
    }
}

// A click on another control while "Desde" has the focus: leaving the date
// loads the ledger once while the press is delivered, and the click then
// acts whole (its release is not taken by the load's wait frame).
TEST_P(StockLedger, AClickThatLeavesADateLoadsOnceAndActs) {
    feed(2, Clase::Alimento, QStringLiteral("Maiz"));
    linea(cabecera(Tipo::Compra, diaStockLedger(2), QStringLiteral("0001-00000001"), QStringLiteral("Compra A"),
                   QStringLiteral("100"), QStringLiteral("10")),
          2, 100, 0.1, QStringLiteral("Maiz"));
    auto rec = std::make_shared<RecordingConnection>(conn());
    G().Conexion_Principal = rec;
    const auto consultas = [&] {
        int n = 0;
        for (const RecordingConnection::Statement& st : rec->statements)
            n += st.sql.contains(QLatin1String("from movimientos_stock m, detalle_movimiento_stock d")) ? 1 : 0;
        return n;
    };
    const auto enDesde = [&](FrmConStock& s) {
        s.resize(1024, 768);
        s.show();
        ASSERT_TRUE(test::activate(&s));
        s.DTdesde->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(s.DTdesde->hasFocus());
        rec->statements.clear();
    };

    {
        auto s = abrir();
        enDesde(*s);
        ASSERT_FALSE(s->ChAlim->isChecked());
        QStyleOptionButton opt;
        opt.initFrom(s->ChAlim);
        const QRect box = s->ChAlim->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &opt, s->ChAlim);
        test::queueClick(s->ChAlim, box.center());
        test::deliverQueuedInput();
        EXPECT_TRUE(s->ChAlim->isChecked());
        EXPECT_FALSE(s->ChAlim->isDown());
        EXPECT_TRUE(s->CmbAlimentos->isEnabled());
        EXPECT_TRUE(s->GroupBox2->isEnabled());
        // The tick runs no query: the all-feeds listing of the date's load stays.
        EXPECT_EQ(consultas(), 1);
        EXPECT_FALSE(s->porAlimento());
        EXPECT_EQ(filas(*s), QStringList({QStringLiteral("COMPRA|Compra A|100|")}));
        EXPECT_FALSE(s->FrEspere->isVisible());
    }
    {
        auto s = abrir();
        enDesde(*s);
        test::queueClick(s->cmdsalir);
        test::deliverQueuedInput();
        EXPECT_EQ(consultas(), 1);
        EXPECT_FALSE(s->isVisible());
        EXPECT_EQ(s->result(), QDialog::Rejected);
    }
}

TEST_P(StockLedger, FitsAt1024x768) {
    if (GetParam() != db::Engine::Sqlite) GTEST_SKIP() << "the same screen on both engines";
    compraYConsumo();
    auto s = abrir();
    s->resize(1024, 768);
    s->show();
    porAlimento(*s, QStringLiteral("Maiz partido"), true);
    QApplication::processEvents();
    test::saveShot(s.get(), QStringLiteral("FrmConStock"));
    EXPECT_EQ(test::cutCells(*s->Report), QStringList());
    EXPECT_EQ(test::overlappingControls(s.get()), QStringList());
    s->close();
}

// Long feed and voucher names on both of the offices' desktops, in both
// looks, one feed's ledger and all feeds': every heading, "Importe $" the
// last, stays in sight with no sideways scroll bar; the long names give up
// their ends.
TEST_P(StockLedger, EveryHeadingStaysInSightWithLongNames) {
    if (GetParam() != db::Engine::Sqlite) GTEST_SKIP() << "the same screen on both engines";
    const QString alimento = QStringLiteral("Maiz partido de primera calidad con alto contenido de almidon");
    feed(2, Clase::Alimento, alimento);
    linea(cabecera(Tipo::Compra, diaStockLedger(2), QStringLiteral("0001-00000001"),
                   QStringLiteral("Compra de maiz a la cooperativa agricola del sur de la provincia"),
                   QStringLiteral("12345"), QStringLiteral("123456,5")),
          2, 12345, 10, alimento);
    trip(7, diaStockLedger(3));
    carga(7, 2, 300, alimento);
    test::forEachDesktop([&](const test::DesktopLook&, int, const QRect& room, const QString& donde) {
        auto s = abrir();
        s->resize(room.size());
        s->show();
        for (const bool unAlimento : {true, false}) {
            if (unAlimento) {
                porAlimento(*s, alimento, true);
            } else {
                s->ChAlim->setChecked(false);
                s->ChAlim_Click();
                s->Cargar();
                s->Report->expandAll();
            }
            test::settleLayouts();
            EXPECT_EQ(test::columnsNotInside(*s->Report), QStringList()) << unAlimento;
            EXPECT_NE(s->Report->findColumn(QStringLiteral("Importe $")), nullptr);
            test::saveShot(s.get(), QStringLiteral("FrmConStock-nombres-largos-%1-%2")
                                        .arg(unAlimento ? QStringLiteral("alimento") : QStringLiteral("todos"), donde));
        }
        s->close();
    });
}

PELLAVO_BOTH_ENGINES(StockLedger);

}  // namespace
