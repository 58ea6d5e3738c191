#include "users/Profiles.h"

#include <QtCore/QSet>

#include "core/db/Connection.h"

namespace pellavo::users {

std::optional<qint64> idPerfil(const QString& texto) {
    const QString t = texto.trimmed();
    if (t.isEmpty() || t.size() > 18) return std::nullopt;
    for (QChar c : t)
        if (c < u'0' || c > u'9') return std::nullopt;
    bool ok = false;
    const qint64 id = t.toLongLong(&ok);
    if (!ok) return std::nullopt;
    return id;
}

qint64 proximoIdPerfil(db::Connection& conn) {
    const QVariant max = conn.scalar(QStringLiteral("select max(id_tipo_usuario) from Tipo_De_Usuario"));
    return max.isNull() ? 0 : max.toLongLong() + 1;
}

std::optional<QString> nombrePerfil(db::Connection& conn, qint64 id) {
    auto rs = conn.open(QStringLiteral("select nombre_tipo from Tipo_De_Usuario where id_tipo_usuario = ?"), {id},
                        db::LockType::ReadOnly);
    if (rs->eof()) return std::nullopt;
    return rs->value(0).toString();
}

QList<RestriccionMostrada> restriccionesPerfil(db::Connection& conn, qint64 id) {
    // One joined read; a sub-entry whose submenu row is gone shows its id.
    auto rs = conn.open(QStringLiteral("select P.id_Detalle_menu, D.nombre, M.Descripción_Menue, P.id_sub, D.id_ico, "
                                       "S.nombre from DetallePerfil P inner join detalle_menue D on "
                                       "P.id_Detalle_menu = D.clave inner join menue M on D.menue = M.id_menu "
                                       "left join submenu S on S.id_submenu = P.id_sub "
                                       "where P.Id_Tipo_Usuario = ?"),
                        {id}, db::LockType::ReadOnly);
    QList<RestriccionMostrada> out;
    for (; !rs->eof(); rs->moveNext()) {
        RestriccionMostrada m;
        m.r.entrada = rs->value(0).toLongLong();
        m.r.sub = rs->value(3).toLongLong();
        m.icono = rs->value(4).toInt();
        m.pestana = rs->value(2).toString();
        if (m.r.sub == 0) m.detalle = rs->value(1).toString();
        else if (rs->value(5).isNull()) m.detalle = QString::number(m.r.sub);
        else m.detalle = rs->value(5).toString();
        out.append(m);
    }
    return out;
}

QList<Perfil> listaPerfiles(db::Connection& conn) {
    auto rs = conn.open(QStringLiteral("select id_tipo_usuario, nombre_tipo from Tipo_De_Usuario order by nombre_tipo"),
                        {}, db::LockType::ReadOnly);
    QList<Perfil> out;
    for (; !rs->eof(); rs->moveNext()) out.append({rs->value(0).toLongLong(), rs->value(1).toString()});
    return out;
}

QStringList leyendasMenu(db::Connection& conn) {
    QStringList out;
    for (const QString& sql : {QStringLiteral("select nombre from detalle_menue where submenu = 0"),
                              QStringLiteral("select nombre from submenu")}) {
        auto rs = conn.open(sql, {}, db::LockType::ReadOnly);
        for (; !rs->eof(); rs->moveNext()) out << rs->value(0).toString();
    }
    return out;
}

ResultadoPerfil guardarPerfil(db::Connection& conn, qint64 id, const QString& nombre,
                              const QList<Restriccion>& restricciones, bool nuevo) {
    ResultadoPerfil resultado = ResultadoPerfil::Guardado;
    db::runTransaction(conn, [&] {
        resultado = ResultadoPerfil::Guardado;
        const bool existe =
            conn.scalar(QStringLiteral("select count(*) from Tipo_De_Usuario where id_tipo_usuario = ?"), {id})
                .toLongLong() > 0;
        if (nuevo && existe) {
            resultado = ResultadoPerfil::IdExistente;
            return;
        }
        if (!nuevo && !existe) {
            resultado = ResultadoPerfil::NoExiste;
            return;
        }
        if (nuevo)
            conn.execute(QStringLiteral("insert into Tipo_De_Usuario (id_tipo_usuario, nombre_tipo) values (?, ?)"),
                         {id, nombre});
        else
            conn.execute(QStringLiteral("update Tipo_De_Usuario set nombre_tipo = ? where id_tipo_usuario = ?"),
                         {nombre, id});
        conn.execute(QStringLiteral("delete from DetallePerfil where Id_Tipo_Usuario = ?"), {id});
        QList<Restriccion> hechas;
        for (const Restriccion& r : restricciones) {
            if (hechas.contains(r)) continue;
            hechas.append(r);
            conn.execute(
                QStringLiteral("insert into DetallePerfil (Id_Tipo_Usuario, id_Detalle_menu, id_sub) values (?, ?, ?)"),
                {id, r.entrada, r.sub});
        }
    });
    return resultado;
}

}  // namespace pellavo::users
