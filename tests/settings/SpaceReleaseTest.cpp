// The space release and its archives: the zlib archive format, the archive's
// name, the release on a real company file (archive, Liberaciones, recount,
// cut, compaction), its failures, and the opening of an archive.
#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QRegularExpression>
#include <QtCore/QTemporaryDir>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QToolButton>

#include "CellFit.h"
#include "TestSupport.h"
#include "core/Globals.h"
#include "core/db/Connection.h"
#include "core/login/Login.h"
#include "core/schema/CompanyDatabase.h"
#include "core/settings/SettingsFiles.h"
#include "core/ui/ScriptedMessages.h"
#include "core/ui/controls/DatePicker.h"
#include "core/ui/grid/ReportGrid.h"
#include "core/vb/VbError.h"
#include "settings/FrmTablero.h"
#include "settings/SpaceRelease.h"
#include "shell/CompanyCatalog.h"
#include "shell/Dispatch.h"
#include "shell/MdiPrincipal.h"
#include "shell/SettingsScreens.h"
#include "stock/StockBalance.h"

using namespace pellavo;
using namespace pellavo::settings;

namespace {

// A file that cannot be opened gives empty bytes, the same as an empty file; callers that care
// about the difference check for existence themselves.
QByteArray bytesOf(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
// The temporary files the archive's writing leaves in the folder.
QStringList partials(const QString& folder) {
    // Hidden files are included in the filter, so a temporary file whose name starts with a dot
    // would be found too.
    return QDir(folder).entryList({QStringLiteral("*.parcial")}, QDir::Files | QDir::Hidden);
}
void writeBytes(const QString& path, const QByteArray& b) {
    QFile f(path);
    // A failed ASSERT returns from this helper only; the calling test goes on with the file
    // unwritten and is marked as failed.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(b);
}

// ---------------------------------------------------------------------------
// The archive format and name.

TEST(SpaceReleaseArchive, RoundTripsAndRefusesDamagedArchives) {
    QTemporaryDir dir;
    QByteArray content;
    // The first term repeats every 251 bytes and the second changes every 977, so the content is
    // not one block repeated. A piece lost or put in the wrong place would change the digest.
    for (int i = 0; i < 300000; ++i) content += char(i % 251) ^ char(i / 977);
    const QString source = dir.filePath("base.mdb"), archive = dir.filePath("base.mdb.ZL");
    writeBytes(source, content);

    FileDigest written, readBack;
    QString error;
    ASSERT_TRUE(compressFile(source, archive, &written, &error)) << error.toStdString();
    // The digest reported while compressing must equal one taken by reading the source again, so
    // it describes the file's own content and not the compressed bytes.
    EXPECT_EQ(written, *digestOf(source));
    EXPECT_EQ(partials(dir.path()), QStringList{});
    ASSERT_TRUE(inflateFile(archive, dir.filePath("copia.mdb"), &readBack, &error)) << error.toStdString();
    EXPECT_EQ(readBack, written);
    EXPECT_EQ(bytesOf(dir.filePath("copia.mdb")), content);
    EXPECT_FALSE(compressFile(source, archive, nullptr, &error)) << "an archive is never replaced";
    // The copy is digested from disk once more, independently of the value that inflateFile
    // reported.
    EXPECT_EQ(*digestOf(dir.filePath("copia.mdb")), written);

    // Read after the refused second compression, so these bytes also come from an archive which
    // that attempt has left in place.
    const QByteArray good = bytesOf(archive);
    // Each case breaks the archive in a different way. "bytes after the end" is a complete archive
    // followed by "xyz" and must be refused all the same; "corrupt body" keeps the header and the
    // length and inverts the 40 bytes from 100 to 139.
    const struct {
        const char* name;
        QByteArray bytes;
    } damaged[] = {
        {"truncated", good.left(good.size() / 2)},
        {"header only", good.left(2)},
        {"empty", QByteArray()},
        {"not zlib", QByteArray("Standard Jet DB, or anything else at all")},
        {"bytes after the end", good + "xyz"},
        {"corrupt body", [&] {
             QByteArray b = good;
             for (int i = 100; i < 140; ++i) b[i] = char(~b[i]);
             return b;
         }()},
    };
    for (const auto& d : damaged) {
        SCOPED_TRACE(d.name);
        const QString bad = dir.filePath("mala.mdb.ZL");
        writeBytes(bad, d.bytes);
        // The target of the round before is removed first, so the existence check below speaks for
        // this case alone.
        QFile::remove(dir.filePath("mala.mdb"));
        EXPECT_FALSE(inflateFile(bad, dir.filePath("mala.mdb"), nullptr, &error));
        EXPECT_FALSE(error.isEmpty());
        EXPECT_FALSE(QFile::exists(dir.filePath("mala.mdb"))) << "nothing half-written";
        EXPECT_EQ(partials(dir.path()), QStringList{});
    }
}

TEST(SpaceReleaseArchive, NamesAreUniqueAndStayInRespaldos) {
    QTemporaryDir dir;
    const QString db = dir.filePath("Campo.mdb");
    const QDate cut(2026, 6, 12);
    const QTime at(9, 5);
    // The name is made of the company, the cut date with the day first, and the hour and minute.
    // It has no seconds, so two archives made within one minute need the numbered ending tested
    // below.
    const QString first = dir.filePath("Respaldos/Base_La Pampa_hasta_12-06-2026_09_05.mdb.ZL");
    QString error;
    // The folder does not exist yet: the name can be worked out before Respaldos is there.
    EXPECT_EQ(archivePath(db, "La Pampa", cut, at, &error), first);
    ASSERT_TRUE(QDir().mkpath(dir.filePath("Respaldos")));
    // A file of any content takes the name. The first repeat gets "_2" and the next "_3", and
    // existing archives are never given out again.
    writeBytes(first, "x");
    EXPECT_EQ(archivePath(db, "La Pampa", cut, at, &error),
              dir.filePath("Respaldos/Base_La Pampa_hasta_12-06-2026_09_05_2.mdb.ZL"));
    writeBytes(dir.filePath("Respaldos/Base_La Pampa_hasta_12-06-2026_09_05_2.mdb.ZL"), "x");
    EXPECT_EQ(archivePath(db, "La Pampa", cut, at, &error),
              dir.filePath("Respaldos/Base_La Pampa_hasta_12-06-2026_09_05_3.mdb.ZL"));

    // The company's name becomes part of a file name, so path separators, a drive's colon,
    // wildcards, control characters and ".." are refused; the result is then an empty path with
    // the error filled in.
    for (const QString bad : {"../otra", "a/b", "a\\b", "C:", "¿qué?", "x*", "tab\there", "..", "<>", "a|b"}) {
        SCOPED_TRACE(bad.toStdString());
        // Cleared each round so that the message of the case before cannot satisfy the check.
        error.clear();
        EXPECT_FALSE(archivePath(db, bad, cut, at, &error));
        EXPECT_TRUE(error.contains("no puede formar parte del nombre de un archivo"));
    }
}

// ---------------------------------------------------------------------------
// The release on a company file.

class SpaceReleaseTest : public ::testing::Test {
protected:
    // All rows are dated relative to this day. The rule under test is "strictly before the cut",
    // so a row on the day itself stays.
    const QDate cut{2026, 6, 12};

    // The order counts: the globals are reset first, the company file is created before its path
    // is written, and the path is written before the connection is opened from it. The rows come
    // last because they need that connection.
    void SetUp() override {
        G() = Globals();
        shell::installCompanyCatalog();
        shell::registerSettingsScreens();
        setConnectionKind(QStringLiteral("Acces"));
        G().Tipo_Conexion = QStringLiteral("Acces");
        path = program.file(QStringLiteral("Campo.mdb"));
        schema::createCompanyDatabase(path);
        writeConnectionPath(QString::fromLatin1(kCompanyConnectionFile), path);
        login::AbrirConexionPrincipal();
        G().Nombre_Empresa = QStringLiteral("La Pampa");
        G().Separador_Decimal = ",";
        company();
    }
    void TearDown() override {
        // The hook is a global, so one left in place would make a release in the next test throw.
        releaseStepHook() = nullptr;
        // The connection is closed while the program folder, a member of this fixture, still
        // exists.
        login::CerrarConexionPrincipal();
        G() = Globals();
    }
    // This follows the global pointer on each call, because a release closes the connection and
    // opens another. A reference kept across a release would point to the old one.
    db::Connection& conn() { return *G().Conexion_Principal; }
    // The condition is pasted into the statement as it stands; the default "1 = 1" counts all
    // rows.
    qint64 count(const QString& table, const QString& where = "1 = 1") {
        return conn().scalar("select count(*) from " + table + " where " + where).toLongLong();
    }
    // Days are counted from the cut, so at(-30) is 13 May 2026 at midnight and at(0, 9) is the cut
    // day at 09:00.
    QDateTime at(int daysFromCut, int hour = 0) { return QDateTime(cut.addDays(daysFromCut), QTime(hour, 0)); }

    // A feed is either a plain feed or a concentrate: exactly one of the two flags is -1 and the
    // other 0.
    void feed(qint64 id, const QString& name, bool concentrate = false) {
        conn().execute("insert into alimentos (id, descripcion, ms, alimento, concentrado, mezcla, sobrante, "
                       "rigurosidad, Total, inactivo) values (?, ?, 0.9, ?, ?, 0, 0, 10, 0, 0)",
                       {id, name, concentrate ? 0 : -1, concentrate ? -1 : 0});
    }
    // The egreso flag sets four columns at once: an incoming voucher is marked as Ingreso and
    // Compra, an outgoing one as Egreso and Recuento. Each line's total is its kilos times the
    // price.
    void voucher(const QDateTime& when, bool egreso, const std::vector<std::pair<qint64, double>>& lines,
                 double price = 2.5) {
        conn().execute("insert into Movimientos_Stock (Descripcion, N_Operacion, Fecha, Ingreso, Egreso, Compra, "
                       "Produccion, Recuento) values ('v', '00000001', ?, ?, ?, ?, 0, ?)",
                       {when, egreso ? 0 : -1, egreso ? -1 : 0, egreso ? 0 : -1, egreso ? -1 : 0});
        // Read straight after the voucher's insert and kept, since inserting the lines below would
        // change the last id.
        const qint64 id = conn().lastInsertId();
        for (const auto& [alim, kg] : lines)
            conn().execute("insert into detalle_Movimiento_Stock (id, Id_Alim, Cantidad, Precio_Uni, Total, Nombre) "
                           "values (?, ?, ?, ?, ?, 'x')",
                           {id, alim, kg, price, kg * price});
    }
    // The id is given by the caller and may repeat, which company() uses for trip 3. Each trip
    // also gets one unloading row, whatever its loads are.
    void trip(qint64 id, const QDateTime& when, const std::vector<std::pair<qint64, double>>& loads) {
        conn().execute("insert into lectura_viajes (id, turno, id_receta, fecha, kg_tot_real) values (?, 1, 9, ?, 0)",
                       {id, when});
        for (const auto& [alim, kg] : loads) {
            conn().execute("insert into lectura_carga (id_viaje, id_alim, Descripcion, Kg_Real) values (?, ?, 'x', ?)",
                           {id, alim, kg});
            // The last id here is that of the load just inserted, which ties the concentrate row
            // to its load as well as to the trip.
            conn().execute("insert into lectura_carga_detalle_conc (Id_Mod, Id_Viaje, Id_conc, id_alim) "
                           "values (?, ?, ?, 1)",
                           {conn().lastInsertId(), id, alim});
        }
        conn().execute("insert into lectura_descarga (id_viaje, id_rodeo, Kg_Real) values (?, 1, 10)", {id});
    }
    // A prescription of the given day with one trip per given day.
    void prescription(qint64 id, const QDateTime& when, const std::vector<std::pair<qint64, QDateTime>>& trips) {
        conn().execute("insert into prescripcion (id, fecha) values (?, ?)", {id, when});
        conn().execute("insert into prescripcion_alimentos (id_prescripcion, id_alim) values (?, 1)", {id});
        for (const auto& [viaje, day] : trips) {
            conn().execute("insert into prescripcion_viajes (id_prescripcion, id_viaje, fecha) values (?, ?, ?)",
                           {id, viaje, day});
            // A table name cannot be bound as a parameter, so it is put into the text; the two ids
            // are still bound.
            for (const char* t : {"prescripcion_detalle_alimentos", "prescripcion_sobrantes", "prescripcion_descarga",
                                  "prescripcion_operarios"})
                conn().execute(QStringLiteral("insert into %1 (id_prescripcion, id_viaje) values (?, ?)").arg(t),
                               {id, viaje});
        }
    }
    // Each dated row gets one detail row through the last id. The detail has no date of its own
    // here, so the release has to find it by its header.
    void datedRows(const QDateTime& when) {
        conn().execute("insert into H_dietas (Id_Dieta, Descripcion, Fecha) values (1, 'r', ?)", {when});
        conn().execute("insert into Detalle_H_dieta (ID, Id_Dieta) values (?, 1)", {conn().lastInsertId()});
        conn().execute("insert into Produccion_Lactea (Fecha, Total_Litros) values (?, 100)", {when});
        conn().execute("insert into Detalle_Produccion_Lactea (Id, Litros) values (?, 100)", {conn().lastInsertId()});
    }

    // Feed 2 with stock, feed 3 negative before the cut, concentrate 40,
    // feed 5 whose movements cancel out; rows before, on and after the cut.
    void company() {
        feed(2, "Maiz");
        feed(3, "Silo");
        feed(5, "Nada");
        feed(40, "Nucleo", true);
        // Feed 5 gets 10 here and loses 10 in the next voucher, so its balance at the cut is zero
        // and the recount needs no line for it.
        voucher(at(-30), false, {{2, 1000}, {40, 80}, {5, 10}});
        voucher(at(-10), true, {{2, 100}, {5, 10}});
        voucher(at(0, 9), false, {{2, 7}});  // on the cut date: stays, not in the voucher
        voucher(at(3), false, {{3, 50}});
        // This takes 20 of feed 3, which receives nothing until the 50 that arrive three days
        // after the cut; that makes it negative at the cut.
        trip(1, at(-20), {{2, 150.5}, {3, 20}, {40, 30}});
        trip(2, at(0, 8), {{2, 4}});  // on the cut date
        // An id that repeats on both sides of the cut (no catalogued feed).
        trip(3, at(-5), {{99, 30}});
        trip(3, at(1), {{99, 2}});
        prescription(1, at(-40), {{11, at(-40)}});
        // Kept, with a trip of the day before: that trip and its lines go.
        prescription(2, at(0), {{21, at(-1)}, {22, at(0)}});
        prescription(3, at(1), {{31, at(1)}});
        datedRows(at(-50));
        datedRows(at(0));
        datedRows(at(2));
    }

    // Every balance as the program computes it now.
    std::map<qint64, double> balances() {
        // Only the balance of each feed is kept, keyed by its id, so that the state before and
        // after a release can be compared feed by feed.
        std::map<qint64, double> m;
        for (const auto& [id, s] : stock::Comprobar_Stock_Todos(conn())) m[id] = s.saldo;
        return m;
    }
    // Row counts of every table the release touches.
    std::map<QString, qint64> counts() {
        std::map<QString, qint64> m;
        // The rollback checks compare these counts as a whole. A table that the release starts to
        // touch has to be added here, or a partial change in it would pass unseen.
        for (const char* t : {"prescripcion", "prescripcion_viajes", "prescripcion_detalle_alimentos",
                              "prescripcion_sobrantes", "prescripcion_descarga", "prescripcion_operarios",
                              "prescripcion_alimentos", "lectura_viajes", "lectura_carga", "lectura_descarga",
                              "lectura_carga_detalle_conc", "H_dietas", "Detalle_H_dieta", "Movimientos_Stock",
                              "detalle_Movimiento_Stock", "Produccion_Lactea", "Detalle_Produccion_Lactea",
                              "Liberaciones"})
            m[t] = count(t);
        return m;
    }
    QStringList archives() {
        // A folder that does not exist gives an empty list, so "no archives" holds whether or not
        // Respaldos was created.
        return QDir(program.file("Respaldos")).entryList(QDir::Files | QDir::NoDotAndDotDot);
    }
    // The file's digest with the connection closed (the archive is taken so).
    FileDigest closedDigest() {
        // The connection has to be opened again afterwards, since the balances, the counts and the
        // release that follow all work through the global one.
        login::CerrarConexionPrincipal();
        const FileDigest d = *digestOf(path);
        login::AbrirConexionPrincipal();
        return d;
    }

    test::ProgramDir program;
    ui::ScopedScriptedMessages messages;
    QString path;
};

TEST_F(SpaceReleaseTest, ArchivesRecordsCarriesStockPrunesAndCompacts) {
    const std::map<qint64, double> before = balances();
    // Taken after the balances and right before the release, so nothing the test does comes
    // between this digest and the archive.
    const FileDigest original = closedDigest();

    const ReleaseResult r = liberarEspacio(cut);
    ASSERT_TRUE(r.ok) << r.message.toStdString();

    // A verified archive of the whole file, in Respaldos.
    ASSERT_EQ(archives().size(), 1);
    // The "x" is a dummy file name: absolutePath() drops the last part, which leaves the Respaldos
    // folder on both sides in the same form.
    EXPECT_EQ(QFileInfo(r.archive).absolutePath(), QFileInfo(program.file("Respaldos/x")).absolutePath());
    // Hour and minute are left open in the pattern because they come from the clock.
    EXPECT_TRUE(QRegularExpression("Base_La Pampa_hasta_12-06-2026_\\d\\d_\\d\\d\\.mdb\\.ZL$").match(r.archive).hasMatch())
        << r.archive.toStdString();
    FileDigest inArchive;
    // An empty target asks only for the digest of the content, so no second database is written
    // beside the archive.
    ASSERT_TRUE(inflateFile(r.archive, {}, &inArchive, nullptr));
    EXPECT_EQ(inArchive, original);
    EXPECT_EQ(r.message, "El procedimiento se realizo con exito en la ruta " + r.archive);

    // The connection is back on the company file, compacted, no temporary file left.
    ASSERT_TRUE(G().Conexion_Principal && G().Conexion_Principal->isOpen());
    EXPECT_TRUE(r.compacted);
    EXPECT_FALSE(QFile::exists(program.file("BD_TMP.mdb")));
    EXPECT_EQ(QFileInfo(G().Ruta_Base), QFileInfo(path));

    // The release's row.
    auto rows = cargarLiberaciones(conn());
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].ruta, r.archive);
    EXPECT_TRUE(QRegularExpression("^\\d\\d/\\d\\d/\\d{4} \\d\\d:\\d\\d$").match(rows[0].fecha).hasMatch());

