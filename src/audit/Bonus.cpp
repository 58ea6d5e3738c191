#include "audit/Bonus.h"

#include <QtCore/QHash>

#include "audit/Score.h"
#include "core/db/Connection.h"

namespace pellavo::audit {

namespace {

double numero(const QVariant& v) { return v.isNull() || !v.isValid() ? 0.0 : v.toDouble(); }

void contar(GradeCounts& c, Grade g) {
    switch (g) {
    case Grade::Bien: ++c.bien; break;
    case Grade::Regular: ++c.regular; break;
    case Grade::Mal: ++c.mal; break;
    case Grade::None: break;
    }
}

// One pass: the trip count and the graded lines of one kind per operator.
QList<OperatorBonus> pasada(db::Connection& conn, const BonusQuery& q, const QList<OperatorBonus>& operarios,
                            bool cargas) {
    const QString tabla = cargas ? QStringLiteral("lectura_carga") : QStringLiteral("lectura_descarga");
    QString filtro = QStringLiteral(" where v.fecha >= ? and v.fecha < ?");
    db::Params params{q.desde, q.hasta.addDays(1)};
    if (q.operario) {
        filtro += QStringLiteral(" and l.operario = ?");
        params << *q.operario;
    }
    QHash<qint64, int> viajes;
    {
        auto rs = conn.open(QStringLiteral("select l.operario, count(distinct l.id_viaje) from ") + tabla +
                                QStringLiteral(" l inner join lectura_viajes v on v.id = l.id_viaje") + filtro +
                                QStringLiteral(" group by l.operario"),
                            params, db::LockType::ReadOnly);
        for (; !rs->eof(); rs->moveNext()) viajes[rs->value(0).toLongLong()] = rs->value(1).toInt();
    }
    QHash<qint64, GradeCounts> lineas;
    {
        const QString sql =
            cargas ? QString(QStringLiteral("select l.operario, l.kg_sug, l.kg_real, a.rigurosidad from lectura_carga l "
                                            "inner join lectura_viajes v on v.id = l.id_viaje "
                                            "inner join alimentos a on a.id = l.id_alim") +
                             filtro + QStringLiteral(" and a.rigurosidad > 0"))
                   : QString(QStringLiteral("select l.operario, l.kg_sug, l.kg_real from lectura_descarga l "
                                            "inner join lectura_viajes v on v.id = l.id_viaje") +
                             filtro);
        auto rs = conn.open(sql, params, db::LockType::ReadOnly);
        for (; !rs->eof(); rs->moveNext()) {
            std::optional<double> r;
            if (cargas) r = numero(rs->value(3));
            const std::optional<double> s = bonusScore(numero(rs->value(1)), numero(rs->value(2)), r);
            if (!s) continue;
            contar(lineas[rs->value(0).toLongLong()], gradeBonus(*s, q.bien, q.mal));
        }
    }
    QList<OperatorBonus> out = operarios;
    for (OperatorBonus& o : out) {
        o.viajes = viajes.value(o.id);
        o.lineas = lineas.value(o.id);
    }
    return out;
}

}  // namespace

BonusResult calcularBonificacion(db::Connection& conn, const BonusQuery& q) {
    QList<OperatorBonus> operarios;
    {
        QString sql = QStringLiteral("select id, apellido, nombre from usuario where operario = true");
        db::Params params;
        if (q.operario) {
            sql += QStringLiteral(" and id = ?");
            params << *q.operario;
        }
        sql += QStringLiteral(" order by apellido, nombre, id");
        auto rs = conn.open(sql, params, db::LockType::ReadOnly);
        for (; !rs->eof(); rs->moveNext()) {
            OperatorBonus o;
            o.id = rs->value(0).toLongLong();
            o.nombre = rs->value(1).toString() + QStringLiteral(", ") + rs->value(2).toString();
            operarios << o;
        }
    }
    BonusResult r;
    r.cargas = pasada(conn, q, operarios, true);
    r.descargas = pasada(conn, q, operarios, false);
    return r;
}

}  // namespace pellavo::audit
