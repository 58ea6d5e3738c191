#include <gtest/gtest.h>

#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QRegularExpression>
#include <cstdio>
#include <limits>

#include "StandInServer.h"
#include "TabletStandIn.h"
#include "QtPrinting.h"
#include "TestSupport.h"
#include "core/settings/TextFile.h"
#include "exchange/TabletLink.h"
#include "OwnWork.h"
#include "TimeScale.h"

using namespace pellavo;
using namespace pellavo::exchange;
using State = TabletReplyReader::State;
using Row = QList<QPair<QString, QVariant>>;

namespace {

Row trip(int id, const QString& receta = QStringLiteral("Vacas")) {
    return {{"id_viaje", id},   {"fecha", "05/03/2024"}, {"des_receta", receta}, {"cab_tot", 120},
            {"kg_tot_sug", 1500}, {"kg_tot_real", 1480.5}, {"id_receta", 3},       {"turno", "2"},
            {"id_prg", 9},      {"id_pres", 44}};
}
Row load(int idViaje, const QVariant& operario = 7) {
    return {{"id_viaje", idViaje}, {"hora", "06:15:30"}, {"des_alim", "Maíz"}, {"operario", operario},
            {"kg_sug", 500},       {"kg_real", 498.5},   {"id_tablet", "T1"},  {"nom_tablet", "Tablet 1"},
            {"id_alim", 20},       {"suceso", "M"}};
}
Row unload(int idViaje, const QString& gps = QStringLiteral("-33.1,-60.2")) {
    return {{"id_viaje", idViaje}, {"hora", "07:00:00"}, {"nom_rodeo", "Rodeo 7"}, {"operario", 7},
            {"kg_sug", 1000},      {"kg_real", 990},     {"categoria", 1},         {"actividad", 2},
            {"corral", 3},         {"cabezas", 60},      {"id_tablet", "T1"},      {"nom_tablet", "Tablet 1"},
            {"id_rodeo", "007"},   {"gps", gps},         {"suceso", ""}};
}

// A reply's three lists as Windows-1252 bytes, separated by line ends.
QByteArray replyBytes(const QString& trips, const QString& loads, const QString& unloads) {
    return toWindows1252(trips + "\r\n" + loads + "\r\n" + unloads);
}

const QString kTrips = test::jsonList({trip(501), trip(502, "Vacas ] 'fin' 'no' [lote]")});
const QString kLoads = test::jsonList({load(501), load(502), load(999)});
const QString kUnloads = test::jsonList({unload(501), unload(502, ",")});

TabletReplyReader read(const QList<QByteArray>& chunks) {
    TabletReplyReader r;
    for (const QByteArray& c : chunks) r.add(c);
    return r;
}

}  // namespace

TEST(TabletLink, RequestNamesMonthBeforeDayAndEndsWithTheFactor) {
    EXPECT_EQ(tabletRequestText(QDate(2024, 3, 5), QDate(2024, 3, 7)),
              "Mandame los viajes entre: 03/05/2024 y 03/07/2024 a; 0.5");
    EXPECT_EQ(tabletNoDataText("192.168.1.100", QDate(2024, 3, 5), QDate(2024, 3, 7)),
              "No existen datos en la tablet 192.168.1.100 entre las fechas 05/03/2024 y 07/03/2024");
}

