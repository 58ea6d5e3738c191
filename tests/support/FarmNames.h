// Names as a feedlot gives them, for the tests that cut names to their
// room: herds that begin alike and end alike, parting in a word, a number
// or their last word.
#pragma once
#include <QtCore/QString>
#include <QtCore/QStringList>

namespace pellavo::test {

// Herd id's name: the first four lots without a number ("Novillos livianos
// lote de terminación norte" / "… sur", "Novillos pesados lote de
// terminación norte" / "… sur"), the others "Novillos <livianos|pesados|
// medianos> lote <id> de terminación <norte|sur>".
inline QString farmHerd(int id) {
    switch (id) {
    case 1: return QStringLiteral("Novillos livianos lote de terminación norte");
    case 2: return QStringLiteral("Novillos livianos lote de terminación sur");
    case 3: return QStringLiteral("Novillos pesados lote de terminación norte");
    case 4: return QStringLiteral("Novillos pesados lote de terminación sur");
    default: break;
    }
    static const char* const kinds[] = {"livianos", "pesados", "medianos"};
    return QStringLiteral("Novillos %1 lote %2 de terminación %3")
        .arg(QLatin1String(kinds[id % 3]))
        .arg(id)
        .arg(id % 2 ? QStringLiteral("sur") : QStringLiteral("norte"));
}

// Herds 1 to count.
inline QStringList farmHerds(int count) {
    QStringList out;
    for (int id = 1; id <= count; ++id) out << farmHerd(id);
    return out;
}

}  // namespace pellavo::test
