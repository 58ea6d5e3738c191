// What a mixer tablet sends back over TCP: the framing of the reply as it
// arrives in chunks (TabletReplyReader, as the download reads the socket),
// then its three lists, and the same bytes read whole (parseTabletLists).
#include <cstddef>
#include <cstdint>

#include "exchange/TabletLink.h"

using namespace pellavo::exchange;
using State = TabletReplyReader::State;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray reply(reinterpret_cast<const char*>(data), qsizetype(size));

    // Whole, as one chunk.
    TabletReplyReader whole;
    const State wholeState = whole.add(reply);
    (void)whole.rawText();

    // In chunks whose sizes come from the bytes themselves: the framing must
    // not depend on where the chunks fall.
    TabletReplyReader chunked;
    qsizetype at = 0;
    quint32 h = 2166136261u;
    while (at < reply.size() && chunked.state() == State::Receiving) {
        h = (h ^ uchar(reply[at])) * 16777619u;
        const qsizetype n = 1 + qsizetype(h % 17);
        chunked.add(reply.mid(at, n));
        at += n;
    }
    if (reply.isEmpty()) chunked.add(reply);
    (void)chunked.rawText();
    if (chunked.state() != wholeState) __builtin_trap();
    if (wholeState == State::Malformed && whole.error().isEmpty()) __builtin_trap();

    if (wholeState == State::Complete || wholeState == State::Malformed) {
        const TabletLists lists = whole.lists();
        for (const auto* list : {&lists.trips, &lists.loads, &lists.unloads})
            for (const pellavo::JsonValue& o : *list) {
                if (!o.isObject()) __builtin_trap();
                for (const pellavo::JsonValue::Member& m : o.members()) (void)m.second.toVariant();
            }
        const TabletLists chunkedLists = chunked.lists();
        if (chunkedLists.trips.size() != lists.trips.size() || chunkedLists.loads.size() != lists.loads.size() ||
            chunkedLists.unloads.size() != lists.unloads.size() || chunkedLists.error != lists.error)
            __builtin_trap();
    }
    (void)parseTabletLists(reply);
    return 0;
}
