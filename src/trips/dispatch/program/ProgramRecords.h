// The feeding programme as the mixers get it: fourteen remote tables, each
// filled by one batch of rows built here, from the listed trips (trips,
// unloads, leftovers, trip operators, and the recipes they use) and from the
// master data (herds, activities, operators, feeds with their prices,
// concentrates and their composition, scenarios, bunk readings).
//
// One quoting rule builds every row: values between single quotes, joined by
// commas, "('a','b')," per row. For SQL a quote inside a value is doubled and
// a backslash doubled; for the tablet only the quote is doubled, and the
// record's frame is left as it is. Accents are folded for the tablet only.
//
// A batch keeps its rows in the order they were built; its statement lists
// them the other way round (the last row built first), as the peers expect.
#pragma once
#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <array>
#include <functional>
#include <optional>
#include <vector>

#include "core/vb/ErrorMessages.h"
#include "trips/planning/TripList.h"

namespace pellavo::db {
class Connection;
}

namespace pellavo::program {

// The sections in the order they are built and sent.
enum class Tabla {
    Viajes, Descarga, Sobrantes, OperariosViajes, Rodeos, Actividades, Recetas, DetalleReceta,
    Operarios, Alimentos, Concentrados, DetalleConcentrado, Escenarios, LecturaComederos
};
inline constexpr int kSecciones = 14;

struct Seccion {
    Tabla tabla;
    QString nombre;    // the remote table
    QString columnas;  // its column list, in statement order
    QString leyenda;   // the wait frame's caption while it goes ("" keeps the last one)
    QString etiqueta;  // the tablet tag; "" when the tablet does not get it
    QString error;     // the message when the server refuses it
    bool detiene;      // a refusal stops the send (sections 1 to 8)
};
const std::array<Seccion, kSecciones>& secciones();
const Seccion& seccion(Tabla t);

// The deletes of the client's rows, one per table, in the order of each route.
QStringList borradosBaseDeDatos(qint64 cliente);
QStringList borradosWeb(qint64 cliente);
// The table each delete of borradosWeb() empties, in the same order.
std::array<Tabla, kSecciones> ordenBorradosWeb();

// One row in the two renderings.
QString tuplaSql(const QStringList& valores);
QString tuplaTableta(const QStringList& valores);

struct Lote {
    Tabla tabla = Tabla::Viajes;
    std::vector<QStringList> filas;  // in the order built
    bool vacio() const { return filas.empty(); }
    // "INSERT INTO t (cols) values (last),...,(first)"; "" when empty.
    QString sentencia() const;
};

struct RegistroTableta {
    QString etiqueta;
    QString tupla;  // tuplaTableta() of the row, accents not yet folded
};

// A trip row of the list as the send sees it: its place in the list's row
// sequence (group and summary rows count) and the trip.
struct FilaPrograma {
    int posicion = 0;
    const planning::ViajeListado* viaje = nullptr;
};

struct DatosEnvio {
    qint64 cliente = 0;
    qint64 idPrescripcion = 0;
};

struct Programa {
    std::array<Lote, kSecciones> lotes;
    std::vector<RegistroTableta> flujo;  // what the tablet gets, in order (before 'fin')
    std::optional<ErrorMessage> avisoPrecios;  // the first failed price look-up
    int viajes = 0;
    const Lote& lote(Tabla t) const { return lotes[size_t(t)]; }
};

// The trips the send refuses: a listed trip whose kilograms could not be
// worked out (its recipe still exists). Empty when all can go.
std::vector<qint64> viajesSinCalculo(const std::vector<FilaPrograma>& filas);

// Builds every batch. Reads the master data on the connection; raises
// VbError when a read fails. `avance` runs after each trip.
Programa armarPrograma(db::Connection& conn, const std::vector<FilaPrograma>& filas, const DatosEnvio& datos,
                       const std::function<void()>& avance = {});

// "'VELNOR te pasa' '<tag>' <record>", accents folded, in Windows-1252.
QByteArray mensajeTableta(const RegistroTableta& r);
inline const QByteArray kFinTableta = QByteArrayLiteral("'fin'");

}  // namespace pellavo::program