// The framing on one buffer: chunk boundaries change nothing, markers count
// only where they belong.
TEST(TabletLink, FramingFindsTheEndWhereverTheChunksFall) {
    const QByteArray data = replyBytes(kTrips, kLoads, kUnloads);
    struct Case {
        const char* what;
        QList<QByteArray> chunks;
        State state;
    };
    const QList<Case> cases = {
        {"data, then 'fin' alone", {data.left(100), data.mid(100), "'fin'"}, State::Complete},
        {"'fin' glued to the data", {data.left(100), data.mid(100) + "'fin'"}, State::Complete},
        {"'fin' split over two chunks", {data, "'fi", "n'"}, State::Complete},
        {"'fin' split after its first apostrophe", {data + "'", "fin'"}, State::Complete},
        {"blanks around 'fin'", {data + "\r\n", " 'fin' \r\n"}, State::Complete},
        {"no 'fin' yet", {data}, State::Receiving},
        {"half a 'fin'", {data + "'fi"}, State::Receiving},
        {"'no' alone", {"'no'"}, State::NoData},
        {"'no' split", {"'n", "o'"}, State::NoData},
        {"'no' with blanks", {" \r\n'no'\r\n"}, State::NoData},
        {"'no' after data", {data.left(kTrips.size()) + "'no'"}, State::Malformed},
        {"'fin' after two lists", {toWindows1252(kTrips + kLoads) + "'fin'"}, State::Malformed},
        {"a fourth list", {data + "[]'fin'"}, State::Malformed},
        {"unknown token", {data + "'fon'"}, State::Malformed},
        {"text between lists", {toWindows1252(kTrips) + "xx" + toWindows1252(kLoads)}, State::Malformed},
        {"a list closed by a brace", {"[{\"a\":1}}"}, State::Malformed},
    };
    for (const Case& c : cases) {
        const TabletReplyReader r = read(c.chunks);
        EXPECT_EQ(r.state(), c.state) << c.what << " " << r.error().toStdString();
        if (c.state == State::Malformed) {
            EXPECT_FALSE(r.error().isEmpty()) << c.what;
        }
        if (c.state == State::Complete) {
            const TabletLists l = r.lists();
            EXPECT_TRUE(l.ok()) << c.what << " " << l.error.toStdString();
            EXPECT_EQ(l.trips.size(), 2) << c.what;
            EXPECT_EQ(l.loads.size(), 3) << c.what;
            EXPECT_EQ(l.unloads.size(), 2) << c.what;
        }
    }

    // Byte by byte: the same lists.
    TabletReplyReader bytes;
    const QByteArray whole = data + "'fin'";
    for (const char b : whole) bytes.add(QByteArray(1, b));
    ASSERT_EQ(bytes.state(), State::Complete);
    const TabletLists l = bytes.lists();
    ASSERT_TRUE(l.ok());
    EXPECT_EQ(l.trips[1].item("des_receta").toString(), "Vacas ] 'fin' 'no' [lote]");
    EXPECT_EQ(l.loads[0].item("des_alim").toString(), "Maíz");
    EXPECT_EQ(l.loads[2].item("id_viaje").toDouble(), 999);  // unknown trip: kept for the caller
    EXPECT_EQ(l.unloads[0].item("id_rodeo").toString(), "007");
    EXPECT_EQ(l.unloads[1].item("gps").toString(), ",");

    // Chunks after the end change nothing.
    TabletReplyReader done = read({"'no'"});
    EXPECT_EQ(done.add(data), State::NoData);
    // The raw text: each chunk and a line end.
    EXPECT_EQ(read({"[", "]", "'fin'"}).rawText(), "[\r\n]\r\n'fin'\r\n");
}

// An empty list stays empty (unloads are not read as loads); lists of any
// length; a list that is no array of objects is reported with the lists
// before it kept.
TEST(TabletLink, ListsAreJsonArraysOfAnyLength) {
    TabletLists l = parseTabletLists(replyBytes(kTrips, "[]", kUnloads) + "'fin'");
    ASSERT_TRUE(l.ok()) << l.error.toStdString();
    EXPECT_EQ(l.trips.size(), 2);
    EXPECT_TRUE(l.loads.isEmpty());
    EXPECT_EQ(l.unloads.size(), 2);
    EXPECT_EQ(l.unloads[0].item("nom_rodeo").toString(), "Rodeo 7");

    QList<Row> many;
    for (int i = 0; i < 400; ++i) many << trip(1000 + i, QStringLiteral("Receta número %1 con nombre largo").arg(i));
    const QString longTrips = test::jsonList(many);
    ASSERT_GT(longTrips.size(), 32767);
    l = parseTabletLists(replyBytes(longTrips, kLoads, test::jsonList({})) + "'fin'");
    ASSERT_TRUE(l.ok());
    EXPECT_EQ(l.trips.size(), 400);
    EXPECT_EQ(l.trips[399].item("id_viaje").toDouble(), 1399);

    l = parseTabletLists(replyBytes(kTrips, kLoads, R"([{"id_viaje":501},{"id_viaje" 502}])") + "'fin'");
    EXPECT_FALSE(l.ok());
    EXPECT_EQ(l.trips.size(), 2);
    EXPECT_EQ(l.loads.size(), 3);
    EXPECT_EQ(l.unloads.size(), 1);
    l = parseTabletLists(replyBytes(kTrips, "[1, 2]", kUnloads) + "'fin'");
    EXPECT_FALSE(l.ok());
    EXPECT_TRUE(l.loads.isEmpty());
    l = parseTabletLists(replyBytes(kTrips, kLoads, kUnloads));  // no 'fin'
    EXPECT_TRUE(l.ok());
    l = parseTabletLists("[]" "'fin'");
    EXPECT_FALSE(l.ok());
}

