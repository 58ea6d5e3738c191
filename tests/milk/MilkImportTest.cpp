#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QRegularExpression>
#include <QtCore/QTemporaryDir>
#include <unistd.h>

#include "MilkDb.h"
#include "core/vb/VbError.h"
#include "milk/MilkCsv.h"
#include "milk/MilkImport.h"
#include "milk/PitTrip.h"
#include "RecordingConnection.h"

using namespace pellavo;
using namespace pellavo::milk;
using db::Engine;

namespace {

QString writeFile(const QString& folder, const QString& name, const QByteArray& bytes) {
    const QString path = QDir(folder).filePath(name);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly)) ADD_FAILURE() << "cannot write " << path.toStdString();
    f.write(bytes);
    return path;
}

void setModified(const QString& path, const QDateTime& when) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.setFileTime(when, QFileDevice::FileModificationTime));
}

ExportRules rulesOf(ExportKind kind, int fields = 4) {
    ExportRules r;
    r.kind = kind;
    r.fieldsNeeded = fields;
    return r;
}

struct LocaleScope {
    explicit LocaleScope(const QString& mark) : saved(G().Separador_Decimal) { G().Separador_Decimal = mark; }
    ~LocaleScope() { G().Separador_Decimal = saved; }
    QString saved;
};

}  // namespace

// The line rules shared by both imports: quotes and blanks go, every line is
// read (the last one with or without a line end, CR LF or LF), DairyComp
// stops at "=" and keeps rows of 0 heads, DelPro drops them and stops at an
// empty code, either stops at an empty line; litres read with either mark.
TEST(MilkCsv, LinesAreCleanedCutAndAllRead) {
    QTemporaryDir dir;
    struct Case {
        const char* name;
        ExportKind kind;
        QByteArray text;
        QStringList codes;
        double lastLitres;
    };
    const Case cases[] = {
        {"last line without line end", ExportKind::DelPro, "cod,x,cab,lts\r\n1,a,10,100.5,\r\n2,a,20,200", {"1", "2"}, 200},
        {"LF and a trailing line end", ExportKind::DelPro, "h\n1,a,10,100\n2,a,20,200,9\n", {"1", "2"}, 200},
        {"quotes and blanks removed", ExportKind::DelPro, "h\r\n\" A 1 \",\"a\", 10 ,\"1 234.5\"", {"A1"}, 1234.5},
        {"an empty line ends the rows", ExportKind::DelPro, "h\r\n1,a,10,100\r\n\r\n2,a,20,200\r\n", {"1"}, 100},
        {"DelPro empty code ends", ExportKind::DelPro, "h\r\n1,a,10,100\r\n,a,20,200\r\n3,a,5,5\r\n", {"1"}, 100},
        {"DelPro drops 0 heads", ExportKind::DelPro, "h\r\n1,a,0,100\r\n2,a,3,7\r\n", {"2"}, 7},
        {"DairyComp keeps 0 heads", ExportKind::DairyComp, "h\r\n1,a,0,100\r\n2,a,3,7\r\n", {"1", "2"}, 7},
        {"DairyComp stops at =", ExportKind::DairyComp, "h\r\n1,a,4,100\r\n====\r\n2,a,3,7\r\n", {"1"}, 100},
    };
    for (const QString& mark : {QStringLiteral(","), QStringLiteral(".")}) {
        LocaleScope locale(mark);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " locale " + mark.toStdString());
            const QString path = writeFile(dir.path(), QStringLiteral("f.csv"), c.text);
            ExportFile out;
            QString error;
            ASSERT_TRUE(readExport(path, QStringLiteral("f.csv"), rulesOf(c.kind), out, &error)) << error.toStdString();
            QStringList codes;
            for (const ExportRow& r : out.rows) codes << r.code;
            EXPECT_EQ(codes, c.codes);
            EXPECT_DOUBLE_EQ(out.rows.back().litres, c.lastLitres);
        }
    }
}

// The folder import's rows: DairyComp litres are per head, DelPro carries
// its pit kilograms in field 6, which may end the line.
TEST(MilkCsv, FolderRowsLitresPerHeadAndPitKilograms) {
    QTemporaryDir dir;
    LocaleScope locale(QStringLiteral(","));
    HerdFileSettings s;
    ExportFile out;
    QString error;
    const QString dairy = writeFile(dir.path(), "d.csv", "h\r\n5,x,10,25.5\r\n6,x,0,30\r\n");
    ASSERT_TRUE(readExport(dairy, "d.csv", folderFileRules(ExportKind::DairyComp, s, false), out, &error));
    ASSERT_EQ(out.rows.size(), 2u);
    EXPECT_DOUBLE_EQ(out.rows[0].litres, 255);
    EXPECT_DOUBLE_EQ(out.rows[1].litres, 0);

    const QString delpro = writeFile(dir.path(), "p.csv", "t\r\nh\r\n5,x,10,25.5,y,2.5\r\n6,x,4,30,y,1,5");
    ASSERT_TRUE(readExport(delpro, "p.csv", folderFileRules(ExportKind::DelPro, s, true), out, &error));
    ASSERT_EQ(out.rows.size(), 2u);
    EXPECT_DOUBLE_EQ(out.rows[0].litres, 25.5);
    EXPECT_DOUBLE_EQ(out.rows[0].pitKg, 2.5);
    EXPECT_DOUBLE_EQ(out.rows[1].pitKg, 1);
    EXPECT_EQ(out.rows[1].line, 4);
}