    // One recount, dated on the cut date; every balance as it was.
    ASSERT_GT(r.voucherId, 0);
    auto v = conn().open("select Fecha, Descripcion, Recuento from Movimientos_Stock where id = ?", {r.voucherId});
    // Dated on the cut day, the recount is not older than the cut, so the pruning that drops the
    // earlier vouchers leaves it in place.
    EXPECT_EQ(v->value(0).toDateTime().date(), cut);
    EXPECT_EQ(v->value(1).toString(), "Ajuste por Backup al 12/06/2026");
    EXPECT_NE(v->value(2).toInt(), 0);
    v->close();
    EXPECT_EQ(count("detalle_Movimiento_Stock", QStringLiteral("id = %1").arg(r.voucherId)), 3)
        << "maize, silage (negative before the cut) and the concentrate; nothing for a zero balance";
    // The sign has to be carried over: a recount that dropped negative balances or set them to
    // zero would raise the stock of feed 3 by 20.
    EXPECT_LT(conn().scalar("select Cantidad from detalle_Movimiento_Stock where Id_Alim = 3 and id = ?", {r.voucherId})
                  .toDouble(),
              0);
    const std::map<qint64, double> after = balances();
    // The recount stands in for the movements that were removed. Feed 3 carries -20 over and then
    // receives 50, so it stays at 30. at() throws if a feed has vanished, and the tolerance allows
    // for rounding in the sums.
    for (const auto& [id, saldo] : before) EXPECT_NEAR(after.at(id), saldo, 1e-6) << "feed " << id;

