// The SQL tester: its run on the read-only twin, the footer totals, the
// settings file and the text handed back at every close.
#include <gtest/gtest.h>

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtWidgets/QApplication>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolButton>

#include "CellFit.h"
#include "TestSupport.h"
#include "core/Globals.h"
#include "core/db/Connection.h"
#include "core/ui/ScriptedMessages.h"
#include "core/ui/WaitFrame.h"
#include "core/ui/grid/ReportGrid.h"
#include "core/vb/Format.h"
#include "reports/designer/FrmSQL.h"

using namespace pellavo;
using reports::FrmSQL;

namespace {

class FrmSqlTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_conn = db::openSqlite(m_tmp.filePath(QStringLiteral("empresa.mdb")), db::OpenMode::Create);
        m_conn->execute(QStringLiteral("create table cargas (id integer primary key, alimento varchar(50), kilos "
                                       "double, costo double, nota varchar(20))"));
        m_conn->execute(QStringLiteral("insert into cargas values (1, 'Maiz', 1200.5, 10, '5')"));
        m_conn->execute(QStringLiteral("insert into cargas values (2, 'Silo', 300, null, 'alto')"));
        m_conn->execute(QStringLiteral("insert into cargas values (3, 'Heno', 0.25, 2.5, null)"));
        G().Conexion_Principal = m_conn;
    }
    void TearDown() override { G().Conexion_Principal.reset(); }

    QString footer(FrmSQL& f, int column) { return f.Report()->column(column)->footerText(); }
    qint64 count() { return m_conn->scalar(QStringLiteral("select count(*) from cargas")).toLongLong(); }

    QTemporaryDir m_tmp;
    test::ProgramDir m_dir;
    ui::ScopedScriptedMessages m_msgs;
    std::shared_ptr<db::Connection> m_conn;
};

TEST_F(FrmSqlTest, RunTotalsMarkedColumnsAndNullsAddNothing) {
    FrmSQL f(QStringLiteral("select alimento, kilos as [kilos'], costo as [costo'], alimento as [nom^], "
                            "id as [id~] from cargas order by id"));
    f.CmdProbar()->click();
    EXPECT_EQ(f.Resultado_Prueba(), QStringLiteral("EXITOSA"));
    EXPECT_EQ(m_msgs->messageTexts(), QStringList{QStringLiteral("FELICITACIONES LA PRUEBA CONCLUYO EXITOSAMENTE")});
    EXPECT_EQ(m_msgs->calls().first().icon, ui::Icon::Information);
    ui::ReportGrid* g = f.Report();
    ASSERT_EQ(g->columnCount(), 5);
    ASSERT_EQ(g->rowCount(), 3);
    // Every column with its full caption; ^ and ~ mean nothing here.
    EXPECT_EQ(g->column(3)->caption(), QStringLiteral("nom^"));
    EXPECT_EQ(g->column(4)->caption(), QStringLiteral("id~"));
    EXPECT_TRUE(g->column(1)->alignment() & Qt::AlignRight);
    EXPECT_FALSE(g->column(3)->alignment() & Qt::AlignRight);
    // The NULL cost shows empty and adds nothing.
    EXPECT_EQ(g->row(1).text(2), QString());
    EXPECT_EQ(footer(f, 0), QStringLiteral("TOTAL GENERAL"));
    EXPECT_EQ(footer(f, 1), Format(1500.75, QStringLiteral("#,##0.00")));
    EXPECT_EQ(footer(f, 2), Format(12.5, QStringLiteral("#,##0.00")));
    EXPECT_TRUE(g->column(2)->footerAlignment() & Qt::AlignRight);
    EXPECT_EQ(footer(f, 3), QString());
    EXPECT_FALSE(f.FrEspere()->isVisible());
}