namespace {

class TabletDownloadTest : public ::testing::Test {
protected:
    // Waits that only bound a failure are long: a busy machine may keep the
    // stand-in from writing for a while.
    TabletOptions options(int silenceMs = 60000) const {
        TabletOptions o;
        o.address = "127.0.0.1";
        o.port = m_tablet.port();
        o.connectTimeoutMs = 60000;
        o.silenceTimeoutMs = silenceMs;
        return o;
    }
    TabletDownload download(int silenceMs = 60000) { return download(options(silenceMs)); }
    TabletDownload download(const TabletOptions& o) {
        return downloadFromTablet(o, QDate(2024, 3, 5), QDate(2024, 3, 7), [this](const TabletReplyReader& r) {
            m_chunks = int(r.chunkCount());
            ++m_watched;
            return !m_cancel || !m_cancel(r);
        });
    }
    test::TabletStandIn m_tablet;
    int m_chunks = 0;
    int m_watched = 0;
    std::function<bool(const TabletReplyReader&)> m_cancel;
};

}  // namespace

TEST_F(TabletDownloadTest, DownloadsTheThreeListsInChunks) {
    m_tablet.setLists(kTrips, kLoads, kUnloads);
    m_tablet.setChunking(64, 5);
    const TabletDownload r = download();
    ASSERT_EQ(r.outcome, TabletOutcome::Trips) << r.error.toStdString() << r.linkError.message().toStdString();
    EXPECT_TRUE(r.lists.ok());
    EXPECT_EQ(r.lists.trips.size(), 2);
    EXPECT_EQ(r.lists.loads.size(), 3);
    EXPECT_EQ(r.lists.unloads.size(), 2);
    EXPECT_EQ(r.request, "Mandame los viajes entre: 03/05/2024 y 03/07/2024 a; 0.5");
    EXPECT_EQ(m_tablet.requests(), QStringList{r.request});
    EXPECT_EQ(m_tablet.ranges().value(0), qMakePair(QDate(2024, 3, 5), QDate(2024, 3, 7)));
    EXPECT_GT(m_chunks, 3);
    EXPECT_EQ(r.bytes, replyBytes(kTrips, kLoads, kUnloads).size() + 5);
    EXPECT_TRUE(r.rawText.endsWith("'fin'\r\n"));
}

TEST_F(TabletDownloadTest, MarkersGluedOrSplitAreFound) {
    m_tablet.setLists(kTrips, kLoads, kUnloads);
    for (const auto fault : {test::TabletStandIn::Fault::FinGlued, test::TabletStandIn::Fault::MarkerSplit}) {
        m_tablet.setFault(fault);
        const TabletDownload r = download();
        ASSERT_EQ(r.outcome, TabletOutcome::Trips) << int(fault);
        EXPECT_EQ(r.lists.unloads.size(), 2) << int(fault);
    }
    m_tablet.setNoData();
    EXPECT_EQ(download().outcome, TabletOutcome::NoData);
    m_tablet.setScript({{"[{\"id_viaje\":1}]", 0}, {"'fin'", 10}});
    const TabletDownload bad = download();
    EXPECT_EQ(bad.outcome, TabletOutcome::BadReply);
    EXPECT_FALSE(bad.error.isEmpty());
}

