// Reading a 2 MB tablet reply (450 trips, 3,600 loads, 1,800 unloads) the
// way the tablet link does (framing over 8 KB chunks, Windows-1252 decoding,
// the three lists parsed into objects) against a plain JSON parse of the
// same lists (QJsonDocument over the UTF-8 text), both in the same run: the
// counters give the median of each and their ratio. Target: under 1 s.
#include <benchmark/benchmark.h>

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QStringList>
#include <algorithm>
#include <chrono>
#include <vector>

#include "BenchSupport.h"
#include "core/settings/TextFile.h"
#include "exchange/TabletLink.h"

using namespace pellavo;

namespace {

QString object(const QStringList& members) { return u'{' + members.join(u',') + u'}'; }

// The three lists as the tablet sends them, padded to 2 MB.
struct Reply {
    QString trips, loads, unloads;
    QByteArray bytes;  // Windows-1252, then 'fin'
};

const Reply& reply() {
    static const Reply r = [] {
        QStringList trips, loads, unloads;
        for (int i = 0; i < 450; ++i) {
            const int id = 10000 + i;
            trips << object({QStringLiteral("\"id_viaje\":%1").arg(id), "\"fecha\":\"05/03/2024\"",
                             "\"des_receta\":\"Vacas en ordeñe\"", "\"cab_tot\":120", "\"kg_tot_sug\":1500",
                             "\"kg_tot_real\":1480.5", "\"id_receta\":3", "\"turno\":\"2\"", "\"id_prg\":9",
                             "\"id_pres\":44"});
            for (int k = 0; k < 8; ++k)
                loads << object({QStringLiteral("\"id_viaje\":%1").arg(id), "\"hora\":\"06:15:30\"",
                                 "\"des_alim\":\"Maíz partido\"", "\"operario\":7", "\"kg_sug\":500",
                                 "\"kg_real\":498.5", "\"id_tablet\":\"T1\"", "\"nom_tablet\":\"Tablet 1\"",
                                 "\"id_alim\":20", "\"suceso\":\"M\""});
            for (int k = 0; k < 4; ++k)
                unloads << object({QStringLiteral("\"id_viaje\":%1").arg(id), "\"hora\":\"07:00:00\"",
                                   "\"nom_rodeo\":\"Rodeo 7\"", "\"operario\":7", "\"kg_sug\":1000", "\"kg_real\":990",
                                   "\"categoria\":1", "\"actividad\":2", "\"corral\":3", "\"cabezas\":60",
                                   "\"id_tablet\":\"T1\"", "\"nom_tablet\":\"Tablet 1\"", "\"id_rodeo\":\"007\"",
                                   "\"gps\":\"-33.123456,-60.654321@PAD@\"", "\"suceso\":\"\""});
        }
        Reply out;
        out.trips = u'[' + trips.join(u',') + u']';
        out.loads = u'[' + loads.join(u',') + u']';
        QString u = u'[' + unloads.join(u',') + u']';
        const qsizetype size = out.trips.size() + out.loads.size() + u.size() - 5 * 1800 + 4;
        const qsizetype pad = std::max<qsizetype>(0, (2 * 1024 * 1024 - size) / 1800 + 1);
        u.replace(QStringLiteral("@PAD@"), QString(pad, u' '));
        out.unloads = u;
        out.bytes = toWindows1252(out.trips + "\r\n" + out.loads + "\r\n" + out.unloads) + "'fin'";
        return out;
    }();
    return r;
}

[[gnu::noinline]] qsizetype linkParse(const QByteArray& bytes) {
    exchange::TabletReplyReader reader;
    for (qsizetype at = 0; at < bytes.size(); at += 8192) reader.add(bytes.mid(at, 8192));
    const exchange::TabletLists l = reader.lists();
    return l.ok() ? l.trips.size() + l.loads.size() + l.unloads.size() : -1;
}

[[gnu::noinline]] qsizetype bareParse(const QByteArray& utf8) {
    const QJsonDocument doc = QJsonDocument::fromJson(utf8);
    qsizetype n = 0;
    for (const QJsonValue& list : doc.array()) n += list.toArray().size();
    return n;
}
void BM_TabletReplyAgainstPlainJson(benchmark::State& state) {
    const Reply& r = reply();
    const QByteArray utf8 = (u'[' + r.trips + u',' + r.loads + u',' + r.unloads + u']').toUtf8();
    using Clock = std::chrono::steady_clock;
    auto ms = [](Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); };
    std::vector<double> bare, link;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        const qsizetype a = linkParse(r.bytes);
        const auto t1 = Clock::now();
        const qsizetype b = bareParse(utf8);
        const auto t2 = Clock::now();
        if (a != 5850 || b != 5850) state.SkipWithError("wrong object count");
        link.push_back(ms(t1 - t0));
        bare.push_back(ms(t2 - t1));
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    }
    const double l = bench::median(link), b = bench::median(bare);
    state.counters["bytes"] = double(r.bytes.size());
    state.counters["link_ms"] = l;
    state.counters["plain_json_ms"] = b;
    state.counters["ratio"] = b > 0 ? l / b : 0;
}

}  // namespace

BENCHMARK(BM_TabletReplyAgainstPlainJson)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(15);
