#include "exchange/BunkDownload.h"

#include <QtCore/QLocale>
#include <QtCore/QScopeGuard>
#include <cmath>
#include <optional>

#include "core/Globals.h"
#include "core/db/Connection.h"
#include "core/ui/Messages.h"
#include "core/vb/ErrorMessages.h"
#include "core/vb/VbError.h"
#include "exchange/CloudChannel.h"
#include "exchange/CloudSql.h"

namespace pellavo::exchange {

namespace {

constexpr int kLargoIdRodeo = 255;

// A number of the cloud: a number as it comes, a text read with a decimal
// point (the C locale), whatever the machine's locale. Empty, null or
// unreadable: none.
std::optional<double> numeroBunkDownload(const QVariant& v) {
    if (!v.isValid() || v.isNull()) return std::nullopt;
    bool ok = false;
    double d = 0;
    switch (v.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        d = v.toDouble(&ok);
        break;
    default: d = QLocale::c().toDouble(v.toString().trimmed(), &ok); break;
    }
    if (!ok || !std::isfinite(d)) return std::nullopt;
    return d;
}

QString textoBunkDownload(const QVariant& v) {
    if (!v.isValid() || v.isNull()) return {};
    if (v.typeId() == QMetaType::Double) {
        const double d = v.toDouble();
        if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 1e15) return QString::number(qint64(d));
        return sqlNumber(d);
    }
    return v.toString();
}

bool s_enCurso = false;

}  // namespace

void LectorLecturas::agregar(const QVariant& idRodeo, const QVariant& escenario, const QVariant& kgCab,
                             const QVariant& porc) {
    const QString id = textoBunkDownload(idRodeo);
    const std::optional<double> esc = numeroBunkDownload(escenario);
    const std::optional<double> kg = numeroBunkDownload(kgCab);
    const std::optional<double> pc = numeroBunkDownload(porc);
    const bool escenarioValido = esc && *esc == std::floor(*esc) && std::fabs(*esc) < 2147483648.0;
    if (id.size() > kLargoIdRodeo || !escenarioValido || !kg || !pc) {
        m_leidas.omitidos << (id.size() > 40 ? id.left(40) + QStringLiteral("...") : id);
        return;
    }
    m_leidas.lecturas.push_back({id, qint64(*esc), *kg, *pc});
}

QString avisoLecturasOmitidas(const QStringList& omitidos) {
    return QStringLiteral("No se guardaron las lecturas de los rodeos %1: sus valores de la nube no son válidos "
                          "(kg por cabeza, porcentaje, escenario o código del rodeo).")
        .arg(omitidos.join(QStringLiteral(", ")));
}

void Reemplazar_Lecturas(db::Connection& conn, const std::vector<LecturaNube>& lecturas) {
    const QString insert =
        QStringLiteral("insert into lectura_comederos (id_cor, escenario, kgcab, porc) values (?, ?, ?, ?)");
    db::runTransaction(conn, [&] {
        conn.execute(QStringLiteral("delete from lectura_comederos"));
        for (const LecturaNube& l : lecturas) conn.execute(insert, {l.idRodeo, l.escenario, l.kgCab, l.porc});
    });
}

void Sincronizar_Lecturas(bool silencioso) {
    if (s_enCurso) return;
    s_enCurso = true;
    const auto fin = qScopeGuard([] { s_enCurso = false; });
    try {
        CloudChannel canal(variants::kBunkDownload);
        const ChannelStart inicio = canal.start();
        if (inicio != ChannelStart::Accepted) {
            showChannelStop(inicio);
            return;
        }
        const QString sql = QStringLiteral("select * from lectura_comederos where cliente = ") + canal.clientIdSql();
        LectorLecturas lector;
        bool hayFilas = false;
        if (canal.route() == CloudRoute::Web) {
            // A refusal of the service (a status other than 2xx) says nothing
            // of the cloud's readings: no success, and the local ones stay.
            const CloudReply respuesta = canal.read(sql, QStringLiteral("a la lectura de las lecturas de comederos"));
            // A reply cut short would replace the readings with part of them.
            if (!respuesta.error.isEmpty()) raise(err::InvalidProcedureCall, respuesta.error);
            hayFilas = respuesta.hasRows();
            for (const JsonValue& r : respuesta.records)
                lector.agregar(r.item(QStringLiteral("id_rodeo")).toVariant(),
                               r.item(QStringLiteral("escenario")).toVariant(),
                               r.item(QStringLiteral("kg_cab")).toVariant(), r.item(QStringLiteral("porc")).toVariant());
        } else {
            auto rs = canal.remote().open(sql + u' ', {}, db::LockType::ReadOnly);
            for (; !rs->eof(); rs->moveNext()) {
                hayFilas = true;
                lector.agregar(rs->value(1), rs->value(2), rs->value(3), rs->value(4));
            }
        }
        const LecturasLeidas& leidas = lector.resultado();
        if (hayFilas && !leidas.lecturas.empty()) {
            Reemplazar_Lecturas(conexionPrincipal(), leidas.lecturas);
        }
        if (!leidas.omitidos.isEmpty())
            ui::MsgBox(avisoLecturasOmitidas(leidas.omitidos), ui::Buttons::Ok, ui::Icon::Exclamation,
                       ui::kDefaultTitle);
        if (!silencioso)
            ui::MsgBox(kLecturasSincronizadas, ui::Buttons::Ok, ui::Icon::Information, kLecturasSincronizadasTitulo);
    } catch (const VbError& e) {
        ui::showError(errorEnModulo(e, QStringLiteral("Sincronizar_Lecturas"), QStringLiteral("Module1")));
    }
}

}  // namespace pellavo::exchange
