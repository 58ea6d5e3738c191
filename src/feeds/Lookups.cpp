#include "feeds/Lookups.h"

#include <functional>
#include <vector>

#include "core/db/Connection.h"
#include "core/vb/Format.h"
#include "core/vb/VbError.h"
#include "feeds/RecipeCalc.h"

namespace pellavo::feeds::lookup {

namespace {

bool nuloLookups(const QVariant& v) { return !v.isValid() || v.isNull(); }

// First column of the first row, invalid when there is no row.
QVariant primero(db::Connection& conn, const QString& sql, qint64 id) {
    auto rs = conn.open(sql, {id}, db::LockType::ReadOnly);
    if (rs->eof()) return {};
    const QVariant v = rs->value(0);
    return v.isValid() ? v : QVariant(QMetaType(QMetaType::Double));  // present but Null
}

struct Composicion {
    double adicionado = 0;
    std::vector<std::pair<qint64, QVariant>> filas;  // component, proportion
};

Composicion leerComposicion(db::Connection& conn, qint64 id) {
    Composicion c;
    const QVariant a = primero(conn, QStringLiteral("select adicionado from alimentos where id = ?"), id);
    if (!nuloLookups(a)) c.adicionado = CDbl(a);
    auto rs = conn.open(QStringLiteral("select id_ali, prop from detalle_concentrado where id_con = ?"), {id},
                        db::LockType::ReadOnly);
    for (; !rs->eof(); rs->moveNext()) c.filas.push_back({rs->value(0).toLongLong(), rs->value(1)});
    return c;
}

// The proportion-weighted price of the components, plus the added percent.
double precioCompuesto(const Composicion& c, const std::function<double(qint64)>& precioComponente) {
    double costo = 0, cantidad = 0;
    for (const auto& [idAli, prop] : c.filas) {
        const double p = precioComponente(idAli);
        costo += CDbl(prop) * p;
        cantidad += CDbl(prop);
    }
    const double p = Dividir(costo, cantidad);
    return p + p * c.adicionado / 100;
}

const QString kVigente =
    QStringLiteral("select precio from precio_x_alimento where vigente <> 0 and id_ali = ?");

}  // namespace

namespace Concentrados {

Alimento Buscar_Ali(db::Connection& conn, qint64 id) {
    auto rs = conn.open(QStringLiteral("select descripcion, ms from alimentos where id = ? order by descripcion"),
                        {id}, db::LockType::ReadOnly);
    if (rs->eof()) return {kNoExiste, 0.0};
    const QVariant d = rs->value(0);
    return {nuloLookups(d) ? QString() : d.toString(), rs->value(1)};
}

double Buscar_Precio(db::Connection& conn, qint64 id) {
    const QVariant v = primero(conn, kVigente, id);
    return v.isValid() ? CDbl(v) : 0.0;
}

double Buscar_Precio_C(db::Connection& conn, qint64 id) {
    const Composicion c = leerComposicion(conn, id);
    if (c.filas.empty()) return Buscar_Precio(conn, id);
    return redondear(precioCompuesto(c, [&](qint64 a) { return Buscar_Precio(conn, a); }),
                     QStringLiteral("###,###,##0.000"));
}

}  // namespace Concentrados

namespace Alimentos {

QString Buscar_Precio_Vigente(db::Connection& conn, qint64 id) {
    const QVariant v = primero(conn, kVigente, id);
    return v.isValid() ? CStr(v) : QStringLiteral("0");
}

double Buscar_Precio(db::Connection& conn, qint64 id) {
    const QVariant v = primero(conn, kVigente, id);
    return v.isValid() ? redondear(CDbl(v), QStringLiteral("#,##0.000")) : 0.0;
}

QString Buscar_Precio_C(db::Connection& conn, qint64 id) {
    const Composicion c = leerComposicion(conn, id);
    if (c.filas.empty()) return Buscar_Precio_Vigente(conn, id);
    return Format(precioCompuesto(c, [&](qint64 a) { return Buscar_Precio(conn, a); }), QStringLiteral("#,##0.000"));
}

}  // namespace Alimentos

namespace Recetas {

QString Buscar_Ali(db::Connection& conn, qint64 id) {
    auto rs = conn.open(QStringLiteral("select descripcion from alimentos where id = ? order by descripcion"), {id},
                        db::LockType::ReadOnly);
    if (rs->eof()) return kNoExiste;
    const QVariant d = rs->value(0);
    return nuloLookups(d) ? QString() : d.toString();
}

double Buscar_Precio_A(db::Connection& conn, qint64 id) {
    const QVariant v = primero(conn,
                               QStringLiteral("select p.precio from alimentos a, precio_x_alimento p "
                                              "where a.id = p.id_ali and a.id = ? and p.vigente <> 0"),
                               id);
    return v.isValid() ? redondear2(CDbl(v)) : 0.0;
}

double Buscar_Precio_C(db::Connection& conn, qint64 id) {
    const Composicion c = leerComposicion(conn, id);
    if (c.filas.empty()) return Buscar_Precio_A(conn, id);
    return redondear2(precioCompuesto(c, [&](qint64 a) { return Buscar_Precio_A(conn, a); }));
}

double Buscar_MS_A(db::Connection& conn, qint64 id) {
    const QVariant v = primero(conn, QStringLiteral("select ms from alimentos where id = ?"), id);
    return v.isValid() ? redondear2(CDbl(v)) : 0.0;
}

}  // namespace Recetas

}  // namespace pellavo::feeds::lookup