    // One cut: strictly before the cut date, in every table.
    for (const char* t : {"prescripcion", "prescripcion_viajes", "lectura_viajes", "H_dietas", "Movimientos_Stock",
                          "Produccion_Lactea"}) {
        // A row at 08:00 on the cut day is not below the bare date, so it does not count as older.
        EXPECT_EQ(count(t, "fecha < '2026-06-12'"), 0) << t;
        // This guards against the opposite mistake: a table emptied completely would pass the
        // check above.
        EXPECT_GT(count(t, "fecha >= '2026-06-12'"), 0) << t;
    }
    EXPECT_EQ(count("lectura_carga", "id_viaje = 1"), 0);
    EXPECT_EQ(count("lectura_descarga", "id_viaje = 1"), 0);
    EXPECT_EQ(count("lectura_carga_detalle_conc", "Id_Viaje = 1"), 0);
    // Trip 3 exists on both sides of the cut and a load carries only the trip's id, not a date.
    // The two loads cannot be told apart, so both stay although the older trip row is gone.
    EXPECT_EQ(count("lectura_carga", "id_viaje = 3"), 2) << "a trip id still in use keeps its loads";
    EXPECT_EQ(count("lectura_carga", "id_viaje = 2"), 1);
    for (const char* t : {"prescripcion_detalle_alimentos", "prescripcion_sobrantes", "prescripcion_descarga",
                          "prescripcion_operarios"}) {
        // The three prescriptions cover the cases: number 1 is older than the cut and goes whole,
        // number 2 is of the cut day but loses its trip 21 of the day before, and number 3 lies
        // after the cut and keeps its line.
        EXPECT_EQ(count(t, "id_prescripcion = 1"), 0) << t;
        EXPECT_EQ(count(t, "id_prescripcion = 2 and id_viaje = 21"), 0) << t << ": the trip went, its lines too";
        EXPECT_EQ(count(t, "id_prescripcion = 2 and id_viaje = 22"), 1) << t;
        EXPECT_EQ(count(t, "id_prescripcion = 3"), 1) << t;
    }
    // Three headers were inserted, at -50, 0 and 2 days; the first went and took its detail with
    // it.
    EXPECT_EQ(count("Detalle_H_dieta"), 2);
    EXPECT_EQ(count("Detalle_Produccion_Lactea"), 2);

