#include <gtest/gtest.h>
#include <xlsxwriter.h>

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>

#include "CloudStandIns.h"
#include "MilkDb.h"
#include "core/ui/WaitFrame.h"
#include "core/vb/Format.h"
#include "milk/FrmCabProd.h"
#include "milk/MilkExcel.h"
#include "milk/XlsWorkbook.h"

using namespace pellavo;
using namespace pellavo::milk;

namespace {

// A cell of a test workbook, 1-based: a number, a text or a date.
struct Cell {
    int row, column;
    QVariant value;
};

// Writes the cells as an .xlsx through libxlsxwriter.
void writeXlsx(const QString& path, const QString& sheet, const QList<Cell>& cells) {
    lxw_workbook* wb = workbook_new(QFile::encodeName(path).constData());
    workbook_add_worksheet(wb, "Portada");
    lxw_worksheet* ws = workbook_add_worksheet(wb, sheet.toUtf8().constData());
    lxw_format* date = workbook_add_format(wb);
    format_set_num_format(date, "dd/mm/yyyy");
    for (const Cell& c : cells) {
        const int r = c.row - 1, col = c.column - 1;
        if (c.value.metaType().id() == QMetaType::QDate) {
            const QDate d = c.value.toDate();
            lxw_datetime dt{d.year(), d.month(), d.day(), 0, 0, 0};
            worksheet_write_datetime(ws, r, col, &dt, date);
        } else if (c.value.metaType().id() == QMetaType::QString) {
            worksheet_write_string(ws, r, col, c.value.toString().toUtf8().constData(), nullptr);
        } else {
            worksheet_write_number(ws, r, col, c.value.toDouble(), nullptr);
        }
    }
    ASSERT_EQ(workbook_close(wb), LXW_NO_ERROR);
}

// Writes the cells as an .xls through Debian's python3-xlwt.
void writeXls(const QString& path, const QString& sheet, const QList<Cell>& cells) {
    QString py = QStringLiteral(
        "import datetime, sys, xlwt\n"
        "wb = xlwt.Workbook()\n"
        "wb.add_sheet('Portada')\n"
        "ws = wb.add_sheet(%1, cell_overwrite_ok=True)\n"
        "d = xlwt.easyxf(num_format_str='dd/mm/yyyy')\n")
                     .arg(QStringLiteral("'") + sheet + QStringLiteral("'"));
    for (const Cell& c : cells) {
        const QString at = QStringLiteral("%1, %2, ").arg(c.row - 1).arg(c.column - 1);
        if (c.value.metaType().id() == QMetaType::QDate) {
            const QDate v = c.value.toDate();
            py += QStringLiteral("ws.write(%1datetime.date(%2, %3, %4), d)\n").arg(at).arg(v.year()).arg(v.month()).arg(v.day());
        } else if (c.value.metaType().id() == QMetaType::QString) {
            py += QStringLiteral("ws.write(%1'%2')\n").arg(at, c.value.toString());
        } else {
            py += QStringLiteral("ws.write(%1%2)\n").arg(at).arg(c.value.toDouble(), 0, 'g', 17);
        }
    }
    py += QStringLiteral("wb.save(sys.argv[1])\n");
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), py, path});
    ASSERT_TRUE(p.waitForFinished(120000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
}

class MilkExcel : public test::MilkDbTest {
protected:
    void SetUp() override {
        MilkDbTest::SetUp();
        for (auto [id, code] : {std::pair{"7", "5"}, {"8", "A1"}, {"9", "a1"}, {"10", "B2"}, {"11", ""}}) {
            herd(id, QStringLiteral("Rodeo ") + id, true, 1);
            conn().execute(QStringLiteral("update rodeos set consumo = ? where id = ?"), {QString(code), QString(id)});
        }
    }
    QString file(const QString& name) { return m_dir.filePath(name); }

    // Codes in row 3: B 5 (written "05"), D "A1", F "05" as text, H "Z9"
    // (no herd); each heads column has its litres to its right. A milking
    // with lines is stored on 02/05/2024: row 4 (older) and row 5 (the same
    // day) are not new; rows 6 and 7 are imported, 7 though it is older.
    static QList<Cell> workbook() {
        QList<Cell> c{{1, 1, QStringLiteral("Produccion")}, {3, 2, 5.0},   {3, 4, QStringLiteral("A1")},
                      {3, 6, QStringLiteral("05")},         {3, 8, QStringLiteral("Z9")}};
        const QList<std::pair<int, QDate>> dates{{4, QDate(2024, 5, 1)},
                                                 {5, QDate(2024, 5, 2)},
                                                 {6, QDate(2024, 5, 3)},
                                                 {7, QDate(2024, 4, 30)}};
        for (const auto& [row, d] : dates) {
            c << Cell{row, 1, d};
            c << Cell{row, 2, 2.5} << Cell{row, 3, 10.5} << Cell{row, 4, 7.0} << Cell{row, 5, 100.0}
              << Cell{row, 6, 1.5} << Cell{row, 7, 11.5} << Cell{row, 8, 50.0} << Cell{row, 9, 500.0};
        }
        c << Cell{7, 4, QStringLiteral("8")};  // a text that reads as a number
        return c;
    }
    QStringList milkings() {
        QStringList out;
        auto rs = conn().open(QStringLiteral("select Id, Fecha, Usuario, Turno, Total_Cabezas, Total_Litros, Proceso "
                                             "from Produccion_Lactea where Turno = 'Archivo Excel' order by Id"),
                              {}, db::LockType::ReadOnly);
        for (; !rs->eof(); rs->moveNext()) {
            QString s = CDate(rs->value(1)).date().toString(Qt::ISODate);
            for (int i = 2; i < 7; ++i) s += u'|' + rs->value(i).toString();
            auto lines = conn().open(QStringLiteral("select Rodeo, Cabezas, Litros from Detalle_Produccion_Lactea "
                                                    "where Id = ? order by Rodeo"),
                                     {rs->value(0)}, db::LockType::ReadOnly);
            for (; !lines->eof(); lines->moveNext())
                s += QStringLiteral(" %1:%2/%3").arg(lines->value(0).toString(), lines->value(1).toString(),
                                                    lines->value(2).toString());
            out << s;
        }
        return out;
    }
    // An executable shell script in the test's folder.
    QString script(const QString& name, const QByteArray& body) {
        const QString path = file(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\n" + body);
        f.close();
        f.setPermissions(f.permissions() | QFile::ExeOwner);
        return path;
    }
    // The import through the screen's entry point: its one message (text,
    // title) and what it stored.
    struct Outcome {
        QString text, title;
        ui::Icon icon = ui::Icon::None;
        int milkings = 0, lines = 0;
    };
    Outcome importThroughTheScreen(const QString& path) {
        m_msgs->clear();
        ui::WaitFrame frame;
        G().Conexion_Principal = m_conn;
        LeerDatos_Exel(path, &frame);
        EXPECT_FALSE(frame.isVisible());
        Outcome o;
        EXPECT_LE(m_msgs->calls().size(), 1);
        if (!m_msgs->calls().isEmpty())
            o = {m_msgs->calls()[0].text, m_msgs->calls()[0].title, m_msgs->calls()[0].icon};
        o.milkings = count("Produccion_Lactea");
        o.lines = count("Detalle_Produccion_Lactea");
        return o;
    }
    QTemporaryDir m_dir;
};

// Puts back the reader's bounds a test changed.
struct KeepReaderLimits {
    XlsReaderLimits kept = xlsReaderLimits();
    ~KeepReaderLimits() { xlsReaderLimits() = kept; }
};

const QString kUnreadable = QStringLiteral("Error Formato de archivo no válido en procedimiento LeerDatos_Exel");
const QString kUnreadableTitle = QStringLiteral(" Error 321");

}  // namespace

// Both workbook kinds give the same milkings: the rows after the newest
// stored milking with lines down to the first empty date; 5 and "05" are one
// code, "A1" matches only "A1" (not "a1", not "B2"); heads of one herd are
// summed rounding halves to even (2.5 gives 2, then 3.5 gives 4); a herd
// whose code no column carries gets 0; a code no herd carries adds nothing.
TEST_P(MilkExcel, ImportsTheNewRowsOfBothWorkbookKinds) {
    for (const QString& name : {QStringLiteral("ordenes.xlsx"), QStringLiteral("ordenes.xls")}) {
        SCOPED_TRACE(name.toStdString());
        conn().execute(QStringLiteral("delete from Detalle_Produccion_Lactea"));
        conn().execute(QStringLiteral("delete from Produccion_Lactea"));
        stored(QDate(2024, 5, 2), "Mañana", 0, "AGREGAR", QVariant(), {{"7", 1, 1}});
        stored(QDate(2024, 5, 20), "Vacio", 0, "AGREGAR", QVariant());  // no lines: not the newest
        const QString path = file(name);
        if (name.endsWith(".xls"))
            writeXls(path, QStringLiteral("VELNOR"), workbook());
        else
            writeXlsx(path, QStringLiteral("Velnor"), workbook());

        const ExcelImport r = importMilkWorkbook(conn(), path, QStringLiteral("Perez, Juan"));
        EXPECT_EQ(r.stored, 2);
        EXPECT_TRUE(r.message.isEmpty()) << r.message.toStdString();
        EXPECT_EQ(milkings(), (QStringList{
                                  "2024-05-03|Perez, Juan|Archivo Excel|11|122|AGREGAR 10:0/0 7:4/22 8:7/100 9:0/0",
                                  "2024-04-30|Perez, Juan|Archivo Excel|12|122|AGREGAR 10:0/0 7:4/22 8:8/100 9:0/0"}));
        EXPECT_EQ(scalar(QStringLiteral("select count(*) from Produccion_Lactea where Turno = 'Archivo Excel' and "
                                        "Actualizado = 0 and Id_Remoto is null"))
                      .toInt(),
                  2);
    }
}

// The screen's import through Conexion_Principal and Nombre_Usuario, its
// wait frame hidden at the end and no message on success; a second run finds
// nothing newer.
TEST_P(MilkExcel, TheScreenImportsAndThenFindsNothingNew) {
    writeXlsx(file("a.xlsx"), QStringLiteral("VELNOR"), workbook());
    FrmCabProd s;
    s.LeerDatos_Exel(file("a.xlsx"));
    EXPECT_FALSE(s.FrEspere->isVisible());
    EXPECT_TRUE(messages().isEmpty()) << messages().join('\n').toStdString();
    EXPECT_EQ(count("Produccion_Lactea"), 4);
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from Produccion_Lactea where Usuario = 'Perez, Juan'")).toInt(),
              4);
    s.LeerDatos_Exel(file("a.xlsx"));
    EXPECT_EQ(messages(), QStringList{kNoNewRows + "03/05/2024"});
    EXPECT_EQ(count("Produccion_Lactea"), 4);
}