// The DelPro date is in the file's name: "_" and year, month, day, or "-",
// the month's letters, day and year; it must be a real date.
TEST(MilkCsv, DelProDateFromTheName) {
    struct Case {
        const char* name;
        QDate date;
        bool dash;
    };
    const Case cases[] = {
        {"Ordenes_20241201.csv", QDate(2024, 12, 1), false},
        {"Ordenes_20240229_b.csv", QDate(2024, 2, 29), false},
        {"Ordenes-Dec-01-2024.csv", QDate(2024, 12, 1), true},
        {"Ordenes-ago-15-2024.csv", QDate(2024, 8, 15), true},
        {"Ordenes_20241340.csv", QDate(), false},
        {"Ordenes_20230229.csv", QDate(), false},
        {"Ordenes_2024.csv", QDate(), false},
        {"Ordenes.csv", QDate(), false},
        {"Ordenes-Xyz-01-2024.csv", QDate(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto d = delproDate(QString::fromLatin1(c.name));
        ASSERT_EQ(bool(d), c.date.isValid());
        if (!d) continue;
        EXPECT_EQ(d->date, c.date);
        EXPECT_EQ(d->afterDash, c.dash);
    }
}

// The two refusals of a figure, word for word (the file's name and the value
// are taken as they come, "%" and all).
TEST(MilkCsv, RefusedFigureMessages) {
    EXPECT_EQ(exportNotANumber(QStringLiteral("Ordenes_20240101.csv"), 2, 3, QStringLiteral("Cabezas"),
                               QStringLiteral("1.2.3")),
              QString::fromUtf8("El archivo Ordenes_20240101.csv tiene un valor que no es un número en la línea 2, "
                                "campo 3 (Cabezas): \"1.2.3\". No se importó ningún dato del archivo"));
    EXPECT_EQ(exportTooLarge(QStringLiteral("Ordenes.csv"), 14, 6, QStringLiteral("Kg de fosa"),
                             QStringLiteral("5%1e99")),
              QString::fromUtf8("El archivo Ordenes.csv tiene un valor demasiado grande en la línea 14, campo 6 "
                                "(Kg de fosa): \"5%1e99\". No se importó ningún dato del archivo"));
}

namespace {

class MilkImport : public test::MilkDbTest {
protected:
    void SetUp() override {
        MilkDbTest::SetUp();
        conn().execute("delete from sucesos");
        activity(1, "Tambo");
        settings.kind = "delpro";
        settings.stem = "Ordenes";
    }
    void coded(const QString& id, const QString& name, const QVariant& consumo) {
        conn().execute("insert into rodeos (id, descripcion, produce, actividad, cabezas, consumo) "
                       "values (?, ?, -1, 1, 0, ?)",
                       {id, name, consumo});
    }
    // Lines of a milking as "herd:heads:litres", in herd order.
    QStringList lines(qint64 id) {
        QStringList out;
        auto rs = conn().open("select Rodeo, Cabezas, Litros from Detalle_Produccion_Lactea where Id = ? order by Rodeo",
                              {id});
        for (; !rs->eof(); rs->moveNext())
            out << rs->value(0).toString() + ":" + rs->value(1).toString() + ":" + rs->value(2).toString();
        return out;
    }
    QVariant header(qint64 id, const char* column) {
        return scalar(QStringLiteral("select %1 from Produccion_Lactea where Id = ?").arg(column), {id});
    }
    QStringList log() {
        QStringList out;
        auto rs = conn().open("select Descripcion from sucesos order by Fecha");
        for (; !rs->eof(); rs->moveNext()) out << rs->value(0).toString();
        return out;
    }
    QStringList files() const { return QDir(folder.path()).entryList(QDir::Files, QDir::Name); }

    QTemporaryDir folder;
    HerdFileSettings settings;
};

}  // namespace

// A picked DelPro file: the date from the name even under a folder holding
// "_", every row of a code summed, a code list, exact codes (012 is not 12,
// "A1"), every coded herd gets a line, the totals rounded herd by herd
// (10.5 then 22); the milking queued for the cloud. The same file twice is
// two milkings.
TEST_P(MilkImport, PickedDelProFileBecomesOneMilking) {
    coded("1", "Vacas 1", "12,15");
    coded("2", "Vacas 2", "012");
    coded("3", "Vacas 3", "A1");
    coded("4", "Vacas 4", "99");
    coded("5", "Sin codigo", "");
    coded("6", "Media", "7");
    QDir(folder.path()).mkdir("x_2023");
    const QString path = writeFile(folder.path() + "/x_2023", "Ordenes_20241201.csv",
                                   "Grupo,Nombre,Vacas,Litros,Otro\r\n"
                                   "12,a,10,100.25,\r\n"
                                   "15,b,5,50,\r\n"
                                   "12,c,3,10.25,\r\n"
                                   "A1,d,4,40.5,\r\n"
                                   "7,e,1,10.5,\r\n"
                                   "88,f,9,9,");
    const CsvImport r = LeerDatos_CSV(conn(), path, settings, "Perez, Juan");
    ASSERT_TRUE(r.stored) << r.message.toStdString();
    EXPECT_EQ(r.date, QDate(2024, 12, 1));
    EXPECT_EQ(header(r.id, "Turno").toString(), "Delpro");
    EXPECT_EQ(header(r.id, "Usuario").toString(), "Perez, Juan");
    EXPECT_EQ(header(r.id, "Proceso").toString(), "AGREGAR");
    EXPECT_EQ(header(r.id, "Actualizado").toInt(), 0);
    EXPECT_TRUE(header(r.id, "Id_Remoto").isNull());
    EXPECT_EQ(header(r.id, "Fecha").toDate(), QDate(2024, 12, 1));
    EXPECT_EQ(lines(r.id), QStringList({"1:18:160", "2:0:0", "3:4:40", "4:0:0", "6:1:10"}));
    // 160.5 -> 160, + 40.5 -> 200, + 10.5 -> 210: halves to even at each herd.
    EXPECT_EQ(header(r.id, "Total_Cabezas").toInt(), 23);
    EXPECT_EQ(header(r.id, "Total_Litros").toInt(), 210);

    const CsvImport again = LeerDatos_CSV(conn(), path, settings, "Perez, Juan");
    ASSERT_TRUE(again.stored);
    EXPECT_NE(again.id, r.id);
    EXPECT_EQ(count("Produccion_Lactea"), 2);
}

// 10.5 and 11.5 litres in two herds: totals 10, then 22.
TEST_P(MilkImport, TotalsRoundHalfToEvenHerdByHerd) {
    coded("1", "A", "1");
    coded("2", "B", "2");
    const QString path = writeFile(folder.path(), "Ordenes_20240105.csv", "h\r\n1,a,1,10.5\r\n2,a,1,11.5");
    const CsvImport r = LeerDatos_CSV(conn(), path, settings, "Perez, Juan");
    ASSERT_TRUE(r.stored);
    EXPECT_EQ(header(r.id, "Total_Litros").toInt(), 22);
    const qint64 one = storeImportedMilking(conn(), QDate(2024, 1, 5), "u", "t", {{"1", 0, 10.5}});
    EXPECT_EQ(header(one, "Total_Litros").toInt(), 10);
}

// A file cut at ";" with "," decimals: a herd's code list still reads "12,15".
TEST_P(MilkImport, SemicolonFileWithCommaDecimals) {
    coded("1", "A", "12,15");
    settings.fieldDelimiter = ";";
    settings.decimalDelimiter = ",";
    const QString path = writeFile(folder.path(), "Ordenes_20240105.csv", "h\r\n12;a;1;10,4\r\n15;a;2;20,4");
    const CsvImport r = LeerDatos_CSV(conn(), path, settings, "Perez, Juan");
    ASSERT_TRUE(r.stored) << r.message.toStdString();
    EXPECT_EQ(lines(r.id), QStringList({"1:3:31"}));
}

// A picked DairyComp file (Tipo_Delpo "dairy", whichever button was used):
// the date is the file's modification date, field 4 is litres, "=" ends.
TEST_P(MilkImport, PickedDairyCompFileTakesItsModificationDate) {
    coded("1", "A", "5");
    settings.kind = "dairy";
    const QString path = writeFile(folder.path(), "Ordenes_20241201.csv",
                                   "PEN,X,COWS,MILK\r\n5,a,10,250.4,\r\n5,b,2,30\r\n=====\r\n5,c,99,99\r\n");
    setModified(path, QDateTime(QDate(2024, 6, 3), QTime(0, 0)));
    const CsvImport r = LeerDatos_CSV(conn(), path, settings, "Perez, Juan");
    ASSERT_TRUE(r.stored) << r.message.toStdString();
    EXPECT_EQ(r.date, QDate(2024, 6, 3));
    EXPECT_EQ(header(r.id, "Turno").toString(), "Dairycomp");
    EXPECT_EQ(lines(r.id), QStringList({"1:12:280"}));

    // With the herd-software option off (no kind) the same file reads as DelPro.
    settings.kind.clear();
    writeFile(folder.path(), "Ordenes_20241201.csv", "PEN,X,COWS,MILK\r\n5,a,10,250.4,\r\n");
    const CsvImport delpro = LeerDatos_CSV(conn(), path, settings, "Perez, Juan");
    ASSERT_TRUE(delpro.stored) << delpro.message.toStdString();
    EXPECT_EQ(delpro.date, QDate(2024, 12, 1));
    EXPECT_EQ(header(delpro.id, "Turno").toString(), "Delpro");
}

// Bad files: each refused with a message naming the file (and the line),
// nothing stored, under both locales.
TEST_P(MilkImport, BadPickedFilesStoreNothing) {
    coded("1", "A", "5");
    QDir(folder.path()).mkdir("carpeta_20240101.csv");
    struct Case {
        const char* kind;
        const char* name;
        QByteArray text;
        const char* says;
    };
    const Case cases[] = {
        {"delpro", "Ordenes_20240101.csv", "", "está vacío"},
        {"dairy", "Ordenes_20240101.csv", "", "está vacío"},
        {"delpro", "Ordenes_20240101.csv", "Grupo,N,Vacas,Litros\r\n", "no tiene filas de datos"},
        {"dairy", "Ordenes_20240101.csv", "Grupo,N,Vacas,Litros", "no tiene filas de datos"},
        {"delpro", "Ordenes_20240101.csv", "h\r\n5,a,10,100\r\n5,a,10\r\n", "línea 3: se esperan al menos 4"},
        {"dairy", "Ordenes_20240101.csv", "h\r\n5,a\r\n", "línea 2: se esperan al menos 4"},
        {"delpro", "Ordenes_20240101.csv", "h\r\n5,a,abc,100\r\n", "línea 2, campo 3 (Cabezas): \"abc\""},
        {"dairy", "Ordenes_20240101.csv", "h\r\n5,a,1.2.3,100\r\n", "línea 2, campo 3 (Cabezas): \"1.2.3\""},
        {"delpro", "Ordenes_20240101.csv", "h\r\n5,a,10,abc\r\n", "línea 2, campo 4 (Litros): \"abc\""},
        {"dairy", "Ordenes_20240101.csv", "h\r\n5,a,10,1.2.3", "línea 2, campo 4 (Litros): \"1.2.3\""},
        {"delpro", "Ordenes.csv", "h\r\n5,a,10,100\r\n", "no lleva una fecha válida"},
        {"delpro", "Ordenes_20241340.csv", "h\r\n5,a,10,100\r\n", "no lleva una fecha válida"},
        {"delpro", "carpeta_20240101.csv", nullptr, "No se pudo leer el archivo carpeta_20240101.csv"},
        // Figures past the Long columns: each one, and the sums of one herd.
        {"delpro", "Ordenes_20240101.csv", "h\r\n5,a,99999999999999999999,100\r\n",
         "demasiado grande en la línea 2, campo 3 (Cabezas): \"99999999999999999999\""},
        {"dairy", "Ordenes_20240101.csv", "h\r\n5,a,10,2147483648\r\n", "demasiado grande en la línea 2, campo 4 (Litros)"},
        {"delpro", "Ordenes_20240101.csv", "h\r\n5,a,2000000000,1\r\n5,a,2000000000,1\r\n",
         "suman más de 2147483647 cabezas o litros"},
    };
    for (const QString& mark : {QStringLiteral(","), QStringLiteral(".")}) {
        LocaleScope locale(mark);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.kind) + " " + c.name + " / " + c.says + " locale " + mark.toStdString());
            settings.kind = c.kind;
            const QString path = c.text.isNull() ? QDir(folder.path()).filePath(c.name)
                                                 : writeFile(folder.path(), c.name, c.text);
            const CsvImport r = LeerDatos_CSV(conn(), path, settings, "Perez, Juan");
            EXPECT_FALSE(r.stored);
            EXPECT_TRUE(r.message.contains(QString::fromUtf8(c.says))) << r.message.toStdString();
            EXPECT_TRUE(r.message.contains(QString::fromLatin1(c.name))) << r.message.toStdString();
            EXPECT_EQ(count("Produccion_Lactea"), 0);
            EXPECT_EQ(count("Detalle_Produccion_Lactea"), 0);
            if (!c.text.isNull()) QFile::remove(path);
        }
    }
}

