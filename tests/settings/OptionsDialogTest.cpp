// The options dialog's save and load on both engines, its checks of the
// boxes, permisos.ini and proximo_bk.
#include <gtest/gtest.h>

#include <QtCore/QDate>
#include <QtCore/QFile>

#include "TestSupport.h"
#include "core/Globals.h"
#include "core/db/Connection.h"
#include "core/settings/SettingsFiles.h"
#include "core/vb/Format.h"
#include "feeds/FeedsDb.h"
#include "settings/CompanySettings.h"
#include "settings/OptionsDialog.h"

using namespace pellavo;
using namespace pellavo::settings;
using db::Engine;

namespace {

// One database per engine is shared by all the tests here, and SetUp puts its rows and the globals
// back each time. A test that changes the schema must therefore undo it itself.
class OptionsSaveTest : public ::testing::TestWithParam<Engine> {
protected:
    // The databases sit in a static map that outlives the single tests, so they are released here,
    // when the suite ends, and not during static destruction at exit.
    static void TearDownTestSuite() { dbs().clear(); }

    void SetUp() override {
        // operator[] adds an empty pointer the first time an engine is asked for. The next line
        // fills it, and later tests on that engine find the database already made.
        auto& slot = dbs()[GetParam()];
        if (!slot) slot = test::CompanyDb::create(GetParam());
        m_conn = slot->conn;
        // The template's row back, with a reserved date in position 45.
        m_conn->execute(QStringLiteral("delete from mi_empresa"));
        // Tests count on starting with no next-backup row: a refused save must leave the count at
        // 0, and a first folder must create the row.
        m_conn->execute(QStringLiteral("delete from proximo_bk"));
        // Only 34 of the 47 columns are named; the others take whatever default the table gives
        // them. The 7 in dias_bk is the number of days that later saves are compared with.
        m_conn->execute(QStringLiteral(
            "insert into mi_empresa (denominacion, direccion, telefono, mail, sin_stk, stk_muy_bajo, stk_bajo, stk_ok, "
            "fifo, usa_umbral_stk, ala_stk, ala_punt, punt_hor, punt_kg, dias_bk, ala_suc, punt_bien, punt_reg_desde, "
            "punt_reg_hasta, punt_mal, cli_nube, serv_nube, pass_nube, conexion, backup, NoRepara, DelCamp, DelMil, "
            "no_inc_rod, Sinc_Prod_Lac, Ala_Stock_Real, act_cab_nub, act_cab_del, apertura) values ('Mi Empresa', '', "
            "'', '', 2, 5, 7, 10, 0, -1, 0, 0, -1, 0, 7, 0, 9, 5, 8.9, 4.9, '', '', '', 'WEB', -1, 0, ',', '.', 0, 1, "
            "0, 0, 0, ?)"),
            {QDate(2020, 5, 4)});
        G().Conexion_Principal = m_conn;
        G().Tipo_Conexion = GetParam() == Engine::Sqlite ? QStringLiteral("Acces") : QStringLiteral("Mysql");
        // The decimal comma is why the 8.9 stored in the row is expected as "8,9" in the form's
        // box.
        G().Separador_Decimal = QStringLiteral(",");
        loadCompanySettings(*m_conn, SettingsReload::OptionsDialog);
    }
    // This drops only the global's reference; the database itself stays in the static map for the
    // next test.
    void TearDown() override { G().Conexion_Principal.reset(); }

    // With "select *" the values come in table order, so the numbers used as indexes in the tests
    // are column positions. A column inserted in the middle of the table would shift them.
    QVariantList row() { return test::firstRow(*m_conn, QStringLiteral("select * from mi_empresa")); }
    qint64 rows(const QString& table) {
        return m_conn->scalar(QStringLiteral("select count(*) from ") + table).toLongLong();
    }
    QVariantList backupRow() { return test::firstRow(*m_conn, QStringLiteral("select * from proximo_bk")); }