    // The same minute again: a second archive beside the first.
    const ReleaseResult again = liberarEspacio(cut);
    ASSERT_TRUE(again.ok) << again.message.toStdString();
    // The names differ whether the clock is still in the same minute, which adds a number, or has
    // moved on to the next.
    EXPECT_NE(again.archive, r.archive);
    EXPECT_EQ(archives().size(), 2);
    EXPECT_EQ(cargarLiberaciones(conn()).front().ruta, again.archive) << "newest first";
}

TEST_F(SpaceReleaseTest, AFailureAtAnyStepLeavesEverythingAsItWas) {
    const auto before = counts();
    const auto stockBefore = balances();
    // The hook makes the release throw at one step per round, from 0 to 6. All rounds share one
    // company file, so each also depends on the failure before it having been undone completely.
    for (int failAt = 0; failAt <= 6; ++failAt) {
        SCOPED_TRACE(failAt);
        releaseStepHook() = [failAt](int step) {
            if (step == failAt) throw VbError(3021, QStringLiteral("fallo de prueba"));
        };
        const ReleaseResult r = liberarEspacio(cut);
        EXPECT_FALSE(r.ok);
        // The number and the text are those of the error thrown by the hook, so the release
        // stopped at the chosen step and not for another reason.
        EXPECT_TRUE(r.message.startsWith("Error 3021 (fallo de prueba) in procedure CmdProceder_Click of Formulario "
                                         "FrmTablero"))
            << r.message.toStdString();
        // The test stops here if the connection was not brought back, because counts() would use a
        // null pointer.
        ASSERT_TRUE(G().Conexion_Principal && G().Conexion_Principal->isOpen());
        EXPECT_EQ(counts(), before);
        EXPECT_EQ(archives(), QStringList()) << "no archive of a release that did not happen";
    }
    EXPECT_EQ(balances(), stockBefore);
}

