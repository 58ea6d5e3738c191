// Corrections of what the mixer tablets recorded, made from the audit's line
// views: the real kilograms of a load or unload line and the heads of an
// unload line. Each correction writes the line (its value and the state
// "modif"), appends a row to historial_modificaciones and brings the trip's
// total in step, all in one transaction with bound values: a failure leaves
// the database as it was. The screen changes its grid only after a save.
#pragma once

#include <QtCore/QDateTime>
#include <QtCore/QString>
#include <optional>
#include <vector>

namespace pellavo::db {
class Connection;
}

namespace pellavo::audit {

enum class CorrectionKind {
    KgCarga,     // real kilograms of a load line; the trip's Kg_Tot_Real follows
    KgDescarga,  // real kilograms of an unload line; the trip's totals stay
    Cabezas,     // heads of an unload line; the trip's cab_Tot follows
};

// The line's table ("lectura_carga", "lectura_descarga") and the history
// row's description of the kind.
QString correctionTable(CorrectionKind kind);
QString correctionDescription(CorrectionKind kind);

// State a corrected line is left with.
inline const QString kEstadoModif = QStringLiteral("modif");

// An entry as typed into a correctable cell, with every "." made the decimal
// mark where that is ",".
QString normalizeCorrectionEntry(const QString& entry);

// Reads a normalised entry: kilograms are a number of 0 or more, heads a
// whole number of 0 or more. Anything else gives nothing and, in *message,
// the text that refuses it.
std::optional<double> readCorrectionEntry(const QString& entry, CorrectionKind kind, QString* message = nullptr);

// One correction of one line, found by its id_mod. `anterior` is the value
// the line showed before.
struct Correction {
    CorrectionKind kind = CorrectionKind::KgCarga;
    qint64 idMod = 0;
    double anterior = 0;
    double nuevo = 0;
};

// Saves one correction in one transaction: the line, the history row
// (dated `when`, by `usuario`) and the trip total. Raises the database's
// error, or 3021 when the line is no longer stored; nothing stays written.
void saveCorrection(db::Connection& conn, const Correction& c, const QString& usuario, const QDateTime& when);

// A line completed with its suggested kilograms.
struct CompletedLine {
    qint64 idMod = 0;
    double anterior = 0;  // the real kilograms stored before
    double nuevo = 0;     // the suggested kilograms as shown, now the real ones
};

// "Completar Realidad con Sugeridos": the real kilograms of each line
// (KgCarga or KgDescarga, by id_mod) become its stored suggested kilograms
// as the views show them, in whole kilograms (100.4 gives 100), with a
// history row each, even when they were equal already; load lines
// set their trips' Kg_Tot_Real. One transaction for all of them; ids of
// lines no longer stored are passed over. Returns the lines completed, in
// the order given.
std::vector<CompletedLine> completeWithSuggested(db::Connection& conn, CorrectionKind kind,
                                                 const std::vector<qint64>& ids, const QString& usuario,
                                                 const QDateTime& when);

}  // namespace pellavo::audit