// 1,500 rows, the last one without a line end, summed by herd in memory: the
// herds are read once and the milking is stored in one transaction as its
// header and a line a herd, whatever the number of rows.
TEST_P(MilkImport, LargeDelProFileIsStoredInAStatementPerHerd) {
    for (int h = 1; h <= 20; ++h) coded(QString::number(h), QStringLiteral("R%1").arg(h), QString::number(h));
    QByteArray text = "Grupo,Nombre,Vacas,Litros,x,Fosa\r\n";
    for (int i = 0; i < 1500; ++i) {
        text += QByteArray::number(i % 20 + 1) + ",n," + QByteArray::number(i % 7 + 1) + ",12.5,x,3";
        if (i < 1499) text += "\r\n";
    }
    const QString path = writeFile(folder.path(), "Ordenes_20240301.csv", text);
    test::RecordingConnection counting(conn());
    const CsvImport r = LeerDatos_CSV(counting, path, settings, "Perez, Juan");
    ASSERT_TRUE(r.stored);
    // 75 rows of 12.5 a herd: 937.5 each, the running total 938, 1876, ...
    EXPECT_EQ(header(r.id, "Total_Litros").toInt(), 20 * 938);
    EXPECT_EQ(count("Detalle_Produccion_Lactea"), 20);
    // The herds read, the header and the 20 lines: a statement a row would be 1,500 more.
    EXPECT_EQ(counting.transactionsBegun, 1);
    EXPECT_EQ(counting.writes(), 1 + 20);
    EXPECT_LE(counting.statements.size(), size_t(2 + 20));
    RecordProperty("statements", int(counting.statements.size()));
}

