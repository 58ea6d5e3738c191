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

// The i-th unload of a report of unloads by herd and trip, three herds a
// trip: the herd and the trip, every one different ("Novillos pesados lote
// 37 de terminación sur viaje 1012").
inline QString farmHerdTrip(int i) {
    return farmHerd(1 + (i * 7) % 300) + QStringLiteral(" viaje %1").arg(1000 + i / 3);
}

// Names that part only in their middle and their end: a lot's number and
// one of four pens ("Novillos de terminación lote 1234 del corral norte").
inline QString farmLotPen(int i) {
    static const char* const pens[] = {"norte", "sur", "este", "oeste"};
    return QStringLiteral("Novillos de terminación lote %1 del corral %2").arg(i / 4).arg(QLatin1String(pens[i % 4]));
}

}  // namespace pellavo::test