// Each bad workbook gets its message, and nothing is stored.
TEST_P(MilkExcel, RefusesBadWorkbooksWhole) {
    struct Case {
        const char* name;
        std::function<void(const QString&)> write;
        QString text, title;
        ui::Icon icon;
    };
    auto with = [](QList<Cell> cells, const Cell& change) {
        cells << change;
        return cells;
    };
    const QList<Case> cases{
        {"otra.xlsx", [](const QString& p) { writeXlsx(p, "Hoja1", workbook()); }, kNoVelnorSheet,
         kNoVelnorSheetTitle, ui::Icon::Exclamation},
        {"otra.xls", [](const QString& p) { writeXls(p, "Hoja1", workbook()); }, kNoVelnorSheet,
         kNoVelnorSheetTitle, ui::Icon::Exclamation},
        {"fecha.xlsx",
         [&](const QString& p) { writeXlsx(p, "VELNOR", with(workbook(), {7, 1, QStringLiteral("ayer")})); },
         "La celda A7 de la hoja VELNOR no contiene una fecha (\"ayer\"). No se importó ningún ordeñe del archivo.",
         kBadCellTitle, ui::Icon::Exclamation},
        {"cabezas.xls",
         [&](const QString& p) { writeXls(p, "VELNOR", with(workbook(), {6, 6, QStringLiteral("diez")})); },
         "La celda F6 de la hoja VELNOR no contiene un número (\"diez\"). No se importó ningún ordeñe del archivo.",
         kBadCellTitle, ui::Icon::Exclamation},
        // Figures past the Long columns: a cell, and a row's sum for one herd
        // (B and F both carry code 5).
        {"grande.xlsx", [&](const QString& p) { writeXlsx(p, "VELNOR", with(workbook(), {6, 2, 1e20})); },
         "La celda B6 de la hoja VELNOR no contiene un número entre -2147483647 y 2147483647 (\"1e+20\"). "
         "No se importó ningún ordeñe del archivo.",
         kBadCellTitle, ui::Icon::Exclamation},
        {"suma.xls",
         [&](const QString& p) {
             writeXls(p, "VELNOR", with(with(workbook(), {6, 2, 2e9}), {6, 6, 2e9}));
         },
         "La fila 6 de la hoja VELNOR suma más de 2147483647 cabezas o litros. No se importó ningún ordeñe del archivo.",
         kBadCellTitle, ui::Icon::Exclamation},
        {"vacia.xlsx",
         [](const QString& p) { writeXlsx(p, "VELNOR", {{3, 2, 5.0}, {5, 1, QDate(2024, 5, 3)}}); },
         kNoNewRows, kNoNewRowsTitle, ui::Icon::Exclamation},
        {"rota.xlsx",
         [](const QString& p) {
             QFile f(p);
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
             f.write("PK\x03\x04 esto no es un libro");
         },
         "Error Formato de archivo no válido en procedimiento LeerDatos_Exel", " Error 321", ui::Icon::Critical},
        {"texto.xls",
         [](const QString& p) {
             QFile f(p);
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
             f.write("Rodeo;Cabezas;Litros\n5;10;100\n");
         },
         "Error Formato de archivo no válido en procedimiento LeerDatos_Exel", " Error 321", ui::Icon::Critical},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_msgs->clear();
        c.write(file(c.name));
        ui::WaitFrame frame;
        G().Conexion_Principal = m_conn;
        LeerDatos_Exel(file(c.name), &frame);
        EXPECT_FALSE(frame.isVisible());
        ASSERT_EQ(m_msgs->calls().size(), 1);
        EXPECT_EQ(m_msgs->calls()[0].text, c.text);
        EXPECT_EQ(m_msgs->calls()[0].title, c.title);
        EXPECT_EQ(m_msgs->calls()[0].icon, c.icon);
        EXPECT_EQ(count("Produccion_Lactea"), 0);
        EXPECT_EQ(count("Detalle_Produccion_Lactea"), 0);
    }
}