namespace {

// A connection over the company database whose outermost commit fails.
class FailingCommit final : public db::Connection {
public:
    explicit FailingCommit(std::shared_ptr<db::Connection> inner) : m(std::move(inner)) {}
    db::Engine engine() const override { return m->engine(); }
    bool isOpen() const override { return m->isOpen(); }
    void close() override { m->close(); }
    qint64 execute(const QString& sql, const db::Params& p) override { return m->execute(sql, p); }
    std::unique_ptr<db::Recordset> open(const QString& sql, const db::Params& p, db::LockType l) override {
        return m->open(sql, p, l);
    }
    int beginTrans() override { return m->beginTrans(); }
    void commitTrans() override {
        if (m->transactionLevel() == 1) raise(err::AdoProvider, QStringLiteral("Disco lleno"));
        m->commitTrans();
    }
    void rollbackTrans() override { m->rollbackTrans(); }
    int transactionLevel() const override { return m->transactionLevel(); }
    qint64 lastInsertId() const override { return m->lastInsertId(); }
    QString quote(const QVariant& v) const override { return m->quote(v); }
    bool tableExists(const QString& t) override { return m->tableExists(t); }
    QStringList columnNames(const QString& t) override { return m->columnNames(t); }
    void setAccessSql(bool on) override { m->setAccessSql(on); }
    bool accessSql() const override { return m->accessSql(); }

private:
    std::shared_ptr<db::Connection> m;
};

struct PitCall {
    QDate date;
    QStringList rows;  // "code:herd:heads:kg"
};

}  // namespace

