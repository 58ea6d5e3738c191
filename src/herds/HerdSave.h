// The herd save: the checks of the herd as the screen holds it, then in one
// transaction the herd row, its bunk readings, its unloads in the planned
// trips (joining or creating the trip of each distribution row) and the
// clean-up of trips left without unloads.
#pragma once
#include <QtCore/QDate>
#include <QtCore/QString>
#include <exception>
#include <optional>
#include <vector>

#include "core/vb/ErrorMessages.h"
#include "core/vb/VbError.h"
#include "herds/BunkReadings.h"
#include "herds/Distribution.h"

namespace pellavo::db {
class Connection;
}

namespace pellavo::herds {

// The herd in the detail, as the save reads it.
struct RodeoEditado {
    bool agregar = false;   // add (Agregar, Reutilizar) or modify
    QString idAnterior;     // the herd's stored id when modifying
    QString id;             // "Id Rodeo:"
    QString descripcion;    // "Nombre del R.:"
    QString consumo;        // "ID al Importar:"
    QString exportacion;    // "ID al Exportar:"
    QString cabezas;        // "Cabezas:", empty is 0
    QString prioridad;      // "Prioridad:"
    bool produce = false;
    bool entrega = false;
    qint64 idCategoria = 0, idActividad = 0, idCorral = 0;
};

// Why the herd cannot be saved: the message, its title and icon, and where
// the focus goes.
struct RechazoRodeo {
    enum class Foco { Ninguno, Descripcion, Id, Categoria, Cabezas };
    QString mensaje;
    QString titulo = QStringLiteral("Guardar Corral");
    MsgIcon icono = MsgIcon::Information;
    Foco foco = Foco::Ninguno;
};

// Raised inside the save for a refusal found in the database.
class RodeoRechazado : public std::exception {
public:
    explicit RodeoRechazado(RechazoRodeo r) : rechazo(std::move(r)) {}
    const char* what() const noexcept override { return "rodeo rechazado"; }
    RechazoRodeo rechazo;
};

// A failure of one of the save's steps that has its own report: Nuevo_Viaje
// or Nueva_Descarga.
class PasoFallido : public VbError {
public:
    PasoFallido(const VbError& e, QString proc) : VbError(e.number(), e.description()), procedimiento(std::move(proc)) {}
    QString procedimiento;
};

// The checks that need no database, in order: name, id, category; a new or
// changed id a whole number; heads a whole number from 0; the readings to
// store numbers; and every distribution row to place with a valid start
// time, a scenario of the readings and a listed recipe.
std::optional<RechazoRodeo> validarRodeo(const RodeoEditado& r, const std::vector<FilaLectura>& lecturas,
                                         const std::vector<FilaDistribucion>& filas, const ListaRecetas& lista);

// The checks against the stored herds: a new or changed id that another herd
// has, a modified herd that is no longer stored.
std::optional<RechazoRodeo> rechazoPorBase(db::Connection& conn, const RodeoEditado& r);

// Whether the save places a distribution row: it has a share and its
// kilograms are not "0".
bool sePlaza(const FilaDistribucion& fila);

// Grabar: stores everything in one transaction and gives each distribution
// row's trip id after the save. A row whose trip still has its start time,
// recipe, shift and scenario keeps that trip and has its unload rewritten
// in place; any other placed row joins the trip with those four values or
// gets a new one (dated `hoy`, with every mixer operator), the leftovers of
// a trip it left empty moving with it. Unloads of the herd that no row
// lists are removed, and then every trip without unloads that is not free.
// Refusals raise RodeoRechazado, failures VbError; either leaves nothing.
std::vector<QString> Grabar(db::Connection& conn, const RodeoEditado& r, const std::vector<FilaLectura>& lecturas,
                            const std::vector<FilaDistribucion>& filas, const ListaRecetas& lista,
                            const QDate& hoy = QDate::currentDate());

}  // namespace pellavo::herds
