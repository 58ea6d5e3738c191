// Stock vouchers without their screens: loading a stored voucher, the line
// arithmetic and totals, the checks that refuse bad lines, and the stock-in
// and stock-out saves, each one transaction on the company database. The
// screens FrmStockIn and FrmStockOut show and edit what these read and store.
#pragma once
#include <QtCore/QDateTime>
#include <QtCore/QString>
#include <QtCore/QVariant>
#include <optional>
#include <vector>

namespace pellavo::db {
class Connection;
}

namespace pellavo::stock::vouchers {

// Kind of a stock-in voucher (the stock-out voucher is always a recount).
enum class Clase { Compra, Recuento, Produccion };

// One voucher line as the grid keeps it: each cell's value, which the grid
// only formats for display. Quantities and prices hold a number, or the
// text typed when it is not one; empty = nothing typed.
struct Linea {
    QVariant cantidad;
    QString nombre;       // the feed's description as shown in the line
    qint64 idAlim = 0;    // 0 = no feed chosen
    QVariant precio;
    QVariant total;       // quantity x unit price once calculated (or as stored)
    qint64 idLinea = 0;   // the stored line's key, 0 for a new line
};

struct Comprobante {
    qint64 id = 0;  // 0 = new voucher
    QString descripcion;
    QString numero;  // N_Operacion as shown in the number box
    QDateTime fecha;
    Clase clase = Clase::Compra;  // stock-in vouchers only
    bool egreso = false;          // a stock-out voucher
    // A new recount or production voucher whose number is the one proposed
    // (not typed): the save gives it the sequence's next number, read
    // inside its transaction, which may be past the proposed one when
    // another desk stored that first.
    bool numeroAutomatico = false;
    std::vector<Linea> lineas;
};

// The stored voucher, or nullopt when there is no header of that id. Lines
// in the order they were stored. The kind is the first of Compra, Recuento
// and Produccion that is set (none = purchase). Database errors raise.
std::optional<Comprobante> cargarComprobante(db::Connection& conn, qint64 id);

// Whether the voucher is a stock-out one (Egreso set); nullopt when there is
// no header of that id.
std::optional<bool> esEgreso(db::Connection& conn, qint64 id);

// The key of the ribbon entry whose screen shows the voucher: "merma" for a
// stock-out voucher, else "compra", "recuento" or "produccion" by its kind
// (as cargarComprobante reads it); nullopt when there is no header of that id.
std::optional<QString> entradaDelMenu(db::Connection& conn, qint64 id);

// A cell's value as a number: numbers as they are; text read in the locale
// ("2,5", "1.234,5", or "2.5" where no "," is in it). Empty or Null is 0.
// nullopt when the text is not a number.
std::optional<double> numeroDeCelda(const QVariant& value);
// The line calculation: a value that is not a number counts 0.
double cantidadDe(const Linea& l);
double precioDe(const Linea& l);
// Quantity x unit price, both as the line calculation reads them.
double calcularTotal(const Linea& l);

struct Totales {
    double kg = 0;
    double precios = 0;  // the plain sum of the unit prices
    double total = 0;
};
// Sums of the lines' values; a cell with no number adds 0.
Totales totalizar(const std::vector<Linea>& lineas);
// The footers as shown and stored: "#,##0.00 Kg", "$ #,##0.00", "$ #,##0.00".
QString pieKg(double kg);
QString piePesos(double pesos);

// A line that cannot be stored, found before anything is written: the
// message names the line (1 = first) and what is wrong with it.
struct Rechazo {
    int linea = 0;
    QString texto;
    QString titulo;
};
std::optional<Rechazo> revisarLineas(const std::vector<Linea>& lineas);

// The stock-in save: header (Ingreso and exactly the kind's flag set),
// lines and, with FIFO lots on, for every line either a purchase lot (the
// feed has stock on hand; the lot carries the line's id_linea) or the line's
// price as the feed's current price from the voucher's date, with the
// concentrates that hold the feed recomputed. A stored voucher (id != 0)
// loses its lines and lots first and has its header rewritten. One
// transaction: any error, a balance's or a recomputation's included, rolls
// all of it back and raises. Before reading any balance the save locks the
// feeds it moves (bloquearAlimentos), so desks saving at once each read a
// balance that counts the others' committed lines. Returns the voucher's id;
// numeroGrabado (when given) gets the number stored.
qint64 grabarIngreso(db::Connection& conn, const Comprobante& c, QString* numeroGrabado = nullptr);

// The stock-out save: header (Egreso and Recuento set) and lines, in one
// transaction; a stored voucher loses its lines (and any lot) first.
qint64 grabarEgreso(db::Connection& conn, const Comprobante& c, QString* numeroGrabado = nullptr);

// The recount that the space release posts with no window: the next recount
// number, the given date and description, the lines as given, saved as the
// stock-in screen saves a new recount. Lines that cannot be stored raise
// (error 5, the refusal's text) before anything is written; no lines store
// nothing and give 0. Returns the voucher's id.
qint64 grabarRecuentoSilencioso(db::Connection& conn, const QDate& fecha, const QString& descripcion,
                                const std::vector<Linea>& lineas);

// The next number of the recount or production sequence as the number box
// shows it ("00000001"); "" when it cannot be read (the error is shown).
QString siguienteNumero(db::Connection& conn, bool recuento, bool produccion);

}  // namespace pellavo::stock::vouchers