// The DelPro scan: the stem's files in name order, names holding "leido"
// skipped (capitals read), both date forms (two heading lines after "-"),
// the first row of a code taken, the milking stored as "Dorvane", the file
// renamed "--leido--" + name (a taken name gets "--leido--(1)"), logged, the
// pit trip given the rows with the herd that took each, and the head counts
// after the scan, also when no file is new.
TEST_P(MilkImport, FolderScanStoresRenamesAndLogs) {
    coded("1", "A", "5");
    coded("2", "B", "05, 6");
    settings.folder = folder.path();
    settings.updateHeads = true;
    const QString f = folder.path();
    writeFile(f, "Ordenes_20241201.csv", "h\r\n5,a,10,100,x,2.5\r\n5,a,99,99,x,9\r\n6,a,2,20.5,x,2.5\r\n7,a,1,1,x,1");
    writeFile(f, "Ordenes-Dec-02-2024.csv", "Ordenes del 02\r\nGrupo,N,Vacas,Litros,x,Fosa\r\n05,a,3,30,x,1\r\n");
    writeFile(f, "--leido--Ordenes-Dec-02-2024.csv", "h\r\n5,a,1,1,x,1\r\n");
    writeFile(f, "Ordenes_leido_20241129.csv", "h\r\n5,a,1,1,x,1\r\n");
    writeFile(f, "OrdenesLEIDO_20241203.csv", "h\r\n5,a,1,1,x,0");
    writeFile(f, "Otro_20241201.csv", "h\r\n5,a,1,1,x,1\r\n");

    std::vector<PitCall> pits;
    int heads = 0;
    FolderImportSteps steps;
    steps.pitTrip = [&](db::Connection&, const QDate& d, const std::vector<ExportRow>& rows) {
        PitCall p{d, {}};
        for (const ExportRow& r : rows)
            p.rows << QStringLiteral("%1:%2:%3:%4").arg(r.code, r.herdId).arg(r.heads).arg(r.pitKg);
        pits.push_back(p);
        return QString();
    };
    steps.headCounts = [&](db::Connection&) { ++heads; };

    const FolderScan scan = Abrir_Sincro(conn(), settings, steps);
    ASSERT_EQ(scan.outcome, FolderScan::Outcome::Done) << scan.message.toStdString();
    EXPECT_EQ(scan.stored, QStringList({"Ordenes-Dec-02-2024.csv", "Ordenes_20241201.csv", "OrdenesLEIDO_20241203.csv"}));
    EXPECT_TRUE(scan.refused.isEmpty());
    EXPECT_EQ(files(), QStringList({"--leido--(1)Ordenes-Dec-02-2024.csv", "--leido--Ordenes-Dec-02-2024.csv",
                                    "--leido--OrdenesLEIDO_20241203.csv", "--leido--Ordenes_20241201.csv",
                                    "Ordenes_leido_20241129.csv", "Otro_20241201.csv"}));
    EXPECT_EQ(count("Produccion_Lactea"), 3);
    const qint64 first = scalar("select Id from Produccion_Lactea where Fecha = ?", {QDateTime(QDate(2024, 12, 1), {})}).toLongLong();
    EXPECT_EQ(lines(first), QStringList({"1:10:100", "2:2:20"}));
    EXPECT_EQ(header(first, "Usuario").toString(), "Dorvane");
    EXPECT_EQ(header(first, "Turno").toString(), "Delpro");
    EXPECT_EQ(header(first, "Proceso").toString(), "AGREGAR");
    EXPECT_EQ(header(first, "Total_Litros").toInt(), 120);
    const qint64 second = scalar("select Id from Produccion_Lactea where Fecha = ?", {QDateTime(QDate(2024, 12, 2), {})}).toLongLong();
    EXPECT_EQ(lines(second), QStringList({"1:0:0", "2:3:30"}));

    ASSERT_EQ(pits.size(), 3u);
    EXPECT_EQ(pits[1].date, QDate(2024, 12, 1));
    EXPECT_EQ(pits[1].rows, QStringList({"5:1:10:2.5", "5::99:9", "6:2:2:2.5", "7::1:1"}));
    EXPECT_EQ(heads, 1);
    const QStringList l = log();
    ASSERT_EQ(l.size(), 3);
    for (const QString& name : scan.stored)
        EXPECT_EQ(l.filter("La importacion del archivo " + name + " ha sido guardada correctamente - ").size(), 1)
            << name.toStdString();

    const FolderScan again = Abrir_Sincro(conn(), settings, steps);
    EXPECT_EQ(again.outcome, FolderScan::Outcome::Done);
    EXPECT_TRUE(again.stored.isEmpty());
    EXPECT_EQ(count("Produccion_Lactea"), 3);
    EXPECT_EQ(heads, 2);
}

// DairyComp: only the stem's own ".csv", litres per head times heads, the
// modification date, a new name stamped with the reading's date and time;
// the pit trip runs with no kilograms.
TEST_P(MilkImport, FolderScanOfDairyComp) {
    coded("1", "A", "5");
    settings.kind = "dairy";
    settings.stem = "Tambo";
    settings.folder = folder.path();
    const QString path = writeFile(folder.path(), "Tambo.csv", "h\r\n5,a,10,25.5\r\n5,a,1,1\r\n6,a,0,3");
    setModified(path, QDateTime(QDate(2024, 6, 3), QTime(10, 0)));
    writeFile(folder.path(), "Tambo2.csv", "h\r\n5,a,1,1\r\n");
    double pitKg = -1;
    FolderImportSteps steps;
    steps.pitTrip = [&](db::Connection&, const QDate&, const std::vector<ExportRow>& rows) {
        pitKg = 0;
        for (const ExportRow& r : rows) pitKg += r.pitKg;
        return QString();
    };
    const FolderScan scan = Abrir_Sincro(conn(), settings, steps);
    ASSERT_EQ(scan.stored, QStringList({"Tambo.csv"}));
    const qint64 id = scalar("select Id from Produccion_Lactea").toLongLong();
    EXPECT_EQ(header(id, "Turno").toString(), "Dairycomp");
    EXPECT_EQ(header(id, "Fecha").toDate(), QDate(2024, 6, 3));
    EXPECT_EQ(lines(id), QStringList({"1:10:255"}));
    EXPECT_EQ(pitKg, 0);
    const QStringList names = files();
    ASSERT_EQ(names.size(), 2);
    EXPECT_TRUE(QRegularExpression(R"(^--leido--\d\d-\d\d-\d{4} \d\d;\d\d;\d\d Tambo\.csv$)").match(names[0]).hasMatch())
        << names[0].toStdString();
    EXPECT_EQ(names[1], "Tambo2.csv");
}

