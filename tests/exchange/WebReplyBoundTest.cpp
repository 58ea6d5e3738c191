#include <gtest/gtest.h>

#include <QtCore/QElapsedTimer>

#include "QtPrinting.h"
#include "StandInServer.h"
#include "core/vb/VbError.h"
#include "exchange/WebRequest.h"

using namespace pellavo;
using namespace pellavo::exchange;
using Flood = test::HttpFloodStandIn;

namespace {

constexpr qint64 kMiB = 1024 * 1024;

struct Outcome {
    int number = 0;
    QString description;
    qint64 ms = 0;
};

Outcome sendTo(WebRequest& request, const Flood& peer) {
    Outcome out;
    QElapsedTimer timer;
    timer.start();
    request.open(QStringLiteral("http://") + peer.hostPort() + QStringLiteral("/datos"));
    try {
        request.send(QStringLiteral("select * from lectura_viajes_feed"));
    } catch (const VbError& e) {
        out.number = e.number();
        out.description = e.description();
    }
    out.ms = timer.elapsed();
    return out;
}

}  // namespace

// A reply with no end, with or without a Content-Length that says so, is
// cut at the bound and refused with its message: the transfer stops there
// (the peer could pour 256 MB) and the memory of the process grows by no
// more than the bound and the transport's buffers. A reply of exactly the
// bound is still read whole.
TEST(WebReplyBound, AnEndlessReplyIsCutAtTheBound) {
    WebRequestOptions options;
    options.maxReplyBytes = 8 * kMiB;
    options.replyTimeoutSeconds = 30;
    for (Flood::Mode mode : {Flood::Mode::Flood, Flood::Mode::HugeLength}) {
        const bool announced = mode == Flood::Mode::HugeLength;
        SCOPED_TRACE(announced ? "huge Content-Length" : "endless body");
        Flood peer(mode);
        WebRequest request(options);
        const Outcome o = sendTo(request, peer);
        EXPECT_EQ(o.number, kReplyTooLarge);
        EXPECT_FALSE(isNetworkError(o.number));
        EXPECT_EQ(o.description,
                  QStringLiteral("La respuesta de http://%1/datos supera el tamaño admitido de 8 MB y no se leyó")
                      .arg(peer.hostPort()));
        EXPECT_EQ(request.status(), 0);
        EXPECT_TRUE(request.responseText().isEmpty());
        // What the peer got rid of: the bound (none when announced) plus
        // what the sockets of both ends hold.
        EXPECT_LT(peer.bytesSent(), (announced ? 0 : 8 * kMiB) + 24 * kMiB);
        EXPECT_LT(peer.residentPeak() - peer.residentAtStart(), 8 * kMiB + 40 * kMiB);
    }

    Flood exact(Flood::Mode::Flood, 8 * kMiB);
    WebRequest request(options);
    const Outcome o = sendTo(request, exact);
    EXPECT_EQ(o.number, 0) << o.description.toStdString();
    EXPECT_EQ(request.status(), 200);
    EXPECT_EQ(request.responseText().size(), 8 * kMiB);
}

// Without options the bound is 64 MB: a peer that pours 96 MB is refused.
TEST(WebReplyBound, TheBoundIsSixtyFourMegabytes) {
    EXPECT_EQ(WebRequestOptions().maxReplyBytes, 64 * kMiB);
    Flood peer(Flood::Mode::Flood, 96 * kMiB);
    WebRequest request;
    const Outcome o = sendTo(request, peer);
    EXPECT_EQ(o.number, kReplyTooLarge);
    EXPECT_TRUE(o.description.contains(QStringLiteral("supera el tamaño admitido de 64 MB")))
        << o.description.toStdString();
    EXPECT_LT(peer.bytesSent(), 88 * kMiB);
}

// A peer that drips one byte at a time never reaches the bound: the reply's
// time-out ends it (the drip would last hours).
TEST(WebReplyBound, ADrippingReplyEndsAtTheTimeOut) {
    WebRequestOptions options;
    options.replyTimeoutSeconds = 1;
    Flood peer(Flood::Mode::Drip, 0, 50);
    WebRequest request(options);
    const Outcome o = sendTo(request, peer);
    EXPECT_EQ(o.number, kNetTimeout) << o.description.toStdString();
    EXPECT_GE(o.ms, 900);
    EXPECT_GT(peer.bytesSent(), 0);
}
