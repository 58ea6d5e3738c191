/*
 * Checks an edited herd and stores it together with its bunk readings and its place in the feeding
 * trips. validarRodeo judges the typed values without the database, and rechazoPorBase compares
 * the id with the stored herds; Grabar runs the latter inside its transaction and throws the
 * refusal. Grabar reads optional values without testing them, so validarRodeo must have accepted
 * the same rows first. It writes the herd, then the readings, then finds or creates a trip for
 * each placed row, and last removes the unloads and trips left over. The list of trip ids, one
 * entry per row, links those last steps.
 */
#include "herds/HerdSave.h"

#include <QtCore/QDateTime>
#include <cmath>

#include "core/db/Connection.h"
#include "core/db/RecordsetBase.h"
#include "herds/HeadCount.h"
#include "herds/HerdValues.h"

namespace pellavo::herds {

namespace {

// Only the digits 0 to 9 pass, so an empty text, "-3", "3,0" or "3 " is refused.
bool esEntero(const QString& t) {
    if (t.isEmpty()) return false;
    for (QChar c : t)
        if (c < u'0' || c > u'9') return false;
    return true;
}

// An existing herd whose id was changed counts as new, so its id is checked for digits and
// duplicates. One saved under its old id skips the digits check, even if that id holds letters.
bool idNuevo(const RodeoEditado& r) { return r.agregar || r.id != r.idAnterior; }

// The pointer leads into the caller's vector and holds only while that vector is unchanged. It is
// null when no reading has the name.
const FilaLectura* lecturaDe(const std::vector<FilaLectura>& lecturas, const QString& escenario) {
    for (const FilaLectura& l : lecturas)
        if (l.escenario == escenario) return &l;
    return nullptr;
}

// The scenario id of a row: that of the first reading of its name.
std::optional<qint64> escenarioDe(const std::vector<FilaLectura>& lecturas, const QString& escenario) {
    const FilaLectura* l = lecturaDe(lecturas, escenario);
    if (!l) return std::nullopt;
    bool ok = false;
    const qint64 id = l->idEscenario.toLongLong(&ok);
    // A failed conversion yields 0, so ok is what keeps an unreadable id from passing as scenario
    // 0.
    return ok ? std::optional<qint64>(id) : std::nullopt;
}

RechazoRodeo rechazo(const QString& mensaje, RechazoRodeo::Foco foco = RechazoRodeo::Foco::Ninguno,
                     MsgIcon icono = MsgIcon::Information, const QString& titulo = QStringLiteral("Guardar Corral")) {
    RechazoRodeo r;
    r.mensaje = mensaje;
    r.foco = foco;
    r.icono = icono;
    r.titulo = titulo;
    return r;
}

// Runs one step with a report of its own: a failure of it fails the save
// under its name. Another desk's lock passes as it is, so that the save can
// run again.
template <class F>
auto paso(const QString& nombre, F&& f) {
    // The two rethrowing handlers stand before the general one, as handlers are tried in order. A
    // PasoFallido from an inner step thus keeps that step's name instead of being wrapped again.
    try {
        return f();
    } catch (const db::LockConflict&) {
        throw;
    } catch (const PasoFallido&) {
        throw;
    } catch (const VbError& e) {
        throw PasoFallido(e, nombre);
    }
}

// Holds references to Grabar's connection and herd, so it must not outlive that call.
struct Contexto {
    db::Connection& conn;
    const RodeoEditado& r;
    QVariant orden;  // the herd's priority, 1 without one
    QDate hoy;
};

// Nueva_Descarga: appends the herd's unload.
void nuevaDescarga(Contexto& c, qint64 idViaje, double porc, const QVariant& orden) {
    paso(QStringLiteral("Nueva_Descarga"), [&] {
        // The id_corral column of this table holds the herd's id, here and in the other queries of
        // Grabar.
        c.conn.execute(QStringLiteral("insert into viajes_descarga (id_via, id_corral, porc, orden, agrupa) "
                                      "values (?, ?, ?, ?, -1)"),
                       {idViaje, c.r.id, porc, orden});
        return 0;
    });
}

// Nuevo_Viaje: a trip with every mixer operator and the herd's unload first.
qint64 nuevoViaje(Contexto& c, const FilaDistribucion& f, qint64 receta, qint64 escenario, const QTime& hora,
                  double porc) {
    const qint64 id = paso(QStringLiteral("Nuevo_Viaje"), [&] {
        // The time is stored as a date and time on VB's zero date. With libre at 0, the clean-up
        // at the end of Grabar may delete the trip once it has no unloads.
        c.conn.execute(QStringLiteral("insert into viajes (descripcion, fecha, hora, turno, receta, orden, escenario, "
                                      "libre) values (?, ?, ?, ?, ?, 1, ?, 0)"),
                       {f.receta, c.hoy, QDateTime(db::vbZeroDate(), hora), f.turno, receta, escenario});
        // The id must be read before the operators are inserted, since that insert could change
        // what the connection reports as last. An id of 0 or less stops the save, so that no
        // unload is tied to a trip that cannot be found.
        const qint64 nuevo = c.conn.lastInsertId();
        if (nuevo <= 0) raise(err::AdoProvider, QStringLiteral("La base de datos no dio el número del viaje nuevo"));
        c.conn.execute(QStringLiteral("insert into viajes_operarios (id_viaje, ID_OPE) "
                                      "select ?, id from usuario where operario in (-1, 1)"),
                       {nuevo});
        return nuevo;
    });
    // The order is 1 whatever the herd's priority: a herd with priority 5 still gets 1 in its new
    // trip, but 5 when it joins an existing one.
    nuevaDescarga(c, id, porc, 1);
    return id;
}

}  // namespace

// A row is left out when its percentage is empty or its kilos are exactly "0"; the comparison is
// on text, so "0,00" does not leave it out. Validation and saving both ask this, and must agree on
// which rows count.
bool sePlaza(const FilaDistribucion& f) { return !f.porc.isEmpty() && f.kg != QLatin1String("0"); }

std::optional<RechazoRodeo> validarRodeo(const RodeoEditado& r, const std::vector<FilaLectura>& lecturas,
                                         const std::vector<FilaDistribucion>& filas, const ListaRecetas& lista) {
    using Foco = RechazoRodeo::Foco;
    // The checks run in order and the first refusal is returned, so the user sees one problem at a
    // time.
    if (r.descripcion.isEmpty()) return rechazo(QStringLiteral("El campo Descripcion no puede ser nulo"), Foco::Descripcion);
    if (r.id.isEmpty()) return rechazo(QStringLiteral("El campo id Corral no puede ser nulo"), Foco::Id);
    if (r.idCategoria == 0) return rechazo(QStringLiteral("Seleccione una categoria"), Foco::Categoria);
    if (idNuevo(r) && !esEntero(r.id))
        return rechazo(QStringLiteral("El Id Rodeo debe ser un número entero"), Foco::Id);
    // An empty head count is accepted here and stored as 0 by Grabar.
    if (!r.cabezas.isEmpty()) {
        const Entrada e = leerCabezas(r.cabezas);
        if (!e.rechazo.isEmpty()) return rechazo(e.rechazo, Foco::Cabezas);
    }
    for (const FilaLectura& l : lecturas) {
        // Readings that will not be stored may hold anything. Grabar uses the same test and then
        // reads both numbers without checking them.
        if (!seGuarda(l)) continue;
        if (!numeroDe(l.kg) || !numeroDe(l.lectura))
            return rechazo(QStringLiteral("La lectura de comederos del escenario ") + l.escenario +
                               QStringLiteral(" debe tener números en KgMS/Cab y Lectura"),
                           Foco::Ninguno, MsgIcon::Exclamation);
    }
    for (const FilaDistribucion& f : filas) {
        if (!sePlaza(f)) continue;
        // These four checks cover what Grabar takes for granted in a placed row: a valid time, a
        // scenario with a readable id, a known recipe and a numeric percentage. A row accepted
        // without one of them would make Grabar read an empty optional or a null pointer.
        if (!horaDeCelda(f.hora).isValid())
            return rechazo(QStringLiteral("Ingrese una Hora Valida"), Foco::Ninguno, MsgIcon::Exclamation,
                           QStringLiteral("Hora Invalida"));
        if (!escenarioDe(lecturas, f.escenario))
            return rechazo(QStringLiteral("No selecciono escenario para una distribucion de alimentos, no se guardaran "
                                          "los cambios"),
                           Foco::Ninguno, MsgIcon::Exclamation);
        if (!lista.porNombre(f.receta))
            return rechazo(QStringLiteral("No selecciono Receta para una distribucion de alimentos, no se guardaran "
                                          "los cambios"),
                           Foco::Ninguno, MsgIcon::Exclamation);
        if (!numeroDe(f.porc))
            return rechazo(QStringLiteral("El % Receta de una distribucion de alimentos debe ser un número"),
                           Foco::Ninguno, MsgIcon::Exclamation);
    }
    return std::nullopt;
}

std::optional<RechazoRodeo> rechazoPorBase(db::Connection& conn, const RodeoEditado& r) {
    const int conEseId = conn.scalar(QStringLiteral("select count(*) from rodeos where id = ?"), {r.id}).toInt();
    // A changed id only has to be free; whether the old row still exists is settled in Grabar,
    // which inserts the herd if it is gone.
    if (idNuevo(r) && conEseId > 0)
        return rechazo(QStringLiteral("Ya existe un rodeo con el Id ") + r.id, RechazoRodeo::Foco::Id);
    if (!idNuevo(r) && conEseId == 0)
        return rechazo(QStringLiteral("No se puede modificar el rodeo, no se a encontrado el Id"),
                       RechazoRodeo::Foco::Ninguno, MsgIcon::Exclamation);
    return std::nullopt;
}

std::vector<QString> Grabar(db::Connection& conn, const RodeoEditado& r, const std::vector<FilaLectura>& lecturas,
                            const std::vector<FilaDistribucion>& filas, const ListaRecetas& lista, const QDate& hoy) {
    std::vector<QString> ids;
    db::runTransaction(conn, [&] {
        // Starting from an empty list lets the body run again without doubling the entries. Each
        // row first puts in the trip id it came with, so ids[i] always belongs to filas[i].
        ids.clear();
        for (const FilaDistribucion& f : filas) ids.push_back(f.idVia);
        // Checked before the first write and within the same transaction as the writes.
        if (const auto no = rechazoPorBase(conn, r)) throw RodeoRechazado(*no);

        // The herd row.
        QVariant prioridad;
        // A priority that is not a number leaves this null: the herd row stores null, while its
        // unloads take order 1.
        if (const std::optional<double> p = numeroDe(r.prioridad)) prioridad = qint32(std::nearbyint(*p));
        // The order must follow the columns of both statements below. The update takes the old id
        // as one more value, for its where clause.
        const db::Params valores = {r.id,
                                    r.idCategoria,
                                    r.descripcion,
                                    r.produce ? -1 : 0,
                                    r.consumo,
                                    r.entrega ? -1 : 0,
                                    r.cabezas.isEmpty() ? 0 : leerCabezas(r.cabezas).valor,
                                    r.idActividad,
                                    r.idCorral,
                                    prioridad,
                                    r.exportacion};
        const QString insertar = QStringLiteral(
            "insert into rodeos (id, id_cat, descripcion, produce, consumo, entrega, cabezas, actividad, corral, "
            "Prioridad, id_exp) values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
        const QString actualizar = QStringLiteral(
            "update rodeos set id = ?, id_cat = ?, descripcion = ?, produce = ?, consumo = ?, entrega = ?, cabezas = ?, "
            "actividad = ?, corral = ?, Prioridad = ?, id_exp = ? where id = ?");
        if (r.agregar) {
            conn.execute(insertar, valores);
        } else if (r.id == r.idAnterior) {
            conn.execute(actualizar, valores + db::Params{r.idAnterior});
        } else {
            // A changed id: the herd keeps its row, and its unloads and
            // leftover links follow it to the new id.
            const bool estaba =
                conn.scalar(QStringLiteral("select count(*) from rodeos where id = ?"), {r.idAnterior}).toInt() > 0;
            if (estaba) conn.execute(actualizar, valores + db::Params{r.idAnterior});
            else conn.execute(insertar, valores);
            // This must come before the rows are placed, because the search for a row's earlier
            // trip uses the new id. With the unloads still under the old id, no row would find its
            // trip.
            conn.execute(QStringLiteral("update viajes_descarga set id_corral = ? where id_corral = ?"),
                         {r.id, r.idAnterior});
            conn.execute(QStringLiteral("update sobrantes_x_rodeos set id_rodeo = ? where id_rodeo = ?"),
                         {r.id, r.idAnterior});
            // The old id's readings are dropped and not moved, since the grid's readings are
            // inserted again under the new id.
            conn.execute(QStringLiteral("delete from lectura_comederos where id_cor = ?"), {r.idAnterior});
        }

        // The bunk readings, as the grid holds them.
        conn.execute(QStringLiteral("delete from lectura_comederos where id_cor = ?"), {r.id});
        for (const FilaLectura& l : lecturas) {
            if (!seGuarda(l)) continue;
            conn.execute(QStringLiteral("insert into lectura_comederos (id_cor, escenario, kgcab, porc) values (?, ?, ?, ?)"),
                         {r.id, l.idEscenario.toLongLong(), *numeroDe(l.kg), *numeroDe(l.lectura)});
        }

        // Each distribution row in its trip.
        Contexto c{conn, r, nulo(prioridad) ? QVariant(1) : prioridad, hoy};
        for (size_t i = 0; i < filas.size(); ++i) {
            const FilaDistribucion& f = filas[i];
            // A row that is not placed keeps its trip id in ids, so the unload it already had is
            // not removed further down.
            if (!sePlaza(f)) continue;
            const qint64 escenario = *escenarioDe(lecturas, f.escenario);
            const qint64 receta = lista.porNombre(f.receta)->id;
            const QTime hora = horaDeCelda(f.hora);
            const double porc = *numeroDe(f.porc);

            // The trip the row had: kept while it still has the row's four
            // values, left otherwise (remembered for deletion when the herd
            // was its only unload).
            qint64 dejado = 0;
            bool ok = false;
            const qint64 anterior = f.idVia.toLongLong(&ok);
            // A row without a readable trip id is treated as new and goes straight to the search
            // for a matching trip.
            if (ok) {
                auto rs = conn.open(QStringLiteral("select v.hora, v.receta, v.turno, v.escenario from viajes_descarga d, "
                                                   "viajes v where d.id_via = v.id and d.id_corral = ? and d.id_via = ?"),
                                    {r.id, anterior}, db::LockType::ReadOnly);
                // No result means that the herd no longer has an unload in that trip, or that the
                // trip is gone; the row is then handled as new.
                if (!rs->eof()) {
                    // The time is compared as text, so the cell must be written the way horaTexto
                    // writes it to count as unchanged.
                    const bool mismo = horaTexto(rs->value(0)) == f.hora && rs->value(1).toLongLong() == receta &&
                                       texto(rs->value(2)) == f.turno && rs->value(3).toLongLong() == escenario;
                    rs->close();
                    if (mismo) {
                        conn.execute(QStringLiteral("update viajes_descarga set porc = ?, orden = ?, agrupa = -1 "
                                                    "where id_via = ? and id_corral = ?"),
                                     {porc, c.orden, anterior, r.id});
                        ids[i] = QString::number(anterior);
                        continue;
                    }
                    const int otras = conn.scalar(QStringLiteral("select count(*) from viajes_descarga where id_via = ? "
                                                                 "and id_corral <> ?"),
                                                  {anterior, r.id})
                                          .toInt();
                    // If trip 40 feeds herds 3 and 5 and herd 3's row changes its time, only herd
                    // 3's unload is deleted and the trip stays for herd 5. If herd 3 was alone,
                    // trip 40 is remembered instead and deleted later, once the new trip is known
                    // and can take over its leftovers.
                    if (otras == 0) dejado = anterior;
                    else conn.execute(QStringLiteral("delete from viajes_descarga where id_via = ? and id_corral = ?"),
                                      {anterior, r.id});
                }
            }

            // The trip with the row's four values, compared exactly.
            qint64 igual = 0;
            {
                auto rs = conn.open(QStringLiteral("select id, hora, turno from viajes where receta = ? and escenario = ? "
                                                   "order by id"),
                                    {receta, escenario}, db::LockType::ReadOnly);
                // The loop stops at the first match, which is the lowest id, and passes over the
                // trip being left.
                for (; !rs->eof() && igual == 0; rs->moveNext())
                    if (rs->value(0).toLongLong() != dejado && horaTexto(rs->value(1)) == f.hora &&
                        texto(rs->value(2)) == f.turno)
                        igual = rs->value(0).toLongLong();
            }
            qint64 destino = 0;
            // A matching trip that already has an unload of this herd is not used. Two rows with
            // the same four values therefore end in two trips: the first may join trip 12, and the
            // second finds the herd already there and gets a new one.
            if (igual != 0 && conn.scalar(QStringLiteral("select count(*) from viajes_descarga where id_via = ? and "
                                                         "id_corral = ?"),
                                          {igual, r.id})
                                      .toInt() == 0) {
                nuevaDescarga(c, igual, porc, c.orden);
                destino = igual;
            } else {
                destino = nuevoViaje(c, f, receta, escenario, hora, porc);
            }
            // The leftovers must be moved before the trip is deleted, while their rows can still
            // be found by its id.
            if (dejado != 0) {
                conn.execute(QStringLiteral("update viajes_sobrantes set id_viaje = ? where id_viaje = ?"),
                             {destino, dejado});
                conn.execute(QStringLiteral("delete from viajes where id = ?"), {dejado});
            }
            // Replacing the old id also settles the fate of the unload left in the previous trip:
            // unless another row lists that trip, the next step removes it.
            ids[i] = QString::number(destino);
        }

        // Unloads of the herd that no row lists.
        QStringList quitar;
        {
            auto rs = conn.open(QStringLiteral("select id_via from viajes_descarga where id_corral = ?"), {r.id},
                                db::LockType::ReadOnly);
            for (; !rs->eof(); rs->moveNext()) {
                const QString v = texto(rs->value(0));
                // Both sides are compared as text. One entry per trip is enough, as the delete
                // below takes out every unload of the herd in it.
                if (std::find(ids.begin(), ids.end(), v) == ids.end() && !quitar.contains(v)) quitar << v;
            }
        }
        // This comes before the deletion of empty trips, because losing this herd's unload may be
        // what empties one.
        for (const QString& v : quitar)
            conn.execute(QStringLiteral("delete from viajes_descarga where id_via = ? and id_corral = ?"),
                         {v.toLongLong(), r.id});

        // Trips left without unloads, in the whole database, unless free.
        conn.execute(QStringLiteral("delete from viajes where libre = 0 and not exists "
                                    "(select d.id_via from viajes_descarga d where d.id_via = viajes.id)"));
    });
    // Placed rows carry the id of the trip they ended in, and the others the id they came with.
    return ids;
}

}  // namespace pellavo::herds
