#include "feeds/Prices.h"

#include "core/db/Connection.h"
#include "core/vb/Format.h"
#include "feeds/RecipeCalc.h"

namespace pellavo::feeds {

namespace {

// Dates as the database gives them back: a day alone, or a day and a time.
QDateTime comoFecha(const QVariant& v) {
    if (v.typeId() == QMetaType::QDate) return QDateTime(v.toDate(), QTime(0, 0));
    return v.toDateTime();
}

// A date as it is stored: the day alone when it has no time of day.
QVariant valorFecha(const QDateTime& fecha) {
    if (fecha.time() == QTime(0, 0)) return fecha.date();
    return fecha;
}

}  // namespace

void Grabar_Precio_Alimento(db::Connection& conn, qint64 idAlimento, double precio, const QDateTime& fecha) {
    {
        auto rs = conn.open(QStringLiteral("select fecha, precio from precio_x_alimento where id_ali = ? and vigente <> 0"),
                            {idAlimento}, db::LockType::ReadOnly);
        if (!rs->eof()) {
            const QString dia = QStringLiteral("dd,mm,yyyy");
            const QString importe = QStringLiteral("#,##0.000");
            if (Format(comoFecha(rs->value(0)), dia) == Format(fecha, dia) &&
                Format(rs->value(1), importe) == Format(precio, importe))
                return;
        }
    }
    const QVariant cuando = valorFecha(fecha);
    db::runTransaction(conn, [&] {
        conn.execute(QStringLiteral("update precio_x_alimento set vigente = 0 where id_ali = ? and vigente <> 0"),
                     {idAlimento});
        conn.execute(QStringLiteral("delete from precio_x_alimento where id_ali = ? and fecha = ?"),
                     {idAlimento, cuando});
        conn.execute(QStringLiteral("insert into precio_x_alimento (id_ali, fecha, id_med, precio, vigente) "
                                    "values (?, ?, ?, ?, -1)"),
                     {idAlimento, cuando, kMedidaPrecio, precio});
    });
}

void Grabar_Precio_Alimento(qint64 idAlimento, double precio, const QDateTime& fecha) {
    Grabar_Precio_Alimento(conexionPrincipal(), idAlimento, precio, fecha);
}

void Grabar_Precio_Leche(db::Connection& conn, double precio, const QDate& fecha) {
    db::runTransaction(conn, [&] {
        if (conn.scalar(QStringLiteral("select count(*) from Precio_Leche where fecha = ?"), {fecha}).toLongLong() == 0)
            conn.execute(QStringLiteral("insert into Precio_Leche (fecha, precio) values (?, ?)"), {fecha, precio});
        else
            conn.execute(QStringLiteral("update Precio_Leche set precio = ? where fecha = ?"), {precio, fecha});
    });
}

void Grabar_Precio_Leche(double precio, const QDate& fecha) { Grabar_Precio_Leche(conexionPrincipal(), precio, fecha); }

std::optional<double> precioVigente(db::Connection& conn, qint64 idAlimento) {
    auto rs = conn.open(QStringLiteral("select precio from precio_x_alimento where vigente <> 0 and id_ali = ?"),
                        {idAlimento}, db::LockType::ReadOnly);
    if (rs->eof()) return std::nullopt;
    return CDbl(rs->value(0));
}

std::optional<PrecioLeche> precioLecheVigente(db::Connection& conn) {
    auto rs = conn.open(QStringLiteral("select fecha, precio from Precio_Leche order by fecha desc"), {},
                        db::LockType::ReadOnly);
    if (rs->eof()) return std::nullopt;
    return PrecioLeche{comoFecha(rs->value(0)).date(), CDbl(rs->value(1))};
}

}  // namespace pellavo::feeds
