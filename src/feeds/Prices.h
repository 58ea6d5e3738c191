// Feed prices (precio_x_alimento, one current row per item) and the milk
// price (Precio_Leche, one row per day).
#pragma once
#include <QtCore/QDate>
#include <QtCore/QDateTime>
#include <optional>

namespace pellavo::db {
class Connection;
}

namespace pellavo::feeds {

// Unit of measure every recording writes (a medidas row).
inline constexpr int kMedidaPrecio = 3;

// Grabar_Precio_Alimento: the item's current price becomes this price at
// this date. Nothing is written when the current row already holds the same
// day and the same price to three decimals. Otherwise every row loses the
// current mark, the rows of exactly that date and time go, and a current row
// is added. Runs inside the caller's transaction; failures go to the caller.
void Grabar_Precio_Alimento(db::Connection& conn, qint64 idAlimento, double precio, const QDateTime& fecha);
void Grabar_Precio_Alimento(qint64 idAlimento, double precio, const QDateTime& fecha);  // Conexion_Principal

// Grabar_Precio_Leche: the milk price of that day (the row of the day is
// added when missing).
void Grabar_Precio_Leche(db::Connection& conn, double precio, const QDate& fecha);
void Grabar_Precio_Leche(double precio, const QDate& fecha);  // Conexion_Principal

// The current price of an item, none when it has no current row.
std::optional<double> precioVigente(db::Connection& conn, qint64 idAlimento);

// The milk price in force: the row with the latest date.
struct PrecioLeche {
    QDate fecha;
    double precio = 0;
};
std::optional<PrecioLeche> precioLecheVigente(db::Connection& conn);

}  // namespace pellavo::feeds