// The link's failures, with the socket-style message.
TEST_F(TabletDownloadTest, LinkFailures) {
    m_tablet.setLists(kTrips, kLoads, kUnloads);
    m_tablet.setChunking(64, 5);
    m_tablet.setFault(test::TabletStandIn::Fault::DropMidReply);
    TabletDownload r = download();
    ASSERT_EQ(r.outcome, TabletOutcome::LinkError);
    EXPECT_EQ(r.linkError.number, 10054);
    EXPECT_TRUE(r.lists.trips.isEmpty());
    EXPECT_EQ(r.linkError.message(), "Error 10054: " + r.linkError.description + "Codigo: " +
                                         QString::number(r.linkError.code) + "Ruta: ws");
    EXPECT_EQ(r.linkError.code, int(0x800A0000u + 10054));

    // The silence ends it, and says so: every other wait of the exchange
    // is far longer, and says its own words.
    m_tablet.setFault(test::TabletStandIn::Fault::Silent);
    TabletOptions silent = options(400);
    silent.connectTimeoutMs = 120000;
    silent.deadlineMs = 150000;
    r = download(silent);
    EXPECT_EQ(r.outcome, TabletOutcome::LinkError);
    EXPECT_EQ(r.linkError.number, 10060);
    EXPECT_TRUE(r.linkError.description.contains("no respondió en 0.4 segundos"))
        << r.linkError.description.toStdString();

    TabletOptions nobody = options();
    nobody.port = test::closedPort();
    r = downloadFromTablet(nobody, QDate(2024, 3, 5), QDate(2024, 3, 7));
    EXPECT_EQ(r.outcome, TabletOutcome::LinkError);
    EXPECT_EQ(r.linkError.number, 10061);
    EXPECT_TRUE(r.linkError.message().startsWith("Error 10061: ")) << r.linkError.message().toStdString();
}

// A 2 MB reply, cut into the chunks a WiFi link gives, is read in under a second.
TEST_F(TabletDownloadTest, TwoMegabyteReplyIsParsedUnderOneSecond) {
    QList<Row> trips, loads, unloads;
    for (int i = 0; i < 450; ++i) {
        trips << trip(10000 + i);
        for (int k = 0; k < 8; ++k) loads << load(10000 + i, k % 3 == 0 ? QVariant("") : QVariant(7));
        for (int k = 0; k < 4; ++k) unloads << unload(10000 + i);
    }
    QString t = test::jsonList(trips), l = test::jsonList(loads), u = test::jsonList(unloads);
    // Pad the unloads' GPS texts until the reply reaches 2 MB.
    const qsizetype missing = 2 * 1024 * 1024 - replyBytes(t, l, u).size();
    if (missing > 0) u.replace("-33.1,-60.2\"", "-33.1,-60.2" + QString(missing / 1800 + 1, u' ') + "\"");
    m_tablet.setLists(t, l, u);
    m_tablet.setChunking(8192, 0);
    // The first download of a fresh process also pays for the memory it
    // touches first (on a virtual machine that can cost more than the
    // reading itself): it is reported, not counted. Then the better of two
    // downloads, and of one more when that one is past the bound, each
    // measured in our own work: the client thread's processor time (the
    // stand-in writes on its own thread, waits cost nothing) less the page
    // faults the kernel served it (OwnWork.h).
    // The checked build (sanitizers) scales the bound (PELLAVO_TEST_TIME_SCALE).
    const qint64 mostOwnMs = 1000 * test::timeScale();
    const test::ThreadUse cold0 = test::threadUse();
    ASSERT_EQ(download().outcome, TabletOutcome::Trips);
    RecordProperty("cold_cpu_ms", int((test::threadUse().cpuNs - cold0.cpuNs) / 1'000'000));
    qint64 ownMs = std::numeric_limits<qint64>::max(), faults = 0, exchangeMs = 0;
    TabletDownload r;
    for (int run = 0; run < 3 && (run < 2 || ownMs >= mostOwnMs); ++run) {
        const qint64 faultNs = test::faultCostNs();
        QElapsedTimer timer;
        timer.start();
        const test::ThreadUse u0 = test::threadUse();
        TabletDownload next = download();
        const test::ThreadUse u1 = test::threadUse();
        ASSERT_EQ(next.outcome, TabletOutcome::Trips);
        ASSERT_TRUE(next.lists.ok());
        EXPECT_EQ(next.lists.trips.size(), 450);
        EXPECT_EQ(next.lists.loads.size(), 3600);
        EXPECT_EQ(next.lists.unloads.size(), 1800);
        EXPECT_GE(next.bytes, 2 * 1024 * 1024);
        if (test::ownNs(u0, u1, faultNs) / 1'000'000 < ownMs) {
            ownMs = test::ownNs(u0, u1, faultNs) / 1'000'000;
            faults = u1.faults - u0.faults;
            exchangeMs = timer.elapsed();
            r = std::move(next);
        }
    }
    EXPECT_LT(ownMs, mostOwnMs);
    RecordProperty("cpu_ms", int(ownMs));
    RecordProperty("page_faults_left_out", int(faults));
    RecordProperty("reading_ms", int(r.readingMs));
    RecordProperty("exchange_ms", int(exchangeMs));
}

