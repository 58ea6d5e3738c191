/*
 * Keeps the mixers table: reads it whole, adds, changes or deletes one row, or swaps all the rows
 * for a given list. Every value travels as text through bound parameters; for a single-field
 * change the column name comes from the fixed switch in columna. The functions hold no state of
 * their own and work on the connection the caller passes. Only the full replacement checks text
 * lengths before it writes.
 */
#include "recipes/Mixers.h"

#include "core/db/Connection.h"
#include "core/vb/VbError.h"

namespace pellavo::recipes {

namespace {

QString textoMixers(const QVariant& v) { return v.isValid() && !v.isNull() ? v.toString() : QString(); }

QString columna(CampoMixer campo) {
    switch (campo) {
    case CampoMixer::Nombre: return QStringLiteral("nombre");
    case CampoMixer::DirCaja: return QStringLiteral("dir_caja");
    case CampoMixer::Calibracion: return QStringLiteral("calibracion");
    case CampoMixer::PesoCon: return QStringLiteral("peso_con");
    case CampoMixer::Tara: return QStringLiteral("tara");
    }
    // Reached only by a value outside the five cases; the empty name leaves Modificar_Mixer's
    // update without a column.
    return {};
}

}  // namespace

std::vector<Mixer> Leer_Mixers(db::Connection& conn) {
    std::vector<Mixer> out;
    auto rs = conn.open(QStringLiteral("select Id, dir_caja, nombre, calibracion, peso_con, tara from mixers order by Id"),
                        {}, db::LockType::ReadOnly);
    // Read by position: nombre is column 2 and goes in ahead of dir_caja, column 1, so a change to
    // the select must be matched here.
    for (; !rs->eof(); rs->moveNext())
        out.push_back({rs->value(0).toLongLong(), textoMixers(rs->value(2)), textoMixers(rs->value(1)), textoMixers(rs->value(3)),
                       textoMixers(rs->value(4)), textoMixers(rs->value(5))});
    return out;
}

qint64 Agregar_Mixer(db::Connection& conn, const Mixer& m) {
    qint64 id = 0;
    db::runTransaction(conn, [&] {
        conn.execute(
            QStringLiteral("insert into mixers (dir_caja, nombre, calibracion, peso_con, tara) values (?, ?, ?, ?, ?)"),
            {m.dirCaja, m.nombre, m.calibracion, m.pesoCon, m.tara});
        // Asked inside the transaction, right after the insert on the same connection, so that no
        // other insert on it comes between.
        id = conn.lastInsertId();
    });
    return id;
}

void Modificar_Mixer(db::Connection& conn, qint64 id, CampoMixer campo, const QString& valor) {
    conn.execute(QStringLiteral("update mixers set ") + columna(campo) + QStringLiteral(" = ? where id = ?"), {valor, id});
}

void Eliminar_Mixer(db::Connection& conn, qint64 id) {
    conn.execute(QStringLiteral("delete from mixers where id = ?"), {id});
}

void Reemplazar_Mixers(db::Connection& conn, const std::vector<Mixer>& mixers) {
    // Counted in QString's UTF-16 units: 255 pass, 256 raise.
    constexpr int kLargo = 255;
    // The same refusal on both engines (the file database keeps any length),
    // before anything is written.
    for (const Mixer& m : mixers) {
        const std::pair<const char*, const QString*> campos[] = {{"dir_caja", &m.dirCaja},
                                                                  {"nombre", &m.nombre},
                                                                  {"calibracion", &m.calibracion},
                                                                  {"peso_con", &m.pesoCon},
                                                                  {"tara", &m.tara}};
        for (const auto& [columna, valor] : campos)
            if (valor->size() > kLargo)
                raise(err::AdoMultipleStep,
                      QStringLiteral("El valor de %1 del mixer «%2» tiene %3 caracteres; la tabla Mixers admite %4")
                          .arg(QLatin1String(columna), m.nombre.left(40))
                          .arg(valor->size())
                          .arg(kLargo));
    }
    const QString insert =
        QStringLiteral("insert into mixers (dir_caja, nombre, calibracion, peso_con, tara) values (?, ?, ?, ?, ?)");
    db::runTransaction(conn, [&] {
        // The ids in the list are not written, so ids held from before the call no longer identify
        // these mixers. An empty list just empties the table.
        conn.execute(QStringLiteral("delete from mixers"));
        for (const Mixer& m : mixers) conn.execute(insert, {m.dirCaja, m.nombre, m.calibracion, m.pesoCon, m.tara});
    });
}

// Works on a copy and does not check that the text is a number: "12,5" gives "12.5".
QString Numero_Con_Punto(const QString& t) {
    QString out = t;
    out.replace(QLatin1Char(','), QLatin1Char('.'));
    return out;
}

}  // namespace pellavo::recipes