    test::ProgramDir m_dir;
    ui::ScopedScriptedMessages m_msgs;
    std::shared_ptr<db::Connection> m_conn;

private:
    // A static inside a function is built at its first call, so the map does not depend on the
    // order in which namespace-scope objects are initialised.
    static std::map<Engine, std::unique_ptr<test::CompanyDb>>& dbs() {
        static std::map<Engine, std::unique_ptr<test::CompanyDb>> d;
        return d;
    }
};

// Every position written in place from its box, 45 kept, the globals
// reloaded from the row; then the switches the other way round.
TEST_P(OptionsSaveTest, EveryPositionSavedInPlaceAndReloaded) {
    // The form starts from the stored row, so a box the test does not touch is saved with the
    // value it already had.
    OptionsForm f = loadOptionsForm(*m_conn);
    EXPECT_EQ(f.TxtDen, "Mi Empresa");
    EXPECT_EQ(f.TxtSinST, "2");
    EXPECT_EQ(f.TxtReg2, "8,9");
    EXPECT_EQ(f.TxtDias, "7");
    EXPECT_FALSE(f.OptOdbc);
    EXPECT_TRUE(f.ChBack);
    EXPECT_FALSE(f.OptPC || f.OptPCD) << "no chart option while the events panel is off";

    f.TxtDen = "La Aurora";
    f.TxtDir = "Ruta 5 km 12";
    f.TxtTel = "0351-4444";
    f.txtMail = "a@b.c";
    // These four boxes cover the accepted ways to write a number: "2,5" and "4.5" show that comma
    // and point both work, " 8 " that blanks around it are dropped, and an empty box is stored as
    // 0.
    f.TxtSinST = "2,5";
    f.TxtSTMBajo = "4.5";
    f.TxtSTBajo = " 8 ";
    f.TxtSTOK = "";
    f.chfIFO = f.ChStk = f.CHAlaStk = f.ChOpe = f.ChPunt1 = f.ChPunt2 = true;
    f.ChSuc = true;  // no option chosen: "PC"
    f.TxtBien = "9,5";
    f.TxtReg1 = "5";
    f.TxtReg2 = "9,4";
    f.TxtMal = "4";
    f.TxtUs = "15";
    f.TxtServ = "nube.test/datos";
    f.TxtPass = "clave";
    f.OptOdbc = true;
    f.ChDesc = true;
    f.Txtmin = "2,5";
    f.ChDiet = true;
    f.ChBack = false;
    f.ChRep = true;
    f.ChDelpo = true;
    f.txtrutaAl = "/datos/ordenes";
    f.TxtNomAl = "ordene";
    // The last two digits are the minutes and what stands before them is the hour, so "930" is
    // stored as "09:30".
    f.DT = "930";
    f.OptDel = true;
    f.TxtDel1 = ";";
    f.txtDel2 = ",";
    f.ChNorod = f.ChProd = f.OPTALAR = f.ChActCabNub = f.ChActCabDel = true;
    // Switching this one back off puts a single 0 at position 38 among the ones at 37, 39, 43 and
    // 44. If two of these columns were swapped around it, the checks would show it.
    f.ChProd = false;
    f.TxtNomBd = "qb_x";
    f.TxtUsBd = "us";
    f.TxtPassBd = "pw";
    f.TxtMigracion = "web.test";
    f.ChImp = true;
    // The backup folder belongs to proximo_bk and not to the company row, so it is checked further
    // down by loading the form again.
    f.TxtRuta = "/copias";
    const OptionsSave r = saveOptionsForm(*m_conn, f);
    ASSERT_TRUE(r.ok()) << r.message.toStdString();

    ASSERT_EQ(rows("mi_empresa"), 1);
    const QVariantList v = row();
    // This must stop the test on a wrong size, because the lines below index up to position 46.
    ASSERT_EQ(v.size(), 47);
    EXPECT_EQ(v[0].toString(), "La Aurora");
    EXPECT_EQ(v[1].toString(), "Ruta 5 km 12");
    EXPECT_EQ(v[2].toString(), "0351-4444");
    EXPECT_EQ(v[3].toString(), "a@b.c");
    EXPECT_DOUBLE_EQ(v[4].toDouble(), 2.5);
    EXPECT_DOUBLE_EQ(v[5].toDouble(), 4.5);
    EXPECT_DOUBLE_EQ(v[6].toDouble(), 8);
    EXPECT_DOUBLE_EQ(v[7].toDouble(), 0);
    // CBool takes any non-zero number as true, so the check holds whether a flag is stored as -1
    // or as 1.
    for (int p : {8, 9, 10, 11, 12, 13, 15, 24, 26, 28, 29}) EXPECT_TRUE(CBool(v[p])) << p;
    EXPECT_FALSE(CBool(v[27]));
    EXPECT_EQ(CInt(v[14]), 7) << "the days were not changed";
    EXPECT_DOUBLE_EQ(v[16].toDouble(), 9.5);
    EXPECT_DOUBLE_EQ(v[18].toDouble(), 9.4);
    EXPECT_EQ(v[20].toString(), "15");
    EXPECT_EQ(v[21].toString(), "nube.test/datos");
    EXPECT_EQ(v[22].toString(), "clave");
    EXPECT_EQ(v[23].toString(), "ODBC");
    EXPECT_DOUBLE_EQ(v[25].toDouble(), 2.5);
    EXPECT_EQ(v[30].toString(), "/datos/ordenes");
    EXPECT_EQ(v[31].toString(), "ordene");
    EXPECT_EQ(v[32].toString(), "09:30");
    EXPECT_EQ(v[33].toString(), "delpro");
    EXPECT_EQ(v[34].toString(), ";");
    EXPECT_EQ(v[35].toString(), ",");
    EXPECT_EQ(v[36].toString(), "PC");
    EXPECT_EQ(v[37].toInt(), 1);
    EXPECT_EQ(v[38].toInt(), 0);
    EXPECT_EQ(v[39].toInt(), 1);
    EXPECT_EQ(v[40].toString(), "qb_x");
    EXPECT_EQ(v[41].toString(), "us");
    EXPECT_EQ(v[42].toString(), "pw");
    EXPECT_EQ(v[43].toInt(), 1);
    EXPECT_EQ(v[44].toInt(), 1);
    EXPECT_EQ(CDate(v[45]).date(), QDate(2020, 5, 4)) << "the row is updated, not replaced";
    EXPECT_EQ(v[46].toString(), "web.test");

    // The test does not call loadCompanySettings after the save, so new values here prove that the
    // save reloads the globals itself.
    const Globals& g = G();
    EXPECT_EQ(g.Nombre_Empresa.toString(), "La Aurora");
    EXPECT_DOUBLE_EQ(g.Dias_Sin_Stock, 2.5);
    EXPECT_EQ(g.Tipo_Conexion_Nube, "ODBC");
    EXPECT_DOUBLE_EQ(g.Minutos_Descarga, 2.5);
    EXPECT_FALSE(g.Backup_Automatico);
    EXPECT_TRUE(g.No_Reparar);
    EXPECT_EQ(g.Hora_Delpo, "09:30");
    EXPECT_EQ(g.Grafico_Sucesos, "PC");
    EXPECT_EQ(g.Direccion_Migracion, "web.test");
    // The box and the file's word run opposite ways: ChImp ticked writes "Forzar:No", unticked
    // writes "Forzar:Si".
    EXPECT_EQ(m_dir.read("permisos.ini"), "Forzar:No");

    // The switches off: the import keeps its kind, empties the rest; no
    // download stores 0 minutes; the events panel off stores "".
    f = loadOptionsForm(*m_conn);
    EXPECT_TRUE(f.ChImp);
    // With the events panel on and no chart option chosen, the first save stored "PC"; loading
    // turns that text back into the OptPC option.
    EXPECT_TRUE(f.OptPC);
    EXPECT_EQ(f.TxtRuta, "/copias");
    f.ChDelpo = false;
    f.ChDesc = false;
    f.ChSuc = false;
    f.ChImp = false;
    f.OptOdbc = false;
    ASSERT_TRUE(saveOptionsForm(*m_conn, f).ok());
    const QVariantList w = row();
    EXPECT_FALSE(CBool(w[29]));
    EXPECT_EQ(w[30].toString(), "");
    EXPECT_EQ(w[32].toString(), "");
    EXPECT_EQ(w[33].toString(), "delpro");
    EXPECT_DOUBLE_EQ(w[25].toDouble(), 0);
    EXPECT_EQ(w[36].toString(), "");
    EXPECT_EQ(w[23].toString(), "WEB");
    EXPECT_EQ(m_dir.read("permisos.ini"), "Forzar:Si");
    EXPECT_EQ(G().Tipo_Delpo, "") << "read back empty while the import is off";
}

// The next-backup row: the folder is stored with or without a row, the date
// only changes with the days, a garbled date is left as it is.
TEST_P(OptionsSaveTest, BackupFolderAndNextDate) {
    // A new company: no row; the folder gets one with an empty date (due).
    OptionsForm f = loadOptionsForm(*m_conn);
    EXPECT_EQ(f.TxtRuta, "");
    // The days stay at 7, so this save has only a folder to store and works out no date.
    f.TxtRuta = "/copias";
    ASSERT_TRUE(saveOptionsForm(*m_conn, f).ok());
    ASSERT_EQ(rows("proximo_bk"), 1);
    EXPECT_EQ(backupRow()[0].toString(), "");
    EXPECT_EQ(backupRow()[1].toString(), "/copias");

    // Dates the shut-down cannot read stay as they are when the days stay.
    for (const QString& garbled : {QStringLiteral("31/02/2024"), QStringLiteral("abc")}) {
        // The update needs no where clause since the table holds a single row at this point.
        m_conn->execute(QStringLiteral("update proximo_bk set fecha_bk = ?"), {garbled});
        f = loadOptionsForm(*m_conn);
        // Only the folder changes here. If the save parsed the old date or computed it again, the
        // garbled text would be lost or the save would fail.
        f.TxtRuta = "/otra";
        ASSERT_TRUE(saveOptionsForm(*m_conn, f).ok());
        ASSERT_EQ(rows("proximo_bk"), 1);
        EXPECT_EQ(backupRow()[0].toString(), garbled);
        EXPECT_EQ(backupRow()[1].toString(), "/otra");
    }

    // 7 -> 10 days: today plus 10, the folder kept in the new row.
    f = loadOptionsForm(*m_conn);
    f.TxtDias = "10";
    ASSERT_TRUE(saveOptionsForm(*m_conn, f).ok());
    ASSERT_EQ(rows("proximo_bk"), 1);
    // The date is kept as text with the day first and counted from today, not from the old date: a
    // save on 25 January with 10 days gives 4 February. The garbled date left by the loop above
    // therefore does no harm.
    EXPECT_EQ(backupRow()[0].toString(), QDate::currentDate().addDays(10).toString("dd/MM/yyyy"));
    EXPECT_EQ(backupRow()[1].toString(), "/otra");
    EXPECT_EQ(CInt(row()[14]), 10);
    EXPECT_EQ(G().Dias_Backup, 10);
}

// Bad boxes: a message naming the box; the row, proximo_bk and permisos.ini
// untouched.
TEST_P(OptionsSaveTest, BadInputRefusedWithNothingWritten) {
    m_dir.write("permisos.ini", "Forzar:Si");
    const QVariantList before = row();
    struct Case {
        const char* box;
        // A pointer to a member lets one loop put the bad text into whichever box the case names.
        QString OptionsForm::*field;
        QString text;
        const char* says;
    };
    // The days must be a whole number from 0 to 32767, and "-1" gets the message about negatives,
    // not the one about the range. An exponent such as "1e3" is no number for these boxes. In the
    // time box, "2460" fails on its minutes and "2400" on its hour, as the last valid time is
    // 23:59.
    const QList<Case> cases = {
        {"TxtDias", &OptionsForm::TxtDias, "abc", "no es un número válido"},
        {"TxtDias", &OptionsForm::TxtDias, "2,5", "entero"},
        {"TxtDias", &OptionsForm::TxtDias, "40000", "entre 0 y 32767"},
        {"TxtDias", &OptionsForm::TxtDias, "-1", "negativo"},
        {"TxtSinST", &OptionsForm::TxtSinST, "-2", "negativo"},
        {"TxtSTOK", &OptionsForm::TxtSTOK, "1e3", "no es un número válido"},
        {"TxtMal", &OptionsForm::TxtMal, "4,9,1", "no es un número válido"},
        {"Txtmin", &OptionsForm::Txtmin, "cada 5", "no es un número válido"},
        {"DT", &OptionsForm::DT, "2460", "Hora"},
        {"DT", &OptionsForm::DT, "2400", "Hora"},
    };
    for (const Case& c : cases) {
        // A fresh form for each case keeps the bad text of the round before out, so the box named
        // in the reply can only be this round's.
        OptionsForm f = loadOptionsForm(*m_conn);
        // With these switches on, the minutes and time boxes are in use. ChImp also makes any
        // write visible: a save that got through would turn permisos.ini into "Forzar:No".
        f.ChImp = true;
        f.ChDesc = true;
        f.ChDelpo = true;
        // Nine differs from the stored 7, so a save that went through would also add a next-backup
        // row. When the case is about TxtDias itself, the next line replaces this value.
        f.TxtDias = "9";
        f.*(c.field) = c.text;
        const OptionsSave r = saveOptionsForm(*m_conn, f);
        EXPECT_EQ(r.outcome, OptionsSave::Outcome::Refused) << c.box << " " << c.text.toStdString();
        EXPECT_EQ(r.box, c.box);
        EXPECT_TRUE(r.message.contains(QString::fromUtf8(c.says))) << r.message.toStdString();
    }
    // Checked once after all ten refusals, so a write left behind by any of them shows here.
    EXPECT_EQ(row(), before);
    EXPECT_EQ(rows("proximo_bk"), 0);
    EXPECT_EQ(m_dir.read("permisos.ini"), "Forzar:Si");
}

// A save that fails half-way rolls back whole: the row as it was, no
// backup row, permisos.ini not rewritten, the globals not reloaded.
TEST_P(OptionsSaveTest, FailingSaveKeepsTheRow) {
    // The file starts with the opposite of what this save would write with ChImp ticked, so a
    // rewrite cannot go unnoticed.
    m_dir.write("permisos.ini", "Forzar:Si");
    const QVariantList before = row();
    OptionsForm f = loadOptionsForm(*m_conn);
    f.TxtDen = "Otro nombre";
    // Changing the days forces the save to write the next-backup row, which is the write that is
    // made to fail.
    f.TxtDias = "12";
    f.ChImp = true;
    // The backup row cannot be written: the table is gone for the save.
    m_conn->execute(QStringLiteral("alter table proximo_bk rename to proximo_bk_fuera"));
    const OptionsSave r = saveOptionsForm(*m_conn, f);
    // The table gets its name back before any check runs. The database is shared, so a test that
    // ended earlier would leave the later ones without proximo_bk.
    m_conn->execute(QStringLiteral("alter table proximo_bk_fuera rename to proximo_bk"));
    EXPECT_EQ(r.outcome, OptionsSave::Outcome::Failed);
    EXPECT_TRUE(r.message.endsWith(" en Procedimiento CmdGrabar_Click")) << r.message.toStdString();
    EXPECT_TRUE(r.title.startsWith("Error")) << r.title.toStdString();
    EXPECT_EQ(row(), before);
    EXPECT_EQ(m_dir.read("permisos.ini"), "Forzar:Si");
    EXPECT_EQ(G().Nombre_Empresa.toString(), "Mi Empresa");
    // A transaction left open would take in the writes of the tests that follow on this shared
    // connection.
    EXPECT_EQ(m_conn->transactionLevel(), 0);
}

// Without a row: the local file fails with the record error; a MySQL
// company gets its row back.
TEST_P(OptionsSaveTest, MissingRow) {
    // The form is loaded while the row still exists and the row is deleted afterwards, so the save
    // meets a table that was emptied under an open dialog.
    OptionsForm f = loadOptionsForm(*m_conn);
    m_conn->execute(QStringLiteral("delete from mi_empresa"));
    f.TxtDen = "Nueva";
    const OptionsSave r = saveOptionsForm(*m_conn, f);
    // The engines differ on purpose of the expectations: the local file reports a failure and
    // stays empty, while MySQL ends with one row built from the form.
    if (GetParam() == Engine::Sqlite) {
        EXPECT_EQ(r.outcome, OptionsSave::Outcome::Failed);
        EXPECT_EQ(r.title, "Error3021");
        EXPECT_EQ(rows("mi_empresa"), 0);
        EXPECT_EQ(rows("proximo_bk"), 0);
    } else {
        ASSERT_TRUE(r.ok()) << r.message.toStdString();
        ASSERT_EQ(rows("mi_empresa"), 1);
        EXPECT_EQ(row()[0].toString(), "Nueva");
        EXPECT_EQ(CInt(row()[14]), 7);
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, OptionsSaveTest, ::testing::Values(Engine::Sqlite, Engine::MySql),
                         test::engineName);

TEST(OptionsBoxes, TimeBox) {
    // One or two digits are minutes alone, so "45" is 00:45 and "5" is 00:05. A text that already
    // has its colon passes unchanged, and an empty box is valid and stays empty.
    const QList<QPair<QString, QString>> good = {{"930", "09:30"}, {"45", "00:45"}, {"5", "00:05"},
                                                 {"2359", "23:59"}, {"09:30", "09:30"}, {"", ""}};
    for (const auto& [in, out] : good) {
        const auto t = timeBoxText(in);
        ASSERT_TRUE(t.has_value()) << in.toStdString();
        EXPECT_EQ(*t, out);
    }
    // "60" and "999" are refused for their minutes (60 and 99), "2400" for its hour and "12345"
    // for having too many digits; a comma, a blank or letters are not taken as a separator.
    for (const QString bad : {"2460", "2400", "60", "999", "12,3", "1 30", "12345", "ab"})
        EXPECT_FALSE(timeBoxText(bad).has_value()) << bad.toStdString();
}

TEST(OptionsBoxes, PermisosIni) {
    test::ProgramDir dir;
    ui::ScopedScriptedMessages msgs;
    struct Case {
        QByteArray file;  // null: missing
        bool ticked;
    };
    // Just "No" after "Forzar:" counts as ticked; a missing, empty or blank file counts as not
    // ticked. The last case shows that text after the first line is ignored.
    for (const Case& c : {Case{{}, false}, Case{"", false}, Case{" ", false}, Case{"Forzar:No", true},
                          Case{"Forzar:Si", false}, Case{"Forzar:No\r\nbasura", true}}) {
        // A default-built QByteArray is null while one made from "" is empty but not null. That
        // difference separates the missing file from the empty one.
        if (c.file.isNull()) QFile::remove(dir.file("permisos.ini"));
        else dir.write("permisos.ini", c.file);
        EXPECT_EQ(readForceOpenPermission() == "No", c.ticked) << c.file.toStdString();
    }
    QFile::remove(dir.file("permisos.ini"));
    // Called for its side effect: reading a missing file creates it.
    readForceOpenPermission();
    EXPECT_EQ(dir.read("permisos.ini"), " ") << "created with a single blank";
    ASSERT_TRUE(writeForcePermission(true));
    EXPECT_EQ(dir.read("permisos.ini"), "Forzar:No");
    ASSERT_TRUE(writeForcePermission(false));
    EXPECT_EQ(dir.read("permisos.ini"), "Forzar:Si");
}

}  // namespace