// Bad files in the folder: each is logged with its name and what is wrong,
// stores nothing and gets its new name all the same.
TEST_P(MilkImport, FolderScanLogsAndRenamesBadFiles) {
    coded("1", "A", "5");
    coded("2", "B", "6");
    settings.folder = folder.path();
    struct Case {
        const char* kind;
        const char* name;
        QByteArray text;
        const char* says;
    };
    const Case cases[] = {
        {"delpro", "Ordenes_20240101.csv", "", "está vacío"},
        {"delpro", "Ordenes_20240101.csv", "Grupo,N,Vacas,Litros,x,Fosa\r\n", "no tiene filas de datos"},
        {"delpro", "Ordenes_20240101.csv", "h\r\n5,a,10,100,x", "línea 2: se esperan al menos 6"},
        {"delpro", "Ordenes_20240101.csv", "h\r\n5,a,abc,100,x,1\r\n", "campo 3 (Cabezas): \"abc\""},
        {"delpro", "Ordenes_20240101.csv", "h\r\n5,a,1,1.2.3,x,1\r\n", "campo 4 (Litros): \"1.2.3\""},
        {"delpro", "Ordenes_20240101.csv", "h\r\n5,a,1,1,x,abc\r\n", "campo 6 (Kg de fosa): \"abc\""},
        {"delpro", "Ordenes_20241340.csv", "h\r\n5,a,1,1,x,1\r\n", "no lleva una fecha válida"},
        {"delpro", "Ordenes.csv", "h\r\n5,a,1,1,x,1\r\n", "no lleva una fecha válida"},
        {"dairy", "Ordenes.csv", "", "está vacío"},
        {"dairy", "Ordenes.csv", "h\r\n5,a,1\r\n", "línea 2: se esperan al menos 4"},
        {"dairy", "Ordenes.csv", "h\r\n5,a,1.2.3,1\r\n", "campo 3 (Cabezas): \"1.2.3\""},
        // Litres per head times heads, pit kilograms and sums past the Long columns.
        {"dairy", "Ordenes.csv", "h\r\n5,a,100000,100000\r\n", "demasiado grande en la línea 2, campo 4 (Litros)"},
        {"delpro", "Ordenes_20240101.csv", "h\r\n5,a,1,1,x,5000000000\r\n", "demasiado grande en la línea 2, campo 6"},
        {"delpro", "Ordenes_20240101.csv", "h\r\n5,a,2000000000,1,x,1\r\n6,a,2000000000,1,x,1\r\n",
         "suman más de 2147483647"},
    };
    FolderImportSteps steps;
    steps.pitTrip = [](db::Connection&, const QDate&, const std::vector<ExportRow>&) { return QString(); };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.kind) + " " + c.name + " / " + c.says);
        settings.kind = c.kind;
        for (const QString& n : files()) QFile::remove(folder.filePath(n));
        conn().execute("delete from sucesos");
        writeFile(folder.path(), c.name, c.text);
        const FolderScan scan = Abrir_Sincro(conn(), settings, steps);
        EXPECT_EQ(scan.outcome, FolderScan::Outcome::Done);
        EXPECT_EQ(scan.refused, QStringList({c.name}));
        EXPECT_EQ(count("Produccion_Lactea"), 0);
        const QStringList l = log();
        ASSERT_EQ(l.size(), 1);
        EXPECT_TRUE(l[0].contains(QString::fromLatin1(c.name))) << l[0].toStdString();
        EXPECT_TRUE(l[0].contains(QString::fromUtf8(c.says))) << l[0].toStdString();
        EXPECT_FALSE(l[0].contains("correctamente"));
        ASSERT_EQ(files().size(), 1);
        EXPECT_TRUE(files()[0].startsWith("--leido--"));
    }
}

// A failing pit trip leaves no trace of its own (its savepoint is rolled
// back) and is logged as an error; the milking is stored all the same.
TEST_P(MilkImport, FailedPitTripIsLoggedAndTheMilkingKept) {
    coded("1", "A", "5");
    settings.folder = folder.path();
    writeFile(folder.path(), "Ordenes_20241201.csv", "h\r\n5,a,10,100,x,2.5\r\n");
    FolderImportSteps steps;
    steps.pitTrip = [](db::Connection& c, const QDate&, const std::vector<ExportRow>&) {
        c.execute("insert into sucesos (Fecha, Descripcion) values (?, 'a medias')", {QDateTime::currentDateTime()});
        raise(err::AdoProvider, QStringLiteral("falta la tabla"));
        return QString();
    };
    const FolderScan scan = Abrir_Sincro(conn(), settings, steps);
    EXPECT_EQ(scan.stored, QStringList({"Ordenes_20241201.csv"}));
    EXPECT_EQ(count("Produccion_Lactea"), 1);
    const QStringList l = log();
    ASSERT_EQ(l.size(), 1);
    EXPECT_TRUE(l[0].contains("Ordenes_20241201.csv"));
    EXPECT_TRUE(l[0].contains("falta la tabla"));
    EXPECT_TRUE(l[0].contains("Dar_Viaje_Fosa"));
    EXPECT_FALSE(l[0].contains("correctamente"));
    ASSERT_EQ(scan.notices.size(), 1u);
    EXPECT_TRUE(scan.notices[0].text.contains("falta la tabla"));
}