TEST_F(SpaceReleaseTest, RefusalsTouchNothing) {
    const auto before = counts();
    // A company name that cannot be a file name: nothing written anywhere.
    const QStringList files = QDir(program.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    G().Nombre_Empresa = QStringLiteral("../Fuera");
    ReleaseResult r = liberarEspacio(cut);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.message.contains("no puede formar parte del nombre de un archivo"));
    EXPECT_EQ(QDir(program.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), files);
    EXPECT_FALSE(QFile::exists(QFileInfo(program.path()).absolutePath() + "/Fuera_hasta_12-06-2026"));

    // MySQL: refused, the connection kept as it is.
    G().Nombre_Empresa = QStringLiteral("La Pampa");
    G().Tipo_Conexion = QStringLiteral("Mysql");
    // A second owner keeps the connection object alive, so the comparison below is between two
    // valid pointers and shows that it was neither closed nor replaced.
    const auto kept = G().Conexion_Principal;
    r = liberarEspacio(cut);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message, kReleaseMySqlRefused);
    EXPECT_EQ(G().Conexion_Principal, kept);
    EXPECT_TRUE(kept->isOpen());
    // Opening an archive is refused for a MySQL company as well, here without the file even
    // existing.
    EXPECT_FALSE(abrirArchivo(program.file("x.mdb.ZL")).ok);
    EXPECT_EQ(counts(), before);

    // Another desk has the company open (an older copy of another PC): the
    // release is refused before anything, naming it.
    G().Tipo_Conexion = QStringLiteral("Acces");
    {
        // Opened for appending because this desk's own connection is open: whatever the lock file
        // holds must stay. The new line gives a process number and a machine name, which the
        // message below repeats.
        QFile lock(lockFilePath(path));
        ASSERT_TRUE(lock.open(QIODevice::Append));
        lock.write("\n1 otra-maquina");
    }
    r = liberarEspacio(cut);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.message.startsWith("No se liberó espacio: La empresa está abierta en otro puesto: la PC "
                                     "«otra-maquina» (proceso 1). Cierre allí el programa."))
        << r.message.toStdString();
    EXPECT_TRUE(archives().isEmpty());
    EXPECT_TRUE(G().Conexion_Principal && G().Conexion_Principal->isOpen());
    EXPECT_EQ(counts(), before);
}