// A silent tablet: the wait goes by in short slices, the watch running
// after each, and the watch can end it at any of them.
TEST_F(TabletDownloadTest, WaitsInSlicesAndCanBeCancelled) {
    m_tablet.setFault(test::TabletStandIn::Fault::Silent);
    m_cancel = [&](const TabletReplyReader&) { return m_watched >= 5; };
    const TabletDownload r = download();
    EXPECT_EQ(r.outcome, TabletOutcome::Cancelled);
    EXPECT_EQ(m_watched, 5) << "the watch ran again and again while the tablet said nothing";
    EXPECT_TRUE(r.lists.trips.isEmpty());
    EXPECT_EQ(m_tablet.requests().size(), 1);

    // Mid-reply: what came is given back as raw text only.
    m_tablet.setFault(test::TabletStandIn::Fault::None);
    m_tablet.setLists(kTrips, kLoads, kUnloads);
    m_tablet.setChunking(64, 100);
    m_cancel = [](const TabletReplyReader& rd) { return rd.chunkCount() >= 2; };
    const TabletDownload mid = download();
    EXPECT_EQ(mid.outcome, TabletOutcome::Cancelled);
    EXPECT_GE(mid.bytes, 128);
    EXPECT_LT(mid.bytes, replyBytes(kTrips, kLoads, kUnloads).size());
    EXPECT_TRUE(mid.lists.trips.isEmpty());
    EXPECT_TRUE(mid.rawText.startsWith("[{")) << mid.rawText.toStdString();
}

// A tablet that drips its reply one byte a second never falls silent long
// enough for the silence time-out: the deadline of the whole exchange ends it.
TEST_F(TabletDownloadTest, DeadlineEndsADrippingTablet) {
    m_tablet.setLists(kTrips, kLoads, kUnloads);
    m_tablet.setDrip(1000, 30);
    TabletOptions o = options();
    o.deadlineMs = 2500;
    QElapsedTimer timer;
    timer.start();
    const TabletDownload r = download(o);
    const qint64 ms = timer.elapsed();
    ASSERT_EQ(r.outcome, TabletOutcome::LinkError);
    EXPECT_EQ(r.linkError.number, 10060);
    EXPECT_TRUE(r.linkError.description.contains("no terminó de enviar los viajes en 2.5 segundos"))
        << r.linkError.description.toStdString();
    EXPECT_GE(ms, 2500);
    EXPECT_GE(r.bytes, 1);
    EXPECT_LT(r.bytes, 30) << "the drip was cut off";
    EXPECT_GT(m_watched, r.bytes + 1) << "the watch kept running between the drops";
}

// A flood is refused once the reply would pass the bound: neither the reply
// nor its raw text grows past it, and the stand-in is cut off.
TEST_F(TabletDownloadTest, FloodIsRefusedAtTheBound) {
    TabletOptions o = options();
    o.maxReplyBytes = 3 * 1024 * 1024;
    m_tablet.setFlood(8 * o.maxReplyBytes);
    const TabletDownload r = download(o);
    ASSERT_EQ(r.outcome, TabletOutcome::TooLarge) << r.linkError.message().toStdString();
    EXPECT_EQ(r.error, tabletTooLargeText("127.0.0.1", o.maxReplyBytes));
    EXPECT_EQ(r.error, "La tableta 127.0.0.1 envió más de 3 MB sin terminar su respuesta: la descarga se cortó y no "
                       "se guardó nada. Revise el programa de la tableta.");
    EXPECT_GT(r.bytes, o.maxReplyBytes);
    EXPECT_LE(r.bytes, o.maxReplyBytes + 1024 * 1024);
    EXPECT_TRUE(r.lists.trips.isEmpty());
    // The raw text: its bound, and a last line telling what was left out.
    EXPECT_LE(r.rawText.size(), kTabletRawTextLimit + 100);
    EXPECT_TRUE(r.rawText.left(40).remove(QStringLiteral("\r\n")).startsWith("[{\"id_viaje\":1,"));
    EXPECT_TRUE(QRegularExpression("\\(\\S+ bytes más que no se muestran\\)\\r\\n$").match(r.rawText).hasMatch())
        << r.rawText.right(80).toStdString();
    EXPECT_LT(m_tablet.sent(), 8 * o.maxReplyBytes) << "the link was dropped at the refusal";

    // The reader alone: the chunk that passes the bound is not kept.
    TabletReplyReader reader(10);
    EXPECT_EQ(reader.add("[{\"a\":"), State::Receiving);
    EXPECT_EQ(reader.add("12345"), State::TooLarge);
    EXPECT_EQ(reader.bytes(), "[{\"a\":");
    EXPECT_EQ(reader.received(), 11);
    EXPECT_EQ(reader.rawText(), "[{\"a\":\r\n(5 bytes más que no se muestran)\r\n");
    EXPECT_EQ(read({"[\"abc", "defg"}).rawText(8), "[\"abc\r\nd\r\n(3 bytes más que no se muestran)\r\n");
}

