#include "exchange/MilkSync.h"

#include <QtCore/QDateTime>
#include <QtCore/QHash>
#include <QtCore/QRegularExpression>
#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "core/Globals.h"
#include "core/db/Connection.h"
#include "core/ui/Messages.h"
#include "core/ui/WaitWindow.h"
#include "core/vb/VbError.h"
#include "exchange/CloudChannel.h"
#include "exchange/CloudSql.h"

namespace pellavo::exchange {

namespace {

bool g_running = false;

constexpr int kMaxText = 255;
constexpr qsizetype kIdsPerStatement = 500;

// Rows of a cloud read, the columns in the order asked for (by key on the web
// route, by position on the database route). ok is false when the web reply
// could not be read whole or the service answered an error status.
struct CloudRows {
    QList<QVariantList> rows;
    bool ok = true;
};

CloudRows readRows(CloudChannel& channel, const QString& sql, const QStringList& columns) {
    CloudRows out;
    if (channel.route() == CloudRoute::Web) {
        const CloudReply reply = channel.query(sql);
        out.ok = reply.status == 200 && reply.error.isEmpty();
        for (const JsonValue& record : reply.records) {
            QVariantList row;
            row.reserve(columns.size());
            for (const QString& c : columns) {
                const JsonValue& v = record.item(c);
                row << (v.isEmpty() || v.isNull() ? QVariant() : v.toVariant());
            }
            out.rows << row;
        }
        return out;
    }
    auto rs = channel.remote().open(sql, {}, db::LockType::ReadOnly);
    for (; !rs->eof(); rs->moveNext()) {
        QVariantList row;
        row.reserve(columns.size());
        for (int i = 0; i < columns.size(); ++i) row << rs->value(i);
        out.rows << row;
    }
    return out;
}

// A whole number as the cloud or the local database gives it: a number
// without fraction or a text of digits. Null (or empty text) is an empty
// value; anything else is unreadable.
struct Whole {
    bool ok = true;
    std::optional<qint64> value;
};

Whole wholeOf(const QVariant& v) {
    Whole w;
    if (!v.isValid() || v.isNull()) return w;
    switch (v.typeId()) {
    case QMetaType::Bool: w.ok = false; return w;
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = v.toDouble();
        if (!std::isfinite(d) || d != std::floor(d) || std::fabs(d) > 9.0e15) {
            w.ok = false;
            return w;
        }
        w.value = qint64(d);
        return w;
    }
    case QMetaType::QString: {
        const QString t = v.toString().trimmed();
        if (t.isEmpty()) return w;
        bool ok = false;
        const qint64 n = t.toLongLong(&ok);
        if (!ok) w.ok = false;
        else w.value = n;
        return w;
    }
    default: {
        bool ok = false;
        const qint64 n = v.toLongLong(&ok);
        if (!ok) w.ok = false;
        else w.value = n;
        return w;
    }
    }
}

QVariant toVariant(const std::optional<qint64>& v) { return v ? QVariant(*v) : QVariant(); }

// The local whole-number columns (and Id_Remoto) are 32 bits.
bool fitsLong(qint64 v) {
    return v >= std::numeric_limits<qint32>::min() && v <= std::numeric_limits<qint32>::max();
}
bool fitsWhole(const Whole& w) { return w.ok && (!w.value || fitsLong(*w.value)); }

// A text that fits a local text column; null stays null.
bool fitText(const QVariant& v, QVariant& out) {
    if (!v.isValid() || v.isNull()) {
        out = QVariant();
        return true;
    }
    const QString t = v.toString();
    if (t.size() > kMaxText) return false;
    out = t;
    return true;
}

QString idList(const QList<qint64>& ids, qsizetype from, qsizetype count) {
    QStringList parts;
    parts.reserve(count);
    for (qsizetype i = from; i < from + count; ++i) parts << sqlNumber(ids.at(i));
    return parts.join(u',');
}

// A milking as its five identifying values: the cloud row and the local
// milking are the same one when all agree (id_prg with Id included).
struct MilkingKey {
    qint64 idPrg = 0;
    QDate fecha;
    QString turno;
    std::optional<qint64> cabezas, litros;
    bool operator==(const MilkingKey&) const = default;
};

// A milking of the local queue.
struct Pending {
    qint64 id = 0;
    QDate fecha;
    QVariant usuario, turno, cabezas, litros;
    QString proceso;
    std::optional<qint64> remoto;
    MilkingKey key() const {
        return {id, fecha, turno.toString(), wholeOf(cabezas).value, wholeOf(litros).value};
    }
};

// The cloud rows of this client whose id_prg is one of the ids, by id_prg
// and in id order.
QMultiHash<qint64, std::pair<qint64, MilkingKey>> cloudCopies(CloudChannel& channel, const QList<qint64>& ids) {
    QMultiHash<qint64, std::pair<qint64, MilkingKey>> out;
    const QStringList cols = {QStringLiteral("id"),           QStringLiteral("id_prg"),
                              QStringLiteral("fecha"),        QStringLiteral("turno"),
                              QStringLiteral("total_cabezas"), QStringLiteral("total_litros")};
    for (qsizetype from = 0; from < ids.size(); from += kIdsPerStatement) {
        const qsizetype n = qMin(kIdsPerStatement, ids.size() - from);
        const CloudRows rows = readRows(
            channel,
            QStringLiteral("select id, id_prg, fecha, turno, total_cabezas, total_litros from cabezas_produccion "
                           "where cliente = ") +
                channel.clientIdSql() + QStringLiteral(" and id_prg in (") + idList(ids, from, n) +
                QStringLiteral(") order by id"),
            cols);
        for (const QVariantList& r : rows.rows) {
            const Whole id = wholeOf(r[0]), prg = wholeOf(r[1]);
            const std::optional<QDate> fecha = parseCloudDate(r[2]);
            if (!id.value || !prg.value || !fecha) continue;
            MilkingKey k{*prg.value, *fecha, r[3].toString(), wholeOf(r[4]).value, wholeOf(r[5]).value};
            out.insert(*prg.value, {*id.value, k});
        }
    }
    return out;
}

// The cloud id of a local milking among the copies: the last one (highest
// id) whose five values agree.
std::optional<qint64> matchCopy(const QMultiHash<qint64, std::pair<qint64, MilkingKey>>& copies, const Pending& p) {
    std::optional<qint64> found;
    const MilkingKey k = p.key();
    for (const auto& [cloudId, key] : copies.values(p.id))
        if (key == k && (!found || cloudId > *found)) found = cloudId;
    return found;
}

// The day of a local Fecha, whatever form the engine gives it in.
QDate localDate(const QVariant& v) {
    if (v.typeId() == QMetaType::QDateTime) return v.toDateTime().date();
    if (v.typeId() == QMetaType::QDate) return v.toDate();
    return parseCloudDate(v).value_or(QDate());
}

struct WriteFailed {};

void checkedWrite(CloudChannel& channel, const QString& sql) {
    if (!channel.write(sql)) throw WriteFailed{};
}

struct RunningGuard {
    RunningGuard() { g_running = true; }
    ~RunningGuard() { g_running = false; }
};

}  // namespace

