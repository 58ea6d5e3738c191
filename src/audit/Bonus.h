// The operators' bonus: every load and unload line an operator recorded in
// a date range, graded as the bonus grades it (audit/Score.h), counted per
// grade. One grouped trip count and one line query per kind of line.
#pragma once
#include <QtCore/QDate>
#include <QtCore/QList>
#include <QtCore/QString>
#include <optional>

namespace pellavo::db {
class Connection;
}

namespace pellavo::audit {

struct BonusQuery {
    QDate desde;
    QDate hasta;  // both days included
    std::optional<qint64> operario;  // one operator, or every one flagged as operator
    double bien = 9.0;  // Puntaje_Bien
    double mal = 4.9;   // Puntaje_Mal
};

struct GradeCounts {
    int bien = 0;
    int regular = 0;
    int mal = 0;
    int total() const { return bien + regular + mal; }
};

struct OperatorBonus {
    qint64 id = 0;
    QString nombre;    // "Apellido, Nombre"
    int viajes = 0;    // trips of the range with a line of this kind by the operator
    GradeCounts lineas;
};

struct BonusResult {
    QList<OperatorBonus> cargas;     // by surname and first name
    QList<OperatorBonus> descargas;  // the same operators
};

// Loads count when the feed's strictness is above 0; lines whose suggested
// or real kilograms round to 0 are left out. Errors pass to the caller.
BonusResult calcularBonificacion(db::Connection& conn, const BonusQuery& q);

}  // namespace pellavo::audit