// Damaged .xls workbooks that upset the library the reader program uses
// (under the checked build the reader itself aborts on them): each is
// refused whole with a message, or read and checked as any workbook, and
// this process goes on.
TEST_P(MilkExcel, DamagedXlsWorkbooksNeverStopTheProgram) {
    const QDir known(QStringLiteral(PELLAVO_KNOWN_XLS_DIR));
    const QStringList files = known.entryList({QStringLiteral("*.xls")}, QDir::Files, QDir::Name);
    ASSERT_EQ(files.size(), 5);
    for (const QString& name : files) {
        SCOPED_TRACE(name.toStdString());
        const Outcome o = importThroughTheScreen(known.filePath(name));
        if (o.text == kUnreadable) {
            EXPECT_EQ(o.title, kUnreadableTitle);
            EXPECT_EQ(o.icon, ui::Icon::Critical);
        } else {
            // Read: only the import's own refusals, or milkings whose totals
            // are their lines' sums.
            EXPECT_TRUE(o.text.isEmpty() || o.text == kNoVelnorSheet || o.text.startsWith(kNoNewRows) ||
                        o.text.startsWith(QStringLiteral("La ")))
                << o.text.toStdString();
            EXPECT_EQ(scalar(QStringLiteral("select count(*) from Produccion_Lactea p where Total_Cabezas <> "
                                            "(select coalesce(sum(Cabezas), 0) from Detalle_Produccion_Lactea d "
                                            "where d.Id = p.Id)"))
                          .toInt(),
                      0);
        }
        if (!o.text.isEmpty()) {
            EXPECT_EQ(o.milkings, 0);
        }
        conn().execute(QStringLiteral("delete from Detalle_Produccion_Lactea"));
        conn().execute(QStringLiteral("delete from Produccion_Lactea"));
    }
}