// A company behind a folder this user may not enter: the release says so,
// and not that the company's file is missing.
TEST_F(SpaceReleaseTest, AFolderTheUserMayNotEnterIsSaidAsSuch) {
    const QString closed = program.file("Cerrada");
    QDir().mkpath(closed);
    // The real path is put back before any check or skip, so the rest of the fixture works on the
    // real company again.
    const QString kept = G().Ruta_Base;
    G().Ruta_Base = closed + "/empresa.mdb";
    // Read and write without the execute bit: on Unix a folder without it cannot be entered, not
    // even by its owner, so the file's absence cannot be told from its being out of reach.
    QFile::setPermissions(closed, QFile::ReadOwner | QFile::WriteOwner);
    ReleaseResult r;
    // An administrator's privileges would pass over the folder's permissions, so the release runs
    // without them. The result is false where they cannot be given up, and then r says nothing
    // about the case.
    const bool ran = test::runWithoutFilePrivileges([&] { r = liberarEspacio(cut); });
    // The execute bit comes back before the skip below, since a skip leaves the test at once and
    // the folder would otherwise stay closed.
    QFile::setPermissions(closed, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    G().Ruta_Base = kept;
    if (!ran) GTEST_SKIP() << "this machine does not let a thread give up its file privileges";
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message, "No se pudo abrir la base de datos de la empresa " + closed +
                             "/empresa.mdb: no hay permiso para entrar en la carpeta " + closed +
                             ". Pida permiso sobre la carpeta y vuelva a intentarlo.");
    EXPECT_TRUE(archives().isEmpty());
}

