// A desk killed inside the milking save: the milking stays as it was, its
// header and lines together, on both engines.
#include <gtest/gtest.h>

#include <QtCore/QDir>

#include "CrashCompany.h"
#include "feeds/FeedsDb.h"
#include "milk/MilkImport.h"
#include "milk/MilkRecords.h"

using namespace pellavo;

namespace {

// The stored milking 1 (two lines) changed: new shift and figures, the
// second herd's line dropped, a third herd's added.
void changeMilking(db::Connection& conn) {
    milk::Milking m;
    m.id = 1;
    m.date = QDate(2024, 3, 2);
    m.shift = QStringLiteral("Tarde");
    m.totalHeads = QStringLiteral("90");
    m.totalLitres = QStringLiteral("1.800");
    m.lines = {{"7", "Vacas 1", 1, "50", "1.000"}, {"8", "Vacas 2", 1, "", ""}, {"9", "Vacas 3", 1, "40", "800"}};
    const milk::SaveResult r = milk::saveMilking(conn, m, QStringLiteral("Perez, Juan"));
    if (r.outcome != milk::SaveOutcome::Saved) throw std::runtime_error(r.message.toStdString());
}

const test::ChildRoleRegistration desk("crash-milking", [](const QStringList& args) {
    return test::crashDesk(args, test::plainSave(changeMilking));
});

// The export folder scanned: one DelPro file of herds coded 5 and 6.
milk::HerdFileSettings exportFolder(const QString& folder) {
    milk::HerdFileSettings s;
    s.kind = QStringLiteral("delpro");
    s.stem = QStringLiteral("Ordenes");
    s.folder = folder;
    return s;
}
void scanFolder(db::Connection& conn, const QString& folder) {
    milk::FolderImportSteps steps;
    steps.pitTrip = [](db::Connection&, const QDate&, const std::vector<milk::ExportRow>&) { return QString(); };
    const milk::FolderScan scan = milk::Abrir_Sincro(conn, exportFolder(folder), steps);
    if (scan.stored.size() != 1) throw std::runtime_error(scan.message.toStdString());
}

const test::ChildRoleRegistration scanDesk("crash-milk-folder", [](const QStringList& args) {
    return test::crashDesk(args, test::plainSave([&](db::Connection& conn) { scanFolder(conn, args.value(2)); }));
});

class MilkCrash : public ::testing::TestWithParam<db::Engine> {};

}  // namespace

TEST_P(MilkCrash, KilledChangeLeavesTheMilkingAsItWas) {
    test::CrashCompany co(GetParam());
    {
        auto c = co.connect();
        c->execute("insert into actividad (id, descripcion) values (1, 'Tambo')");
        for (const char* h : {"7", "8", "9"})
            c->execute("insert into rodeos (id, descripcion, produce, actividad, cabezas) values (?, ?, -1, 1, 0)",
                       {QString(h), QString("Vacas %1").arg(h)});
        c->execute("insert into Produccion_Lactea (Id, Fecha, Usuario, Turno, Total_Cabezas, Total_Litros, "
                   "Actualizado, Proceso, Id_Remoto) values (1, ?, 'Importado', 'Mañana', 60, 1200, -1, "
                   "'DESCARGADO', 40)",
                   {QDateTime(QDate(2024, 3, 1), QTime(0, 0))});
        c->execute("insert into Detalle_Produccion_Lactea values (1, '7', 30, 600)");
        c->execute("insert into Detalle_Produccion_Lactea values (1, '8', 30, 600)");
    }
    co.keep();
    const test::CrashRun run = test::killAtEveryPointThenSave(co, "crash-milking", test::plainSave(changeMilking));
    EXPECT_EQ(run.writes, 4);  // header, old lines, two new lines
    EXPECT_EQ(run.changed, (test::Tables{"detalle_produccion_lactea", "produccion_lactea"}));
    auto c = co.connect();
    EXPECT_EQ(c->scalar("select Proceso from Produccion_Lactea where Id = 1").toString(), "MODIFICAR");
    EXPECT_EQ(c->scalar("select sum(Litros) from Detalle_Produccion_Lactea where Id = 1").toInt(), 1800);
}

// The folder import renames a file it read: a desk killed inside the
// file's transaction must leave it under its own name, unread, so that the
// next scan imports it; never renamed with its milking rolled back.
TEST_P(MilkCrash, KilledFolderImportLeavesTheFileUnreadAndNothingStored) {
    test::CrashCompany co(GetParam());
    {
        auto c = co.connect();
        c->execute("insert into actividad (id, descripcion) values (1, 'Tambo')");
        for (const char* h : {"5", "6"})
            c->execute("insert into rodeos (id, descripcion, produce, actividad, cabezas, consumo) "
                       "values (?, ?, -1, 1, 0, ?)",
                       {QString(h), QString("Vacas %1").arg(h), QString(h)});
    }
    co.keep();
    QTemporaryDir folder;
    const QString name = QStringLiteral("Ordenes_20241201.csv");
    const auto put = [&] {
        for (const QString& f : QDir(folder.path()).entryList(QDir::Files)) QFile::remove(folder.filePath(f));
        QFile f(folder.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("h\r\n5,a,10,100,x,2.5\r\n6,b,20,300,x,2.5\r\n");
    };
    test::CrashHooks hooks;
    hooks.beforeRun = put;
    hooks.afterKill = [&](int point) {
        EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files).join('|').toStdString(), name.toStdString())
            << "point " << point << ": the file renamed, its milking rolled back";
    };
    const test::CrashRun run = test::killAtEveryPointThenSave(
        co, "crash-milk-folder", test::plainSave([&](db::Connection& conn) { scanFolder(conn, folder.path()); }), {},
        {folder.path()}, hooks);
    EXPECT_GE(run.writes, 4);  // header, two lines, the log line
    auto c = co.connect();
    EXPECT_EQ(c->scalar("select count(*) from Detalle_Produccion_Lactea").toInt(), 2);
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files).join('|').toStdString(), "--leido--" + name.toStdString());
}

PELLAVO_BOTH_ENGINES(MilkCrash);
