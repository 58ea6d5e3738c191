#include <gtest/gtest.h>

#include <QtWidgets/QTabWidget>

#include "CloudScreenFixture.h"
#include "DownloadSupport.h"
#include "QtPrinting.h"
#include "StandInServer.h"
#include "core/ui/controls/DatePicker.h"
#include "core/ui/grid/ReportGrid.h"
#include "exchange/FrmSucesos.h"
#include "exchange/TripDownload.h"
#include "exchange/TripStore.h"
#include "shell/ExchangeScreens.h"

using namespace pellavo;
using namespace pellavo::exchange;
namespace c = pellavo::exchange::tripcell;

namespace {

const QString kEnDescargar = QStringLiteral(") en procedimiento Descargar de Formulario FrmSucesos");

// The download screen on the cloud's web route, over both company engines:
// what the service refuses or floods is no list of trips to store.
class TripDownloadRefusalTest : public test::CloudScreenTest {
protected:
    void SetUp() override {
        CloudScreenTest::SetUp();
        shell::registerExchangeScreens();
        test::fillCloudTrips(web().db());
        web().clearRequests();
        test::addOperators(conn());
        for (const char* t : {"lectura_carga_detalle_conc", "lectura_carga", "lectura_descarga", "lectura_viajes"})
            conn().execute(QStringLiteral("delete from ") + QLatin1String(t));
    }
    // Trip 501 alone: two loads, two unloads.
    static void only501(FrmSucesos& s) {
        s.Tabb->setCurrentIndex(1);
        s.DTdesde->setValue(QDate(2024, 3, 5));
        s.DThasta->setValue(QDate(2024, 3, 5));
    }
    void suce(const std::function<void(FrmSucesos&)>& drive) { openModal<FrmSucesos>(QStringLiteral("suce"), drive); }
    qint64 count(const QString& table) { return conn().scalar("select count(*) from " + table).toLongLong(); }
};

}  // namespace

// A status other than 2xx to the trips, loads or unloads ends the download
// as a failure with the service's words, even as plain text without "{":
// "Grabar" has nothing to store and the trip stays unstored, so the next
// download brings it whole. A 200 without "{" is still an empty list.
TEST_P(TripDownloadRefusalTest, AStatusOtherThan2xxIsNoEmptyList) {
    test::PlanningHookFake hooks;
    struct Case {
        const char* what;
        QString pattern;
        int status;
        QString says;
    };
    const QList<Case> cases{
        {"loads", "lectura_carga_feed where id_viaje = 501", 500,
         "El servidor respondió 500 a la lectura de las cargas del viaje 501: Too many connections"},
        {"unloads", "lectura_descarga_feed where id_viaje = 501", 503,
         "El servidor respondió 503 a la lectura de las descargas del viaje 501: Too many connections"},
        {"trips", "lectura_viajes_feed", 500,
         "El servidor respondió 500 a la lectura de los viajes: Too many connections"},
    };
    suce([&](FrmSucesos& s) {
        only501(s);
        for (const Case& k : cases) {
            SCOPED_TRACE(k.what);
            web().clearFaults();
            web().addFault(k.pattern, test::WebFault::withStatus(k.status, "Too many connections"));
            messages->clear();
            s.nube_Click();
            ASSERT_EQ(messages->calls().size(), 1);
            EXPECT_TRUE(messages->calls()[0].text.contains(k.says)) << messages->calls()[0].text.toStdString();
            EXPECT_TRUE(messages->calls()[0].text.endsWith(kEnDescargar));
            EXPECT_EQ(messages->calls()[0].title, QStringLiteral("Error en Descargar "));
            EXPECT_FALSE(s.descargaCompleta());
            s.cmdgrabar_Click();
            EXPECT_EQ(messages->messageTexts().value(1), FrmSucesos::kDescargaIncompleta);
            EXPECT_EQ(count("lectura_viajes"), 0);
        }
        EXPECT_EQ(hooks.completar, 0);

        // The service answers again: 501 comes whole and unmarked.
        web().clearFaults();
        messages->clear();
        s.nube_Click();
        EXPECT_TRUE(messages->messageTexts().isEmpty()) << messages->messageTexts().join("|").toStdString();
        ASSERT_EQ(s.Report->recordCount(), 1);
        EXPECT_FALSE(marcadoGuardado(s.Report->record(0)));
        EXPECT_EQ(s.Report->record(0)->childCount(), 4);

        // A 200 without "{" to the loads: no load rows, a complete download.
        web().addFault("lectura_carga_feed where id_viaje = 501", test::WebFault::withBody(""));
        s.nube_Click();
        EXPECT_TRUE(messages->messageTexts().isEmpty()) << messages->messageTexts().join("|").toStdString();
        EXPECT_TRUE(s.descargaCompleta());
        ASSERT_EQ(s.Report->recordCount(), 1);
        ASSERT_EQ(s.Report->record(0)->childCount(), 2);
        EXPECT_EQ(s.Report->record(0)->child(0)->text(c::Id), kFilaDescarga);
    });
}

// A data address that pours an endless reply: refused at 64 MB with its
// message, nothing to store.
TEST_P(TripDownloadRefusalTest, AFloodingReplyIsRefusedAtTheBound) {
    test::HttpFloodStandIn flood(test::HttpFloodStandIn::Mode::Flood, qint64(96) * 1024 * 1024);
    G().Servidor_Nube = flood.hostPort();
    // Time enough to pour 64 MB into a slow (checked) build: the bound ends it.
    m_dir.write("Seteos_Nube.ini",
                ("Servidor: " + web().hostPort() + "\r\nEsperaConexion: 2\r\nEsperaRespuesta: 60\r\n").toUtf8());
    suce([&](FrmSucesos& s) {
        only501(s);
        s.nube_Click();
        ASSERT_EQ(messages->calls().size(), 1);
        const QString text = messages->calls()[0].text;
        EXPECT_TRUE(text.contains(QStringLiteral("La respuesta de http://%1 supera el tamaño admitido de 64 MB y no "
                                                 "se leyó")
                                      .arg(flood.hostPort())))
            << text.toStdString();
        EXPECT_TRUE(text.endsWith(kEnDescargar));
        EXPECT_FALSE(s.descargaCompleta());
        EXPECT_EQ(s.Report->recordCount(), 0);
    });
    EXPECT_LT(flood.bytesSent(), qint64(88) * 1024 * 1024);
}

PELLAVO_BOTH_ENGINES(TripDownloadRefusalTest);