// From the dialog: the release, the list, and an archive opened into backup
// mode, which the main window shows and leaves.
TEST_F(SpaceReleaseTest, DialogReleasesListsAndOpensAnArchive) {
    shell::MdiPrincipal w;
    w.resize(1024, 768);
    // The dialog is made through the registry, as the main window's own screens are; the cast
    // gives null if another type is registered under that number.
    auto* f = qobject_cast<FrmTablero*>(shell::registeredScreen(508)->factory(&w));
    ASSERT_TRUE(f);
    EXPECT_EQ(f->ReportBkp->recordCount(), 0);
    EXPECT_EQ(f->ReportBkp->columnCount(), 3);
    f->DtHasta->setValue(cut);

    // "No" changes nothing.
    messages->pushAnswer(ui::Answer::No);
    // The answer is queued before the click, because the question is asked and answered inside it.
    f->CmdProceder->click();
    EXPECT_EQ(count("Liberaciones"), 0);
    EXPECT_EQ(messages->calls().size(), 1);
    EXPECT_EQ(messages->calls()[0].text,
              "esta a punto de realizar un backup de la base de datos actual y posteriormente se borraran los "
              "registros hasta el dia 12/06/2026 para liberar espacio en la misma, ¿desea proceder?");

    messages->pushAnswer(ui::Answer::Yes);
    f->CmdProceder->click();
    // The three are the question answered with "No", the question answered with "Yes" and the
    // result, so index 2 is the result.
    ASSERT_EQ(messages->calls().size(), 3);
    EXPECT_TRUE(messages->calls()[2].text.startsWith("El procedimiento se realizo con exito en la ruta "));
    EXPECT_EQ(messages->calls()[2].icon, ui::Icon::Information);
    ASSERT_EQ(f->ReportBkp->recordCount(), 1);
    const QString archive = f->ReportBkp->record(0)->text(2);
    EXPECT_EQ(f->ReportBkp->record(0)->item(0)->buttonCount(), 1);
    EXPECT_EQ(f->findChildren<QWidget*>("Pic").size(), 0) << "the wait panel is gone";
    f->TabControl1->setCurrentIndex(3);
    f->show();
    // Pending layout and show events are run first, so that the overlap check sees the controls at
    // their final places.
    QApplication::processEvents();
    EXPECT_EQ(test::overlappingControls(f->TabControl1->currentWidget()), QStringList());
    test::saveShot(f, QStringLiteral("FrmTablero-liberaciones"));

    // Opening the archive: the old rows are back, backup mode shown.
    messages->pushAnswer(ui::Answer::Yes);
    // The signal is sent directly, as a click on the button of the first row would send it.
    emit f->ReportBkp->itemButtonClick(0, 0, 0);
    // Three messages from before, plus the question and the notice that the archive is now the
    // open database.
    ASSERT_EQ(messages->calls().size(), 5);
    EXPECT_EQ(messages->calls()[3].title, "Abrir backup");
    const QString temp = QString(archive).remove(".ZL");
    EXPECT_EQ(messages->calls()[4].text, "Ahora esta conectado a:\r\n" + temp);
    EXPECT_EQ(G().Ruta_Base_Temporal, temp);
    EXPECT_TRUE(QFile::exists(temp));
    EXPECT_EQ(count("Liberaciones"), 0) << "the archive is the database before the release";
    EXPECT_GT(count("lectura_viajes", "fecha < '2026-06-12'"), 0);
    // The bar appears only after this step, which runs on the dialog and brings the main window up
    // to date with the backup mode.
    shell::registeredScreen(508)->after(f);
    // The main window is never shown in this test, so isVisible() would be false for its children
    // in any case; isHidden() reports what was set on the bar itself.
    EXPECT_FALSE(w.MessageBar->isHidden());
    EXPECT_EQ(w.LblMensaje->text(), "Base de Datos: " + temp);

    // "Salir del Backup": back on the company database, the copy removed.
    w.CmdSalirBackup->click();
    EXPECT_TRUE(G().Ruta_Base_Temporal.isEmpty());
    EXPECT_FALSE(QFile::exists(temp));
    // The row recorded by the release is visible again, so the connection is back on the company
    // file and not on the archive's copy.
    EXPECT_EQ(count("Liberaciones"), 1);
    EXPECT_TRUE(w.MessageBar->isHidden());
    // The dialog goes before the main window it was made with, which is destroyed at the end of
    // the test.
    delete f;
}