TEST_F(FrmSqlTest, EmptyResultAndTotalledFirstColumn) {
    FrmSQL f(QString{});
    f.Listar_Reporte(QStringLiteral("select kilos as [k'], alimento from cargas where id > 99"));
    EXPECT_EQ(f.Resultado_Prueba(), QStringLiteral("EXITOSA"));
    EXPECT_EQ(f.Report()->rowCount(), 0);
    EXPECT_EQ(f.Report()->columnCount(), 2);
    // Column 0's own total takes the place of "TOTAL GENERAL".
    EXPECT_EQ(footer(f, 0), Format(0.0, QStringLiteral("#,##0.00")));
}

TEST_F(FrmSqlTest, FailuresKeepThePreviousResultAndChangeNothing) {
    FrmSQL f(QString{});
    f.Listar_Reporte(QStringLiteral("select alimento, kilos from cargas"));
    ASSERT_EQ(f.Report()->rowCount(), 3);
    struct Case {
        const char* sql;
        const char* message;
    };
    const Case cases[] = {
        {"delete from cargas", "La consulta del reporte intenta modificar datos y no se ejecuta"},
        {"select 1; delete from cargas", "La consulta del reporte intenta modificar datos y no se ejecuta"},
        {"drop table cargas", "La consulta del reporte intenta modificar datos y no se ejecuta"},
        {"", "en procedimiento Listar_Reporte de Formulario FrmReportD"},
        {"selec * form cargas", "en procedimiento Listar_Reporte de Formulario FrmReportD"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        m_msgs->clear();
        f.Listar_Reporte(QString::fromUtf8(c.sql));
        EXPECT_EQ(f.Resultado_Prueba(), QStringLiteral("ERRONEA"));
        ASSERT_EQ(m_msgs->calls().size(), 1);
        EXPECT_TRUE(m_msgs->calls().first().text.contains(QString::fromUtf8(c.message)))
            << m_msgs->calls().first().text.toStdString();
        EXPECT_EQ(m_msgs->calls().first().icon, ui::Icon::Critical);
        EXPECT_EQ(f.Report()->rowCount(), 3);
        EXPECT_EQ(f.Report()->column(0)->caption(), QStringLiteral("alimento"));
        EXPECT_FALSE(f.FrEspere()->isVisible());
        EXPECT_EQ(count(), 3);
    }
}

TEST_F(FrmSqlTest, TextInATotalledColumnFailsWithRowsShown) {
    FrmSQL f(QString{});
    m_msgs->clear();
    f.Listar_Reporte(QStringLiteral("select alimento, nota as [nota'] from cargas"));
    EXPECT_EQ(f.Resultado_Prueba(), QStringLiteral("ERRONEA"));
    ASSERT_EQ(m_msgs->calls().size(), 1);
    EXPECT_TRUE(m_msgs->calls().first().text.startsWith(QStringLiteral("Error 13 (")));
    EXPECT_EQ(m_msgs->calls().first().title, QStringLiteral("Error en Listar_Reporte "));
    EXPECT_EQ(f.Report()->rowCount(), 3);
}

TEST_F(FrmSqlTest, HundredAndOneColumnsAreShownWhole) {
    QStringList cols;
    for (int i = 0; i < 101; ++i) cols << QStringLiteral("kilos as [c%1']").arg(i);
    FrmSQL f(QString{});
    f.Listar_Reporte(QStringLiteral("select ") + cols.join(QStringLiteral(", ")) + QStringLiteral(" from cargas"));
    EXPECT_EQ(f.Resultado_Prueba(), QStringLiteral("EXITOSA"));
    EXPECT_EQ(f.Report()->columnCount(), 101);
    EXPECT_EQ(f.Report()->rowCount(), 3);
    EXPECT_EQ(footer(f, 100), Format(1500.75, QStringLiteral("#,##0.00")));
}

TEST_F(FrmSqlTest, EveryCloseHandsTheTextBackAndSavesTheSettings) {
    for (const bool closeBox : {false, true}) {
        SCOPED_TRACE(closeBox);
        FrmSQL f(QStringLiteral("select 1"));
        f.Listar_Reporte(QStringLiteral("delete from cargas"));  // a failed test changes nothing here
        f.TxtSql()->setPlainText(QStringLiteral("select kilos from cargas"));
        f.CmbFont()->setCurrentText(QStringLiteral("16"));
        f.CmbColF()->setColorValue(255);
        if (closeBox)
            f.reject();
        else
            f.cmdsalir()->click();
        EXPECT_EQ(f.SQL(), QStringLiteral("select kilos from cargas"));
        EXPECT_EQ(m_dir.read(reports::kSeteosSql), QByteArray("16\r\n0\r\n255\r\n"));
        QFile::remove(m_dir.file(reports::kSeteosSql));
    }
}

TEST_F(FrmSqlTest, SettingsFileVariants) {
    struct Case {
        const char* name;
        std::optional<QByteArray> content;  // nothing: no file
        int size;
        qint32 fore, back;
    };
    const Case cases[] = {
        {"missing", std::nullopt, 12, 0, 16777215},
        {"full", QByteArray("14\r\n255\r\n65535\r\n"), 14, 255, 65535},
        {"one line", QByteArray("16\r\n"), 16, 0, 16777215},
        {"letters", QByteArray("abc\r\nrojo\r\nazul\r\n"), 12, 0, 16777215},
        {"bad colour", QByteArray("20\r\n12x\r\n0\r\n"), 12, 0, 16777215},
        {"empty", QByteArray(), 12, 0, 16777215},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(m_dir.file(reports::kSeteosSql));
        if (c.content) m_dir.write(reports::kSeteosSql, *c.content);
        m_msgs->clear();
        FrmSQL f(QString{});
        EXPECT_TRUE(m_msgs->calls().isEmpty());
        EXPECT_EQ(f.CmbFont()->currentText(), QString::number(c.size));
        EXPECT_EQ(f.CmbCol()->colorValue(), c.fore);
        EXPECT_EQ(f.CmbColF()->colorValue(), c.back);
        // The box shows the remembered view at once.
        EXPECT_EQ(f.TxtSql()->font().pointSize(), c.size);
        EXPECT_EQ(f.TxtSql()->palette().color(QPalette::Base), ui::colorFromBgr(c.back));
        EXPECT_EQ(f.TxtSql()->palette().color(QPalette::Text), ui::colorFromBgr(c.fore));
        if (!c.content) EXPECT_EQ(m_dir.read(reports::kSeteosSql), QByteArray("12\r\n0\r\n16777215\r\n"));
        f.reject();
    }
}

TEST_F(FrmSqlTest, ScreenAt1024x768WithCollapsedGrid) {
    FrmSQL f(QStringLiteral("select alimento, kilos as [kilos'], costo as [costo'] from cargas"));
    f.resize(1024, 768);
    f.show();
    f.probar();
    EXPECT_TRUE(test::overlappingControls(&f).isEmpty()) << test::overlappingControls(&f).join(u'\n').toStdString();
    EXPECT_TRUE(test::cutCells(*f.Report()).isEmpty()) << test::cutCells(*f.Report()).join(u'\n').toStdString();
    test::saveShot(&f, QStringLiteral("FrmSQL"));
    EXPECT_LT(f.TxtSql()->geometry().bottom(), f.Report()->geometry().top());
    EXPECT_LT(f.Report()->geometry().bottom(), f.cmdsalir()->geometry().top());

    const int gridHeight = f.Report()->height();
    f.cmdcer()->click();
    EXPECT_EQ(f.Grilla_Reducida(), 1);
    EXPECT_LE(f.Report()->height(), 5);
    EXPECT_GT(f.TxtSql()->height(), gridHeight);
    // A resize while collapsed lays everything out anew.
    f.resize(1000, 740);
    QApplication::processEvents();
    EXPECT_EQ(f.Grilla_Reducida(), 0);
    EXPECT_GT(f.Report()->height(), 300);
    f.reject();
}

}  // namespace
