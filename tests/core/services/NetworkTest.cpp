#include <gtest/gtest.h>

#include <QtCore/QElapsedTimer>
#include <QtNetwork/QTcpServer>

#include "core/services/Network.h"
#include "core/services/Procesos.h"

using namespace pellavo;

TEST(HayConexion, ListeningLocalPortIsReachable) {
    QTcpServer server;
    // Port 0 lets the system pick a free port, so the test cannot clash with a service already
    // running.
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    QString address = "127.0.0.1:" + QString::number(server.serverPort());
    EXPECT_TRUE(Hay_Conexion(address));
    EXPECT_EQ(address, "http://127.0.0.1:" + QString::number(server.serverPort()));

    // Already prefixed, in any case: left as written.
    QString upper = "HTTP://localhost:" + QString::number(server.serverPort());
    const QString before = upper;
    EXPECT_TRUE(Hay_Conexion(upper));
    EXPECT_EQ(upper, before);
}

TEST(HayConexion, ClosedPortIsNotReachable) {
    quint16 port = 0;
    {
        // Leaving this block closes the listener, which gives a port number with nobody listening
        // on it.
        QTcpServer server;
        ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
        port = server.serverPort();
    }
    QString address = "http://127.0.0.1:" + QString::number(port);
    QElapsedTimer timer;
    timer.start();
    EXPECT_FALSE(Hay_Conexion(address));
    EXPECT_LT(timer.elapsed(), 60000) << "the probe's own time-out ends it";
    EXPECT_EQ(address, "http://127.0.0.1:" + QString::number(port));

    QString bad = "";
    EXPECT_FALSE(Hay_Conexion(bad));
    EXPECT_EQ(bad, "http://");
}

TEST(CerrarProceso, DoesNothing) {
    EXPECT_NO_THROW(Cerrar_Proceso("vbalCmdBar"));
}