TEST_F(SpaceReleaseTest, ADamagedArchiveIsNotOpened) {
    ASSERT_TRUE(QDir().mkpath(program.file("Respaldos")));
    const QString bad = program.file("Respaldos/Base_x.mdb.ZL");
    writeBytes(bad, "no es zlib");
    const auto kept = G().Conexion_Principal;
    const OpenArchiveResult r = abrirArchivo(bad);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.message.contains("no es un respaldo válido")) << r.message.toStdString();
    // The same object is still in place, so the archive was checked before the company's
    // connection was given up.
    EXPECT_EQ(G().Conexion_Principal, kept);
    EXPECT_TRUE(G().Ruta_Base_Temporal.isEmpty());
    EXPECT_FALSE(QFile::exists(program.file("Respaldos/Base_x.mdb")));
}

// An archive's database is written where the archive lies: only the name's
// own ".ZL" goes, never one in a folder's name ("Est.Zlatan", "Campo.ZL"
// beside another company's "Campo").
TEST_F(SpaceReleaseTest, AnArchiveOpensWhereItWasWritten) {
    struct Case {
        QString archive, opened;
    };
    // The ending goes in either case of letters, and ".mdb" is added when the remaining name does
    // not end in it. The third name has ".ZL" in the middle and not at the end, so it stays and
    // the result ends in ".mdb.mdb".
    const Case cases[] = {
        {"/c/Est.Zlatan/Respaldos/Base_x.mdb.ZL", "/c/Est.Zlatan/Respaldos/Base_x.mdb"},
        {"/c/Campo.ZL/Respaldos/Base_x.mdb.zl", "/c/Campo.ZL/Respaldos/Base_x.mdb"},
        {"/c/Campo.ZL/Respaldos/Base_x.ZL.mdb", "/c/Campo.ZL/Respaldos/Base_x.ZL.mdb.mdb"},
        {"/c/Campo.zl/Respaldos/Base_x", "/c/Campo.zl/Respaldos/Base_x.mdb"},
    };
    for (const Case& c : cases) EXPECT_EQ(openedArchivePath(c.archive), c.opened) << qPrintable(c.archive);

    // A company in "Campo.ZL" beside another company's "Campo", which keeps
    // an earlier copy of the same name.
    login::CerrarConexionPrincipal();
    // The two folders differ only by ".ZL" and the files have the same base name, so dropping
    // ".ZL" anywhere in the path would land exactly on the other company's copy.
    const QString mine = program.file("Campo.ZL/Respaldos/Base_x.mdb.ZL");
    const QString other = program.file("Campo/Respaldos/Base_x.mdb");
    ASSERT_TRUE(QDir().mkpath(QFileInfo(mine).absolutePath()));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(other).absolutePath()));
    writeBytes(other, "la copia de la otra empresa");
    QString error;
    // The company's connection was closed above, so the file is compressed while this program is
    // not using it.
    ASSERT_TRUE(compressFile(path, mine, nullptr, &error)) << qPrintable(error);
    login::AbrirConexionPrincipal();
    // The path is passed with the platform's own separators, and the result is turned back before
    // it is compared, so the test holds on either kind of system.
    const OpenArchiveResult r = abrirArchivo(QDir::toNativeSeparators(mine));
    ASSERT_TRUE(r.ok) << qPrintable(r.message);
    EXPECT_EQ(QDir::fromNativeSeparators(r.database), program.file("Campo.ZL/Respaldos/Base_x.mdb"));
    EXPECT_EQ(bytesOf(other), "la copia de la otra empresa");
    EXPECT_EQ(QFileInfo(program.file("Campo/Respaldos")).exists(), true);
    // The full list, hidden files included, shows that no temporary file was left in the other
    // company's folder either.
    EXPECT_EQ(QDir(program.file("Campo/Respaldos")).entryList(QDir::Files | QDir::Hidden), QStringList{"Base_x.mdb"});
    // Leaves the backup mode by hand: the connection to the archive's copy is closed and the
    // temporary path cleared, so the reopening goes to the company file and TearDown closes a
    // normal connection.
    G().Conexion_Principal->close();
    G().Conexion_Principal.reset();
    G().Ruta_Base_Temporal.clear();
    login::AbrirConexionPrincipal();
}

}  // namespace
