// The JSON reader of the cloud's and the tablets' replies, on any text: one
// value at the head of the text, read the way the exchanges read it.
#include <cstddef>
#include <cstdint>

#include "core/services/Json.h"

using pellavo::JsonValue;

namespace {

// Every accessor the exchanges use on a reply's values, down the tree.
void walk(const JsonValue& v, int depth) {
    (void)v.toString();
    (void)v.toDouble();
    (void)v.toBool();
    (void)v.lexical();
    if (depth == 0) (void)v.toVariant();  // recursive by itself
    for (const JsonValue::Member& m : v.members()) {
        (void)v.item(m.first);
        (void)v.exists(m.first);
        walk(m.second, depth + 1);
    }
    for (qsizetype i = 0; i < v.count() && v.isArray(); ++i) walk(v.at(i), depth + 1);
    (void)v.at(-1);
    (void)v.at(v.count());
    (void)v.item(QStringLiteral("id"));
    (void)v.keys();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    qsizetype end = -1;
    const JsonValue v = pellavo::Json_Leer(QStringView(text), &end);
    if (end < 0 || end > text.size()) __builtin_trap();
    (void)pellavo::Json_Errores();
    walk(v, 0);
    return 0;
}
