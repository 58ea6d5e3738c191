// The report guard's reading of typed SQL in the server's dialect: the scan
// of its names, calls and refusals, the comparison of two reads that differ
// only in their literals (a report and its drill-down rows), the reading of
// its FORMAT calls and the depth of its expressions, for MariaDB and MySQL,
// with and without backslash escapes. The input's first byte chooses the server and the escapes; a
// 0xFF byte (never in UTF-8) parts the first statement from a second.
#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "core/db/ReadOnly.h"
#include "core/db/ReportSql.h"
#include "core/db/TextBounds.h"
#include "core/vb/VbError.h"

using namespace pellavo;
namespace reportsql = db::reportsql;

namespace {

// Read once more, a scan reads alike: its refusal, names and calls.
void sameScan(const reportsql::Scan& a, const reportsql::Scan& b) {
    if (a.refusal != b.refusal || a.passwords != b.passwords || a.names.size() != b.names.size() ||
        a.calls.size() != b.calls.size())
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const bool backslash = data[0] & 1;
    const reportsql::Dialect dialect = (data[0] & 2) ? reportsql::Dialect::MySql : reportsql::Dialect::MariaDb;
    const QByteArray rest(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    const qsizetype cut = rest.indexOf('\xFF');
    const QString first = QString::fromUtf8(cut < 0 ? rest : rest.left(cut));
    const QString second = cut < 0 ? first : QString::fromUtf8(rest.mid(cut + 1));
    try {
        const reportsql::Scan a = reportsql::scanMySql(first, backslash, {}, dialect);
        sameScan(a, reportsql::scanMySql(first, backslash, {}, dialect));
        for (const reportsql::TableName& t : a.names) (void)reportsql::statementsShown(t.schema, t.table);
        // A read is alike itself; two reads are alike both ways or neither.
        if (!reportsql::sameButLiterals(a, a)) std::abort();
        const reportsql::Scan b = reportsql::scanMySql(second, backslash, {}, dialect);
        if (reportsql::sameButLiterals(a, b) != reportsql::sameButLiterals(b, a)) std::abort();
        (void)reportsql::formatCalls(a);
        (void)reportsql::formatCalls(b);
        (void)reportsql::exclusiveOrLeft(a);
        (void)reportsql::rowsWithTies(a);
        (void)reportsql::showsTableStatus(a);
        (void)reportsql::isQuery(a);
        // The depth: no more levels than tokens, each costing what the
        // dearest construct costs at most, and a bound for any stack.
        const reportsql::ExpressionDepth d = reportsql::expressionDepth(a);
        if (d.levels < 0 || d.bytes < 0 || d.levels > first.size() || d.bytes > qint64(d.levels) * 4096 ||
            (d.levels > 0) != (d.bytes > 0))
            std::abort();
        for (const qint64 stack : {qint64(-1), qint64(128 * 1024), qint64(1) << 30})
            if (db::serverDepthBound(stack, d.levels, d.bytes, d.base) < 0) std::abort();
        // The dearest text search: its texts within the packet, its cost
        // never negative; a column told shorter never makes it dearer.
        reportsql::TextSizes sizes;
        sizes.packet = 1 << 20;
        const reportsql::TextSearch s = reportsql::textSearch(a, sizes);
        if (s.ns < 0 || s.haystack < 0 || s.haystack > sizes.packet || s.needle < 0 || s.needle > sizes.packet)
            std::abort();
        sizes.column = [](QStringView) -> qint64 { return 10; };
        if (reportsql::textSearch(a, sizes).ns > s.ns) std::abort();
    } catch (const VbError& e) {
        // Only the reading's own bounds may stop it, said in Spanish.
        if (e.number() != err::ReadOnlyRefused) throw;
    }
    return 0;
}