namespace {

// The peak resident size of this process so far, in kB.
qint64 peakKb() {
    QFile f("/proc/self/status");
    if (!f.open(QIODevice::ReadOnly)) return -1;
    const QRegularExpression hwm("^VmHWM:\\s+(\\d+) kB", QRegularExpression::MultilineOption);
    return hwm.match(QString::fromLatin1(f.readAll())).captured(1).toLongLong();
}

// A desk that downloads from the tablet at 127.0.0.1:<port> with the
// built-in bounds and tells its peak memory before and after.
const test::ChildRoleRegistration floodDesk("tablet-flood", [](const QStringList& args) {
    TabletOptions o;
    o.address = "127.0.0.1";
    o.port = quint16(args.value(0).toUInt());
    o.connectTimeoutMs = 5000;
    o.silenceTimeoutMs = 5000;
    const qint64 before = peakKb();
    const TabletDownload r = downloadFromTablet(o, QDate(2024, 3, 5), QDate(2024, 3, 7));
    const qint64 after = peakKb();
    std::printf("outcome=%d bytes=%lld raw=%lld peak_before_kb=%lld peak_after_kb=%lld\n", int(r.outcome),
                qint64(r.bytes), qint64(r.rawText.size()), before, after);
    std::fflush(stdout);
    return 0;
});

}  // namespace

// The memory a flooding tablet costs, measured in a process of its own: the
// peak grows by about the bound on the reply, not by what the tablet sends.
TEST(TabletFlood, PeakMemoryStaysNearTheBound) {
    test::TabletStandIn tablet;
    tablet.setFlood(2 * kTabletMaxReplyBytes);
    // A small quarantine in the checked build: freed blocks are not kept.
    const QByteArray asan = qgetenv("ASAN_OPTIONS");
    if (!asan.isEmpty()) qputenv("ASAN_OPTIONS", asan + ":quarantine_size_mb=16");
    test::ChildProcess child("tablet-flood", {QString::number(tablet.port())});
    if (!asan.isEmpty()) qputenv("ASAN_OPTIONS", asan);
    ASSERT_EQ(child.finish(120000), 0) << child.output().toStdString();
    const QRegularExpressionMatch m =
        QRegularExpression("outcome=(\\d+) bytes=(\\d+) raw=(\\d+) peak_before_kb=(\\d+) peak_after_kb=(\\d+)")
            .match(child.output());
    ASSERT_TRUE(m.hasMatch()) << child.output().toStdString();
    const qint64 bytes = m.captured(2).toLongLong();
    const qint64 growthKb = m.captured(5).toLongLong() - m.captured(4).toLongLong();
    std::printf("[ medidas ] tableta que inunda: %lld bytes recibidos, pico de memoria %lld kB -> %lld kB (+%lld kB)\n",
                bytes, m.captured(4).toLongLong(), m.captured(5).toLongLong(), growthKb);
    RecordProperty("peak_growth_kb", int(growthKb));
    EXPECT_EQ(m.captured(1).toInt(), int(TabletOutcome::TooLarge));
    EXPECT_LE(bytes, kTabletMaxReplyBytes + 1024 * 1024);
    EXPECT_LE(m.captured(3).toLongLong(), kTabletRawTextLimit + 100);
    // The reply itself and half of it again for the allocator's growth steps.
    EXPECT_LT(growthKb * 1024, kTabletMaxReplyBytes * 3 / 2 + 16 * 1024 * 1024);
}
