#include <gtest/gtest.h>

#include <QtWidgets/QComboBox>

#include "CloudStandIns.h"
#include "MilkDb.h"
#include "core/ui/WaitWindow.h"
#include "core/ui/controls/DatePicker.h"
#include "core/ui/grid/ReportGrid.h"
#include "exchange/CloudChannel.h"
#include "exchange/MilkSync.h"
#include "milk/FrmCabProd.h"

using namespace pellavo;
using namespace pellavo::milk;

namespace {

// The screen with automatic milk synchronisation on, against the cloud's web
// stand-in on 127.0.0.1 (client 17).
class MilkAutoSync : public test::MilkDbTest {
public:
    static void SetUpTestSuite() { s_web = new test::CloudWebStandIn(); }
    static void TearDownTestSuite() {
        delete s_web;
        s_web = nullptr;
        MilkDbTest::TearDownTestSuite();
    }

protected:
    void SetUp() override {
        MilkDbTest::SetUp();
        activity(1, "Tambo");
        herd("7", "Vacas 1", true, 1);
        s_web->db().execute("delete from cabezas_produccion");
        s_web->db().execute("delete from detalle_cabezas_produccion");
        s_web->db().execute("delete from clientes");
        s_web->addClient(17, "secreto");
        s_web->clearRequests();
        const db::MySqlParams& b = test::mysqlServer();
        m_dir.write("Seteos_Nube.ini", ("Base: " + b.database + "\r\nUsuario: " + b.user + "\r\nPass: " + b.password +
                                        "\r\nServidor: " + s_web->hostPort() +
                                        "\r\nPuerto: 3306\r\nEsperaConexion: 2\r\nEsperaRespuesta: 5\r\n")
                                           .toUtf8());
        G().Id_Cliente_Nube = "17";
        G().Password_Nube = "secreto";
        G().Tipo_Conexion_Nube = "WEB";
        G().Servidor_Nube = s_web->hostPort() + "/datos";
        G().Sinc_Produccion_Auto = true;
    }
    void TearDown() override {
        ui::unloadFrmBack();
        G().Id_Cliente_Nube.clear();
        G().Password_Nube.clear();
        G().Tipo_Conexion_Nube = Globals().Tipo_Conexion_Nube;
        G().Servidor_Nube.clear();
        MilkDbTest::TearDown();
    }
    int cloudCount() { return s_web->db().scalar("select count(*) from cabezas_produccion").toInt(); }
    // Selects the milking row of the list.
    static void selectMilking(FrmCabProd& s, qint64 id) {
        s.Report->expandAll();
        s.Report->clearSelection();
        for (int i = 0; i < s.Report->rowCount(); ++i)
            if (s.Report->row(i).record() && s.Report->row(i).record()->text(0) == QString::number(id))
                s.Report->row(i).setSelected(true);
        s.Habilitar_Botones();
    }

    test::ProgramDir m_dir;
    static test::CloudWebStandIn* s_web;
};

test::CloudWebStandIn* MilkAutoSync::s_web = nullptr;

}  // namespace

// The save pushes the milking at once; deleting it marks it and the
// synchroniser removes it there and here. A milking never pushed is deleted
// at once and nothing is asked of the cloud for it.
TEST_P(MilkAutoSync, SaveAndDeleteRunTheSynchroniser) {
    FrmCabProd s;
    s.cmdagregar_Click();
    int row = -1;
    for (int i = 0; i < s.ReportR->rowCount(); ++i)
        if (s.ReportR->row(i).record() && s.ReportR->row(i).record()->text(0) == "7") row = i;
    ASSERT_TRUE(s.ReportR->applyEdit(row, 3, "300"));
    s.CmbNTurno->setEditText("Mañana");
    s.DTFecha->setValue(QDate::currentDate());
    m_msgs->pushAnswer(ui::Answer::Yes);
    s.cmdgrabar_Click();
    EXPECT_TRUE(messages().contains(exchange::kMilkSyncOk)) << messages().join('|').toStdString();
    ASSERT_EQ(cloudCount(), 1);
    const qint64 id = scalar("select Id from Produccion_Lactea").toLongLong();
    EXPECT_NE(scalar("select Actualizado from Produccion_Lactea").toInt(), 0);
    EXPECT_FALSE(scalar("select Id_Remoto from Produccion_Lactea").isNull());

    selectMilking(s, id);
    m_msgs->pushAnswer(ui::Answer::Yes);
    s.cmdborrar_Click();
    EXPECT_EQ(cloudCount(), 0);
    EXPECT_EQ(count("Produccion_Lactea"), 0);

    const qint64 fresh = stored(QDate::currentDate(), "Tarde", 0, "AGREGAR", QVariant(), {{"7", 1, 2}});
    s.Cargar_Ordene();
    selectMilking(s, fresh);
    s_web->clearRequests();
    m_msgs->pushAnswer(ui::Answer::Yes);
    s.cmdborrar_Click();
    EXPECT_EQ(count("Produccion_Lactea"), 0);
    EXPECT_EQ(count("Detalle_Produccion_Lactea"), 0);
    EXPECT_EQ(cloudCount(), 0);
    for (const QString& st : s_web->statements())
        EXPECT_FALSE(st.contains("id = ''") || st.endsWith("id = ")) << st.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Engines, MilkAutoSync, ::testing::Values(db::Engine::Sqlite), test::engineName);
