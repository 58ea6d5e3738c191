// The cutting of a cloud web reply into records (readCloudReply, what every
// web exchange and the account check read), then the values of each record
// read the way the exchanges read them before anything is stored.
#include <cstddef>
#include <cstdint>

#include "core/settings/TextFile.h"
#include "exchange/BunkDownload.h"
#include "exchange/CloudChannel.h"
#include "exchange/CloudSql.h"

using namespace pellavo;
using namespace pellavo::exchange;

namespace {

void readReply(int status, const QString& text) {
    const CloudReply reply = readCloudReply(status, text);
    (void)reply.hasRows();
    LectorLecturas lector;
    for (const JsonValue& r : reply.records) {
        if (!r.isObject()) __builtin_trap();  // the cutting keeps objects only
        // The account check.
        const JsonValue& id = r.item(QStringLiteral("id"));
        if (id.isText()) (void)parseClientId(id.toString());
        (void)id.toDouble();
        // Bunk readings.
        lector.agregar(r.item(QStringLiteral("id_rodeo")).toVariant(), r.item(QStringLiteral("escenario")).toVariant(),
                       r.item(QStringLiteral("kg_cab")).toVariant(), r.item(QStringLiteral("porc")).toVariant());
        // Rows read by key (trips, milk, reports): every member as a value.
        for (const JsonValue::Member& m : r.members()) {
            (void)m.second.toVariant();
            (void)m.second.toString();
        }
    }
    if (!lector.resultado().omitidos.isEmpty()) (void)avisoLecturasOmitidas(lector.resultado().omitidos);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    // The reply's body in either character set the company may choose.
    readReply(200, QString::fromUtf8(bytes));
    readReply(200, fromWindows1252(bytes));
    return 0;
}