// A database error while a file is stored: nothing of it stays, the error
// is logged naming the file, and the file gets its new name.
TEST_P(MilkImport, FailedStoreLeavesNothingAndIsLogged) {
    if (GetParam() != Engine::Sqlite) GTEST_SKIP() << "the fault is a trigger of the file engine";
    coded("1", "A", "5");
    coded("2", "B", "6");
    settings.folder = folder.path();
    writeFile(folder.path(), "Ordenes_20241201.csv", "h\r\n5,a,10,100,x,2.5\r\n6,a,1,1,x,1\r\n");
    conn().execute("create trigger falla_linea before insert on Detalle_Produccion_Lactea when new.Rodeo = '2' "
                   "begin select raise(abort, 'linea rechazada'); end");
    FolderImportSteps steps;
    steps.pitTrip = [](db::Connection&, const QDate&, const std::vector<ExportRow>&) { return QString(); };
    const FolderScan scan = Abrir_Sincro(conn(), settings, steps);
    conn().execute("drop trigger falla_linea");
    EXPECT_EQ(scan.outcome, FolderScan::Outcome::Done);
    EXPECT_EQ(scan.refused, QStringList({"Ordenes_20241201.csv"}));
    EXPECT_EQ(count("Produccion_Lactea"), 0);
    EXPECT_EQ(count("Detalle_Produccion_Lactea"), 0);
    const QStringList l = log();
    ASSERT_EQ(l.size(), 1);
    EXPECT_TRUE(l[0].contains("LeerDatos_CSV")) << l[0].toStdString();
    EXPECT_TRUE(l[0].contains("Ordenes_20241201.csv"));
    EXPECT_EQ(files(), QStringList({"--leido--Ordenes_20241201.csv"}));
}