// Whatever becomes of the reader program (it crashes, fails, hangs past the
// time-out, talks without end, replies nonsense or fails after a good reply)
// the workbook is refused whole with the message of an unreadable workbook;
// the same reply with a clean exit is stored.
TEST_P(MilkExcel, AReaderThatFailsRefusesTheWorkbookWhole) {
    const KeepReaderLimits keep;
    const QString book = file("libro.xls");
    {
        QFile f(book);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("cualquier cosa");
    }
    // VELNOR: code 5 in B3 (herd 7), 03/05/2024 in A4 with 3 heads and 30 litres.
    const QByteArray reply =
        "cat <<'EOF'\n"
        "pellavo-xls 1\nsheets 1\nsheet 6\nVELNOR\nsize 4 3\n"
        "c 3 2 n 16\n4014000000000000\nc 4 1 d 10\n2024-05-03\n"
        "c 4 2 n 16\n4008000000000000\nc 4 3 n 16\n403e000000000000\nend\n"
        "EOF\n";
    struct Case {
        const char* name;
        QByteArray body;
        int timeoutMs;
        bool stores;
    };
    // The time-outs are ten minutes, the hanging reader's aside, and it
    // would sleep an hour: a run that ends within a minute ended by its own
    // outcome or its own time-out.
    const QList<Case> cases{
        {"replies", reply + "exit 0\n", 600000, true},
        {"replies, then fails", reply + "exit 1\n", 600000, false},
        {"replies, then crashes", reply + "kill -SEGV $$\n", 600000, false},
        {"crashes", "kill -ABRT $$\n", 600000, false},
        {"the library refuses", "exit 3\n", 600000, false},
        {"hangs", "exec sleep 3600\n", 300, false},
        {"talks without end", "exec cat /dev/zero\n", 600000, false},
        {"replies nonsense", "echo hola\n", 600000, false},
        {"says nothing", "", 600000, false},
    };
    int i = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        xlsReaderLimits().timeoutMs = c.timeoutMs;
        xlsReaderLimits().maxReplyBytes = 1 << 20;
        test::ScopedEnv reader("PELLAVO_XLS_READER",
                               QFile::encodeName(script(QStringLiteral("lector%1").arg(++i), c.body)));
        QElapsedTimer clock;
        clock.start();
        const Outcome o = importThroughTheScreen(book);
        EXPECT_LT(clock.elapsed(), 60000);
        if (c.stores) {
            EXPECT_TRUE(o.text.isEmpty()) << o.text.toStdString();
            EXPECT_EQ(milkings(), QStringList{"2024-05-03|Perez, Juan|Archivo Excel|3|30|AGREGAR 10:0/0 7:3/30 8:0/0 9:0/0"});
        } else {
            EXPECT_EQ(o.text, kUnreadable);
            EXPECT_EQ(o.title, kUnreadableTitle);
            EXPECT_EQ(o.icon, ui::Icon::Critical);
            EXPECT_EQ(o.milkings, 0);
            EXPECT_EQ(o.lines, 0);
        }
        conn().execute(QStringLiteral("delete from Detalle_Produccion_Lactea"));
        conn().execute(QStringLiteral("delete from Produccion_Lactea"));
    }
}

// Without the reader program (not there, or not a program) the message
// names where it was looked for, and nothing is stored.
TEST_P(MilkExcel, AMissingReaderIsNamed) {
    writeXls(file("ordenes.xls"), QStringLiteral("VELNOR"), workbook());
    const QString notAProgram = file("lector.txt");
    {
        QFile f(notAProgram);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("exit 0\n");
    }
    for (const QString& reader : {file("falta/pellavo-xls-reader"), notAProgram}) {
        SCOPED_TRACE(reader.toStdString());
        test::ScopedEnv env("PELLAVO_XLS_READER", QFile::encodeName(reader));
        const Outcome o = importThroughTheScreen(file("ordenes.xls"));
        EXPECT_EQ(o.text, kNoXlsReader.arg(reader));
        EXPECT_TRUE(o.text.contains(reader));
        EXPECT_EQ(o.title, "Importar Archivo Excel");
        EXPECT_EQ(o.icon, ui::Icon::Critical);
        EXPECT_EQ(o.milkings, 0);
    }
}

PELLAVO_BOTH_ENGINES(MilkExcel);
