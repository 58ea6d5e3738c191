// Milkings as data: a header (date, shift, user, totals) with one line per
// herd, stored in one transaction, loaded for a change and deleted, with the
// pending cloud operation kept in the header (Actualizado, Proceso,
// Id_Remoto). The screen FrmCabProd calls these; they show no message.
#pragma once
#include <QtCore/QDate>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QVariant>
#include <vector>

namespace pellavo::db {
class Connection;
}

namespace pellavo::milk {

inline const QString kNoShift = QStringLiteral("El campo Turno no puede estar en blanco");
inline const QString kNoShiftTitle = QStringLiteral("Guardar Ordeñe");
inline const QString kNoFigure =
    QStringLiteral("El Ordeñe no tiene Cabezas ni Litros cargados. Ingrese al menos un valor antes de grabar");
inline const QString kMissingMilking = QStringLiteral("El Ordeñe seleccionado ya no existe");
inline const QString kSavedNew = QStringLiteral("La Informacion del Ordeñe se agregó correctamente");
inline const QString kSavedNewTitle = QStringLiteral("Nuevo Ordeñe");
inline const QString kSavedChange = QStringLiteral("Ordeñe Modificado correctamente");
inline const QString kSavedChangeTitle = QStringLiteral("Modificación de Ordeñe");

// One line of the entry grid: the herd's id and the heads and litres cells
// as shown ("#,##0" in the locale, or empty).
struct MilkingLine {
    QString herdId;
    QString description;
    int activity = 0;
    QString heads;
    QString litres;
};

struct Milking {
    qint64 id = 0;  // 0 for a new milking
    QDate date;
    QString shift;
    QString totalHeads;   // footer texts
    QString totalLitres;
    std::vector<MilkingLine> lines;
};

// A cell text read as a whole number in the locale ("1.600" is 1600 where ","
// is the decimal mark); empty or unreadable text gives 0.
qint64 cellNumber(const QString& text);

enum class SaveOutcome { Saved, NoShift, NoFigure, Missing };
struct SaveResult {
    SaveOutcome outcome = SaveOutcome::Saved;
    qint64 id = 0;
    QString message;  // the refusal's text, empty when saved
};

// Stores the milking and its lines in one transaction (rolled back whole on
// any error, which is raised). A new milking is queued "AGREGAR"; a stored
// one keeps its pending operation while Actualizado is false, else becomes
// "MODIFICAR". Usuario is always rewritten with user. Lines whose heads and
// litres cells are both empty are not stored. Refused, with nothing written:
// an empty shift, a milking with no figure in any line, a stored milking
// that no longer exists.
SaveResult saveMilking(db::Connection& conn, const Milking& milking, const QString& user);

// Building blocks of the save, also used by the file imports, which store
// each milking inside a transaction of their own. The header is queued
// "AGREGAR" (not yet sent, no cloud id); its id is returned. The lines go
// through one statement, prepared once.
qint64 insertMilkingHeader(db::Connection& conn, const QDate& date, const QString& user, const QString& shift,
                           qint64 heads, qint64 litres);
void insertMilkingLine(db::Connection& conn, qint64 id, const QString& herdId, const QVariant& heads,
                       const QVariant& litres);

// Deletes the milkings in one transaction. With automatic sync on, a milking
// the cloud holds (Id_Remoto set) is marked "ELIMINAR" for the synchroniser;
// one never pushed is deleted at once, so no deletion without a cloud id is
// ever queued. With sync off every milking goes at once with its lines.
// Returns how many were marked.
int deleteMilkings(db::Connection& conn, const QList<qint64>& ids, bool autoSync);

// The milk-producing herds offered to a new milking (activity 0: all), in
// herd order, with empty figures.
std::vector<MilkingLine> milkHerds(db::Connection& conn, int activityId);

// A stored milking with its lines whose herd still exists (herd ids matched
// as numbers), whatever the herd's activity; nothing when it is gone.
bool loadMilking(db::Connection& conn, qint64 id, Milking& out);

// Footer totals of the lines: heads, litres and "#,##0.0" litres per head.
struct Totals {
    qint64 heads = 0;
    qint64 litres = 0;
    QString headsText, litresText, averageText;
};
Totals sumLines(const std::vector<MilkingLine>& lines);

// A typed heads or litres value: "." made the decimal mark where that is
// ",", read in the locale (letters give 0) and formatted "#,##0".
QString typedFigure(const QString& typed);
// Litres per head of a line, "#,##0.0"; 0 when either cell is empty or the
// heads are 0.
QString lineAverage(const QString& heads, const QString& litres);

}  // namespace pellavo::milk
