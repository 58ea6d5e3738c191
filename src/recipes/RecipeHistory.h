// Recipe history: the version of a recipe that a modification replaces,
// kept in H_dietas and Detalle_H_dieta, and listed by date and name.
#pragma once
#include <QtCore/QDate>
#include <QtCore/QString>
#include <QtCore/QVariant>
#include <vector>

namespace pellavo::db {
class Connection;
}

namespace pellavo::recipes {

// Guarda_Historial: copies the recipe's header and lines as one history
// entry and returns the entry's id; 0, copying nothing, when the recipe has
// no header. Runs inside the recipe save's transaction and raises on any
// failure, so that the save fails and rolls back with it.
qint64 Guarda_Historial(db::Connection& conn, qint64 idDieta);
qint64 Guarda_Historial(qint64 idDieta);  // Conexion_Principal

// A line of a history entry, as the list shows it.
struct LineaHistorial {
    qint64 idAlim = 0;
    double cantidad = 0;  // kg of dry matter per head
    double ctc = 0;       // kg as fed per head
    bool concentrado = false;
    QString tipo() const { return concentrado ? QStringLiteral("Concentrado") : QStringLiteral("Alimento"); }
};

struct EntradaHistorial {
    qint64 id = 0;
    qint64 idDieta = 0;
    QString descripcion;
    QVariant fecha;            // as stored
    bool calculaKgtc = false;  // Ms set
    QVariant nominal;
    std::vector<LineaHistorial> lineas;  // by orden; lines of deleted feeds are left out
    QString calculaTexto() const { return calculaKgtc ? QStringLiteral("SI") : QStringLiteral("NO"); }
};

// Cargar_H_Recetas: the entries dated between the two days (both at
// midnight), whose name begins with the typed text when there is one, by
// name, each with its lines.
std::vector<EntradaHistorial> Cargar_H_Recetas(db::Connection& conn, const QDate& desde, const QDate& hasta,
                                               const QString& nombre);

}  // namespace pellavo::recipes
