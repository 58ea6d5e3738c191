// The VB conversions on text typed by users or read from files and replies:
// CDate, Val, CDbl, IsNumeric, IsDate, CInt, CLng, CBool, the typed-number
// reading and Format with its patterns. Input: a first byte choosing the
// decimal mark and the value's form, then the value text, a NUL, and the
// pattern text. Conversion errors are VbErrors, as in the program.
#include <QtCore/QCoreApplication>
#include <QtCore/QDateTime>
#include <QtCore/QVariant>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/Globals.h"
#include "core/vb/Format.h"
#include "core/vb/VbError.h"

using namespace pellavo;

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    static int qtArgc = *argc;
    static QCoreApplication app(qtArgc, *argv);
    return 0;
}

namespace {

template <class F>
void guarded(F&& f) {
    try {
        f();
    } catch (const VbError&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const uint8_t mode = data[0];
    const char* rest = reinterpret_cast<const char*>(data + 1);
    const size_t n = size - 1;
    const char* nul = static_cast<const char*>(std::memchr(rest, 0, n));
    const size_t valueSize = nul ? size_t(nul - rest) : n;
    const QString value = QString::fromUtf8(rest, qsizetype(valueSize));
    const QString pattern = nul ? QString::fromUtf8(nul + 1, qsizetype(n - valueSize - 1)) : QString();

    G().Separador_Decimal = (mode & 1) ? QStringLiteral(".") : QStringLiteral(",");
    const QVariant text(value);

    guarded([&] { (void)Val(value); });
    guarded([&] { (void)CDbl(text); });
    guarded([&] { (void)IsNumeric(text); });
    guarded([&] { (void)IsDate(text); });
    guarded([&] { (void)CInt(text); });
    guarded([&] { (void)CLng(text); });
    guarded([&] { (void)CBool(text); });
    guarded([&] { (void)CStr(text); });
    guarded([&] { (void)readTypedNumber(value, TypedPoint::Decimal); });
    guarded([&] { (void)readTypedNumber(value, TypedPoint::AsLocale); });
    guarded([&] { (void)toLocaleDecimal(value); });
    guarded([&] { (void)toPointDecimal(value); });

    QDateTime date;
    guarded([&] {
        date = CDate(text);
        (void)dateToSerial(date);
    });

    // The value as the program hands it to Format: the text itself, its
    // number, its date, or (mode bit 1) the first eight bytes as a double,
    // which reaches the infinities, NaN and the extremes.
    guarded([&] { (void)Format(text, pattern); });
    switch ((mode >> 1) & 3) {
    case 0:
        guarded([&] { (void)Format(CDbl(text), pattern); });
        break;
    case 1:
        if (date.isValid()) {
            guarded([&] { (void)Format(date, pattern); });
            guarded([&] { (void)Format(date.date(), pattern); });
            guarded([&] { (void)Format(QVariant(date), pattern); });
        }
        break;
    case 2:
        if (valueSize >= sizeof(double)) {
            double d;
            std::memcpy(&d, rest, sizeof d);
            guarded([&] { (void)Format(d, pattern); });
            guarded([&] { (void)Format(QVariant(d), pattern); });
            guarded([&] { (void)serialToDate(d); });
            guarded([&] { (void)CInt(QVariant(d)); });
            guarded([&] { (void)CLng(QVariant(d)); });
            guarded([&] { (void)CStr(QVariant(d)); });
            guarded([&] { (void)Dividir(d, Val(pattern)); });
        }
        break;
    default:
        guarded([&] { (void)Format(QVariant(qlonglong(Val(value) > 9e18 || Val(value) < -9e18 ? 0 : Val(value))), pattern); });
        break;
    }
    return 0;
}