// A folder where the file cannot be renamed: the file is not imported (so
// never twice), keeps its name and the scan stops with a message; once the
// folder can be written, one scan imports it once.
TEST_P(MilkImport, ReadOnlyFolderImportsNothing) {
    coded("1", "A", "5");
    settings.folder = folder.path();
    writeFile(folder.path(), "Ordenes_20241201.csv", "h\r\n5,a,10,100,x,2.5\r\n");
    QFile::setPermissions(folder.path(), QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup);
    bool immutable = false;
    if (QFile probe(folder.filePath("probe")); probe.open(QIODevice::WriteOnly)) {
        // Permissions do not stop this user: the folder is made immutable.
        probe.close();
        probe.remove();
        immutable = QProcess::execute("chattr", {"+i", folder.path()}) == 0;
        if (!immutable) {
            QFile::setPermissions(folder.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            GTEST_SKIP() << "no way to make a read-only folder here";
        }
    }
    FolderImportSteps steps;
    steps.pitTrip = [](db::Connection&, const QDate&, const std::vector<ExportRow>&) { return QString(); };
    const FolderScan scan = Abrir_Sincro(conn(), settings, steps);
    if (immutable) QProcess::execute("chattr", {"-i", folder.path()});
    QFile::setPermissions(folder.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    EXPECT_EQ(scan.outcome, FolderScan::Outcome::Stopped);
    EXPECT_TRUE(scan.message.contains("Ordenes_20241201.csv")) << scan.message.toStdString();
    EXPECT_EQ(count("Produccion_Lactea"), 0);
    EXPECT_EQ(files(), QStringList({"Ordenes_20241201.csv"}));
    ASSERT_EQ(log().size(), 1);
    EXPECT_TRUE(log()[0].contains("no se importó"));

    const FolderScan later = Abrir_Sincro(conn(), settings, steps);
    EXPECT_EQ(later.stored, QStringList({"Ordenes_20241201.csv"}));
    EXPECT_EQ(count("Produccion_Lactea"), 1);
}

// A commit that fails gives the file its name back: nothing stored, nothing
// renamed, and the next scan reads it.
TEST_P(MilkImport, FailedCommitRenamesTheFileBack) {
    coded("1", "A", "5");
    settings.folder = folder.path();
    writeFile(folder.path(), "Ordenes_20241201.csv", "h\r\n5,a,10,100,x,2.5\r\n");
    FolderImportSteps steps;
    steps.pitTrip = [](db::Connection&, const QDate&, const std::vector<ExportRow>&) { return QString(); };
    FailingCommit failing(m_conn);
    const FolderScan scan = Abrir_Sincro(failing, settings, steps);
    EXPECT_EQ(scan.outcome, FolderScan::Outcome::Stopped);
    EXPECT_TRUE(scan.message.contains("Disco lleno")) << scan.message.toStdString();
    EXPECT_EQ(count("Produccion_Lactea"), 0);
    EXPECT_EQ(files(), QStringList({"Ordenes_20241201.csv"}));

    EXPECT_EQ(Abrir_Sincro(conn(), settings, steps).stored, QStringList({"Ordenes_20241201.csv"}));
}

// A kind other than "dairy" or "delpro", or a missing folder: the message,
// nothing read, no head counts.
TEST_P(MilkImport, ScanRefusesUnknownKindAndMissingFolder) {
    int heads = 0;
    FolderImportSteps steps;
    steps.headCounts = [&](db::Connection&) { ++heads; };
    settings.updateHeads = true;
    settings.folder = folder.path();
    settings.kind = "Delpro";
    FolderScan scan = Abrir_Sincro(conn(), settings, steps);
    EXPECT_EQ(scan.outcome, FolderScan::Outcome::UnknownKind);
    EXPECT_EQ(scan.message, kUnknownExportKind);
    settings.kind = "delpro";
    for (const QString& missing : {folder.filePath("no_existe"), QString()}) {
        settings.folder = missing;
        scan = Abrir_Sincro(conn(), settings, steps);
        EXPECT_EQ(scan.outcome, FolderScan::Outcome::MissingFolder);
        EXPECT_EQ(scan.message, "no pudo encontrar la ruta de importacion de archivos de Delpro ''" + missing +
                                    "'', verificar la misma en Velnor desde Tablero de Control - Datos Remotos");
    }
    EXPECT_EQ(heads, 0);
}

// A folder of 20 DelPro files of 150 rows each is read, stored and renamed
// whole (its speed is measured by the milk benchmark).
TEST_P(MilkImport, FolderOfFilesIsQuick) {
    for (int h = 1; h <= 20; ++h) coded(QString::number(h), QStringLiteral("R%1").arg(h), QString::number(h));
    settings.folder = folder.path();
    for (int f = 1; f <= 20; ++f) {
        QByteArray text = "Grupo,Nombre,Vacas,Litros,x,Fosa";
        for (int i = 0; i < 150; ++i) text += "\r\n" + QByteArray::number(i % 25 + 1) + ",n,40,812.5,x,120.5";
        writeFile(folder.path(), QStringLiteral("Ordenes_202403%1.csv").arg(f, 2, 10, QLatin1Char('0')), text);
    }
    FolderImportSteps steps;
    steps.pitTrip = [](db::Connection&, const QDate&, const std::vector<ExportRow>&) { return QString(); };
    QElapsedTimer t;
    t.start();
    const FolderScan scan = Abrir_Sincro(conn(), settings, steps);
    const qint64 ms = t.elapsed();
    EXPECT_EQ(scan.stored.size(), 20);
    EXPECT_EQ(count("Produccion_Lactea"), 20);
    EXPECT_EQ(count("Detalle_Produccion_Lactea"), 400);
    EXPECT_EQ(QDir(folder.path()).entryList({"--leido--*"}, QDir::Files).size(), 20);
    RecordProperty("scan_ms", int(ms));
}

// With the screen's own steps: each file's pit ration becomes a trip reading
// of the latest prescription holding the pit recipe (ids -1 then -2, the
// unloads carrying the herd that took each row), and the head counts follow
// the newest milking; without a prescription, the warning is returned for the
// screen and the milkings are stored.
TEST_P(MilkImport, FolderScanRecordsThePitTripAndHeadCounts) {
    for (const char* t : {"lectura_carga", "lectura_descarga", "lectura_viajes", "dietas",
                          "prescripcion_detalle_alimentos", "prescripcion_viajes", "prescripcion"})
        conn().execute(QStringLiteral("delete from ") + t);
    coded("7", "Vacas 1", "5");
    coded("8", "Vacas 2", "6");
    conn().execute("insert into dietas (descripcion, delpro) values ('Fosa', -1)");
    const QString recipe = scalar("select id_dieta from dietas where delpro = -1").toString();
    settings.folder = folder.path();
    settings.updateHeads = true;
    writeFile(folder.path(), "Ordenes_20241201.csv", "h\r\n5,a,100,2000,x,2.5\r\n6,a,50,900,x,2.5\r\n9,a,3,3,x,1");
    writeFile(folder.path(), "Ordenes_20241202.csv", "h\r\n5,a,110,2100,x,3\r\n6,a,40,800,x,2\r\n");

    FolderScan scan = Abrir_Sincro(conn(), settings, folderImportSteps());
    ASSERT_EQ(scan.stored.size(), 2);
    ASSERT_EQ(scan.notices.size(), 2u);
    EXPECT_EQ(scan.notices[0].text, kPitNoPrescription);
    EXPECT_EQ(scan.notices[0].title, "Racion de fosa");
    EXPECT_EQ(count("lectura_viajes"), 0);
    EXPECT_EQ(scalar("select cabezas from rodeos where id = '7'").toInt(), 110);
    EXPECT_EQ(scalar("select cabezas from rodeos where id = '8'").toInt(), 40);

    conn().execute("insert into prescripcion (id, fecha) values (4, ?)", {QDateTime(QDate(2024, 11, 1), {})});
    conn().execute("insert into prescripcion_viajes (id_prescripcion, id_viaje, descripcion, hora, turno, receta) "
                   "values (4, 11, 'Fosa tambo', ?, '1 Mañana', ?)",
                   {QDateTime(QDate(1899, 12, 30), QTime(6, 30)), recipe});
    conn().execute("insert into prescripcion_detalle_alimentos (id_prescripcion, id_viaje, id_alimento, Alimento) "
                   "values (4, 11, 21, 'Balanceado')");
    for (const QString& n : files()) QFile::rename(folder.filePath(n), folder.filePath(n.mid(9)));
    scan = Abrir_Sincro(conn(), settings, folderImportSteps());
    ASSERT_EQ(scan.stored.size(), 2);
    EXPECT_TRUE(scan.notices.empty());
    EXPECT_EQ(scalar("select count(*) from lectura_viajes where id_pres = 4 and id_prg = 11").toInt(), 2);
    EXPECT_EQ(scalar("select kg_tot_real from lectura_viajes where id = -1").toInt(), 5);  // 2.5 -> 2, + 2.5 -> 4, + 1 -> 5
    EXPECT_EQ(scalar("select fecha from lectura_viajes where id = -2").toDate(), QDate(2024, 12, 2));
    EXPECT_EQ(scalar("select count(*) from lectura_descarga where id_viaje = -1").toInt(), 3);
    EXPECT_EQ(scalar("select Descripcion from lectura_descarga where id_viaje = -1 and id_rodeo = '8'").toString(),
              "Vacas 2");
    EXPECT_EQ(scalar("select count(*) from lectura_descarga where id_viaje = -1 and Descripcion = 'sin descripcion'")
                  .toInt(),
              1);
    EXPECT_EQ(log().filter("ha sido guardada correctamente").size(), 4);
}

PELLAVO_BOTH_ENGINES(MilkImport);