bool milkSyncRunning() { return g_running; }

std::optional<QDate> parseCloudDate(const QVariant& value) {
    if (!value.isValid() || value.isNull()) return std::nullopt;
    if (value.typeId() == QMetaType::QDate) {
        const QDate d = value.toDate();
        return d.isValid() ? std::optional<QDate>(d) : std::nullopt;
    }
    if (value.typeId() == QMetaType::QDateTime) {
        const QDate d = value.toDateTime().date();
        return d.isValid() ? std::optional<QDate>(d) : std::nullopt;
    }
    if (value.typeId() != QMetaType::QString) return std::nullopt;
    static const QRegularExpression re(
        QStringLiteral("^(\\d{4})-(\\d{2})-(\\d{2})(?:[ T](\\d{2}):(\\d{2})(?::(\\d{2})(?:\\.\\d+)?)?)?$"));
    const QRegularExpressionMatch m = re.match(value.toString().trimmed());
    if (!m.hasMatch()) return std::nullopt;
    const QDate d(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    if (!d.isValid()) return std::nullopt;
    if (!m.captured(4).isEmpty() && !QTime(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt()).isValid())
        return std::nullopt;
    return d;
}

// ---------------------------------------------------------------------------
// Download

void Sincronizar_nuevos() {
    try {
        CloudChannel channel(variants::kMilkDownload);
        ChannelStart start = ChannelStart::Refused;
        try {
            start = channel.start();
        } catch (const VbError&) {
            start = ChannelStart::Refused;  // the cloud out of reach: the check could not be made
        }
        if (start != ChannelStart::Accepted) {
            ui::unloadFrmBack();
            showChannelStop(start);
            return;
        }
        if (!G().Conexion_Principal) return;
        db::Connection& local = *G().Conexion_Principal;

        const Whole top = wholeOf(local.scalar(QStringLiteral("select max(Id_Remoto) from Produccion_Lactea")));
        const qint64 n = top.value.value_or(0);
        const QString cli = channel.clientIdSql();
        const CloudRows milkings = readRows(
            channel,
            QStringLiteral("select id, fecha, usuario, turno, total_cabezas, total_litros, id_prg from "
                           "cabezas_produccion where cliente = ") +
                cli + QStringLiteral(" and id > ") + sqlNumber(n) + QStringLiteral(" order by id"),
            {QStringLiteral("id"), QStringLiteral("fecha"), QStringLiteral("usuario"), QStringLiteral("turno"),
             QStringLiteral("total_cabezas"), QStringLiteral("total_litros"), QStringLiteral("id_prg")});
        if (milkings.rows.isEmpty()) return;

        // Stored in cloud id order whatever order the reply came in: a run
        // that ends part-way leaves the high-water mark below every milking
        // it did not store.
        struct Offered {
            qint64 id;
            const QVariantList* row;
        };
        std::vector<Offered> offered;
        offered.reserve(size_t(milkings.rows.size()));
        for (const QVariantList& r : milkings.rows) {
            const Whole id = wholeOf(r[0]);
            if (id.ok && id.value && fitsLong(*id.value) && *id.value > n) offered.push_back({*id.value, &r});
        }
        if (offered.empty()) return;  // none this database can hold
        std::stable_sort(offered.begin(), offered.end(),
                         [](const Offered& a, const Offered& b) { return a.id < b.id; });
        const qint64 last = offered.back().id;

        const CloudRows lineRows = readRows(
            channel,
            QStringLiteral("select id, rodeo, cabezas, litros from detalle_cabezas_produccion where id in "
                           "(select id from cabezas_produccion where cliente = ") +
                cli + QStringLiteral(" and id > ") + sqlNumber(n) + QStringLiteral(" and id <= ") + sqlNumber(last) +
                QStringLiteral(") order by id"),
            {QStringLiteral("id"), QStringLiteral("rodeo"), QStringLiteral("cabezas"), QStringLiteral("litros")});
        if (!lineRows.ok) return;  // lines not known: nothing stored, the next run asks again
        QHash<qint64, QList<QVariantList>> lines;
        for (const QVariantList& r : lineRows.rows) {
            const Whole id = wholeOf(r[0]);
            if (id.value) lines[*id.value] << r;
        }

        // Pending new milkings of this desk: a cloud row that is one of them
        // was left by a push that failed part-way; the push claims it.
        QHash<qint64, MilkingKey> pendingNew;
        {
            auto rs = local.open(QStringLiteral("select Id, Fecha, Turno, Total_Cabezas, Total_Litros from "
                                                "Produccion_Lactea where Actualizado = 0 and Id_Remoto is null"),
                                 {}, db::LockType::ReadOnly);
            for (; !rs->eof(); rs->moveNext()) {
                const qint64 id = rs->value(0).toLongLong();
                pendingNew.insert(id, {id, localDate(rs->value(1)), rs->value(2).toString(),
                                       wholeOf(rs->value(3)).value, wholeOf(rs->value(4)).value});
            }
        }

        for (const Offered& o : offered) {
            const QVariantList& r = *o.row;
            const Whole cab = wholeOf(r[4]), lit = wholeOf(r[5]), prg = wholeOf(r[6]);
            const std::optional<QDate> fecha = parseCloudDate(r[1]);
            QVariant usuario, turno;
            // A milking these columns can never hold is passed over; the
            // others are stored all the same.
            if (!fecha || !fitsWhole(cab) || !fitsWhole(lit) || !fitText(r[2], usuario) || !fitText(r[3], turno))
                continue;
            if (prg.ok && prg.value && pendingNew.contains(*prg.value) &&
                pendingNew.value(*prg.value) == MilkingKey{*prg.value, *fecha, turno.toString(), cab.value, lit.value})
                continue;
            // Likewise a line: the milking keeps the lines that fit.
            QList<QVariantList> rows;
            for (const QVariantList& l : lines.value(o.id)) {
                QVariant rodeo;
                const Whole c = wholeOf(l[2]), li = wholeOf(l[3]);
                if (!fitText(l[1], rodeo) || !fitsWhole(c) || !fitsWhole(li)) continue;
                rows << QVariantList{rodeo, toVariant(c.value), toVariant(li.value)};
            }
            // What fails now is the database (locked, connection lost): the
            // milking is rolled back whole and the run ends, so that the next
            // one asks for it again.
            try {
                db::runTransaction(local, [&] {
                    local.execute(QStringLiteral("insert into Produccion_Lactea (Fecha, Usuario, Turno, "
                                                 "Total_Cabezas, Total_Litros, Actualizado, Proceso, Id_Remoto) "
                                                 "values (?, ?, ?, ?, ?, -1, 'DESCARGADO', ?)"),
                                  {QDateTime(*fecha, QTime(0, 0)), usuario, turno, toVariant(cab.value),
                                   toVariant(lit.value), o.id});
                    qint64 newId = local.lastInsertId();
                    if (newId <= 0)
                        newId = local.scalar(QStringLiteral("select max(Id) from Produccion_Lactea")).toLongLong();
                    for (const QVariantList& l : rows)
                        local.execute(QStringLiteral("insert into Detalle_Produccion_Lactea (Id, Rodeo, Cabezas, "
                                                     "Litros) values (?, ?, ?, ?)"),
                                      {newId, l[0], l[1], l[2]});
                });
            } catch (const VbError&) {
                return;
            }
        }
    } catch (...) {
        // The download reports nothing; the push goes on.
    }
}

// ---------------------------------------------------------------------------
// Upload

void Sincronizar_Produccion(bool quiet) {
    if (g_running) return;
    std::shared_ptr<db::Connection> keep = G().Conexion_Principal;
    // Its push commits here for good or not at all. Started from an event
    // that another job let through while it holds a transaction open on the
    // main connection, it would be a part of that job's transaction: it
    // waits for a later run, like a second start.
    if (keep && keep->transactionLevel() > 0) return;
    RunningGuard guard;
    int level = 0;
    auto rollback = [&] {
        if (level > 0 && keep) {
            try {
                keep->rollbackTrans();
            } catch (...) {
            }
        }
        level = 0;
    };
    try {
        if (!keep) raise(err::ObjectNotSet, QStringLiteral("No hay base de datos abierta"));
        db::Connection& local = *keep;
        CloudChannel channel(variants::kMilkUpload);
        const ChannelStart start = channel.start();
        if (start != ChannelStart::Accepted) {
            ui::unloadFrmBack();
            showChannelStop(start);
            return;
        }

        Sincronizar_nuevos();

        level = local.beginTrans();
        const QString cli = channel.clientIdSql();

        // The queue.
        QList<Pending> news, changed, deleted;
        {
            auto rs = local.open(QStringLiteral("select Id, Fecha, Usuario, Turno, Total_Cabezas, Total_Litros, "
                                                "Proceso, Id_Remoto from Produccion_Lactea where Actualizado = 0 "
                                                "order by Id"),
                                 {}, db::LockType::ReadOnly);
            for (; !rs->eof(); rs->moveNext()) {
                Pending p;
                p.id = rs->value(0).toLongLong();
                p.fecha = localDate(rs->value(1));
                p.usuario = rs->value(2);
                p.turno = rs->value(3);
                p.cabezas = rs->value(4);
                p.litros = rs->value(5);
                p.proceso = rs->value(6).toString().trimmed().toUpper();
                p.remoto = wholeOf(rs->value(7)).value;
                if (p.proceso == QLatin1String("ELIMINAR"))
                    deleted << p;
                else if (p.remoto)
                    changed << p;  // "MODIFICAR" (or a pending mark of a milking already in the cloud)
                else
                    news << p;  // "AGREGAR", or a change of a milking that never got its cloud id
            }
        }

        // Pending milkings without a cloud id that may be there already.
        QList<qint64> lookFor;
        for (const Pending& p : news) lookFor << p.id;
        for (const Pending& p : deleted)
            if (!p.remoto) lookFor << p.id;
        QHash<qint64, qint64> cloudIdOf;  // local Id -> cloud id
        QList<qint64> linesToClear;       // cloud ids whose lines are replaced
        if (!lookFor.isEmpty()) {
            const auto copies = cloudCopies(channel, lookFor);
            for (const Pending& p : news)
                if (const auto c = matchCopy(copies, p)) {
                    cloudIdOf.insert(p.id, *c);
                    linesToClear << *c;
                }
            for (Pending& p : deleted)
                if (!p.remoto) p.remoto = matchCopy(copies, p);
        }

        // New milkings: one INSERT, the last read first; then their ids.
        InsertBatch heads(QStringLiteral("cabezas_produccion"),
                          {QStringLiteral("cliente"), QStringLiteral("fecha"), QStringLiteral("usuario"),
                           QStringLiteral("turno"), QStringLiteral("total_cabezas"), QStringLiteral("total_litros"),
                           QStringLiteral("id_prg")});
        QList<qint64> inserted;
        for (const Pending& p : news) {
            if (cloudIdOf.contains(p.id)) continue;
            heads.prepend({channel.clientId(), p.fecha, p.usuario, p.turno, p.cabezas, p.litros, p.id});
            inserted << p.id;
        }
        if (!heads.isEmpty()) {
            checkedWrite(channel, heads.statement());
            const auto copies = cloudCopies(channel, inserted);
            for (const Pending& p : news)
                if (!cloudIdOf.contains(p.id))
                    if (const auto c = matchCopy(copies, p)) cloudIdOf.insert(p.id, *c);
        }

        // Changed milkings: their heads one by one.
        for (const Pending& p : changed) {
            checkedWrite(channel, QStringLiteral("update cabezas_produccion set fecha = ") + sqlValue(p.fecha) +
                                      QStringLiteral(", usuario = ") + sqlValue(p.usuario) +
                                      QStringLiteral(", turno = ") + sqlValue(p.turno) +
                                      QStringLiteral(", total_cabezas = ") + sqlValue(p.cabezas) +
                                      QStringLiteral(", total_litros = ") + sqlValue(p.litros) +
                                      QStringLiteral(" where cliente = ") + cli + QStringLiteral(" and id = ") +
                                      sqlNumber(*p.remoto));
            cloudIdOf.insert(p.id, *p.remoto);
            linesToClear << *p.remoto;
        }

        // Lines: the old ones out in one statement, all the new ones in one.
        for (qsizetype from = 0; from < linesToClear.size(); from += kIdsPerStatement)
            checkedWrite(channel, QStringLiteral("delete from detalle_cabezas_produccion where id in (") +
                                      idList(linesToClear, from, qMin(kIdsPerStatement, linesToClear.size() - from)) +
                                      u')');
        QList<qint64> withLines = cloudIdOf.keys();
        std::sort(withLines.begin(), withLines.end());
        InsertBatch lineBatch(QStringLiteral("detalle_cabezas_produccion"),
                              {QStringLiteral("id"), QStringLiteral("rodeo"), QStringLiteral("cabezas"),
                               QStringLiteral("litros")});
        for (qsizetype from = 0; from < withLines.size(); from += kIdsPerStatement) {
            auto rs = local.open(QStringLiteral("select Id, Rodeo, Cabezas, Litros from Detalle_Produccion_Lactea "
                                                "where Id in (") +
                                     idList(withLines, from, qMin(kIdsPerStatement, withLines.size() - from)) +
                                     QStringLiteral(") order by Id"),
                                 {}, db::LockType::ReadOnly);
            for (; !rs->eof(); rs->moveNext())
                lineBatch.prepend({cloudIdOf.value(rs->value(0).toLongLong()), rs->value(1), rs->value(2),
                                   rs->value(3)});
        }
        if (!lineBatch.isEmpty()) checkedWrite(channel, lineBatch.statement());

        // Deleted milkings: their cloud rows and lines, then here.
        QList<qint64> cloudGone, localGone;
        for (const Pending& p : deleted) {
            localGone << p.id;
            if (p.remoto) cloudGone << *p.remoto;
        }
        for (qsizetype from = 0; from < cloudGone.size(); from += kIdsPerStatement) {
            const QString ids = idList(cloudGone, from, qMin(kIdsPerStatement, cloudGone.size() - from));
            checkedWrite(channel, QStringLiteral("DELETE FROM cabezas_produccion where cliente = ") + cli +
                                      QStringLiteral(" and id in (") + ids + u')');
            checkedWrite(channel, QStringLiteral("delete from detalle_cabezas_produccion where id in (") + ids + u')');
        }

        // The local marks.
        for (auto it = cloudIdOf.cbegin(); it != cloudIdOf.cend(); ++it)
            local.execute(QStringLiteral("update Produccion_Lactea set Id_Remoto = ?, Actualizado = -1 where Id = ?"),
                          {it.value(), it.key()});
        for (qsizetype from = 0; from < localGone.size(); from += kIdsPerStatement) {
            const QString ids = idList(localGone, from, qMin(kIdsPerStatement, localGone.size() - from));
            local.execute(QStringLiteral("delete from Detalle_Produccion_Lactea where Id in (") + ids + u')');
            local.execute(QStringLiteral("delete from Produccion_Lactea where Id in (") + ids + u')');
        }

        local.commitTrans();
        level = 0;
        if (!quiet)
            ui::MsgBox(kMilkSyncOk, ui::Buttons::Ok, ui::Icon::Information, kMilkSyncOkTitle);
    } catch (const WriteFailed&) {
        rollback();
        ui::unloadFrmBack();
        ui::MsgBox(kMilkWriteFailed, ui::Buttons::Ok, ui::Icon::Critical, QStringLiteral("Error"));
    } catch (const VbError& e) {
        rollback();
        ui::unloadFrmBack();
        if (quiet) return;
        if (isNetworkError(e.number()))
            ui::MsgBox(kMilkNoConnection, ui::Buttons::Ok, ui::Icon::Exclamation, kMilkNoConnectionTitle);
        else
            ui::showError(e, QStringLiteral("CmdEnviar_Click"), QStringLiteral("FrmViajes"));
    } catch (const std::exception& e) {
        rollback();
        ui::unloadFrmBack();
        if (!quiet)
            ui::showError(VbError(err::InvalidProcedureCall, QString::fromUtf8(e.what())),
                          QStringLiteral("CmdEnviar_Click"), QStringLiteral("FrmViajes"));
    }
}

}  // namespace pellavo::exchange
