/*
 * Turns the listed trips and the master tables into one batch of text rows per remote table, plus
 * a single ordered stream of records for the tablet. A builder object lives for one call of
 * armarPrograma: it takes the trips first, remembering the recipes they use, and then reads the
 * master tables, writing those recipes out along the way. Both outputs are filled by the same row
 * method, so the cloud and the tablet get the same values and differ in quoting and in which
 * tables they receive. The section table, indexed by the enum, supplies remote names, column lists
 * and tablet tags. The deletes, the insert statements and the tablet message are rendered
 * separately from it and from the finished batches.
 */
#include "trips/dispatch/program/ProgramRecords.h"

#include <QtCore/QHash>
#include <QtCore/QSet>
#include <cmath>

#include "core/db/Connection.h"
#include "core/db/TabletFold.h"
#include "core/settings/TextFile.h"
#include "core/vb/Format.h"
#include "exchange/CloudSql.h"
#include "trips/planning/TripInputs.h"
#include "trips/planning/TripPrices.h"
#include "users/UsersTables.h"

namespace pellavo::program {

namespace {

using planning::FilaDetalle;
using planning::TipoFila;
using planning::ViajeListado;

using planning::kNoExiste;


// A yes/no column as stored (-1, 1, true, "true"...).
bool verdadero(const QVariant& v) {
    if (IsNull(v)) return false;
    if (v.typeId() == QMetaType::Bool) return v.toBool();
    if (v.typeId() == QMetaType::QString) {
        const QString t = v.toString().trimmed().toLower();
        if (t == QLatin1String("true") || t == QLatin1String("verdadero")) return true;
        bool ok = false;
        const double d = t.toDouble(&ok);
        return ok && d != 0;
    }
    return v.toDouble() != 0;
}

QString texto(const QVariant& v) { return exchange::sqlValueText(v); }

// A number column whose decimal comma goes as a point; nothing when empty.
std::optional<QString> numero(const QVariant& v) {
    // An empty result tells the caller to leave the whole row out, so a blank never reaches a
    // numeric column. "12,5" comes back as "12.5".
    if (IsNull(v)) return std::nullopt;
    QString t = exchange::sqlValueText(v).trimmed();
    if (t.isEmpty()) return std::nullopt;
    t.replace(u',', u'.');
    return t;
}

// A figure as the list shows it ("#,##0.00"), with a point and no grouping.
QString dosDecimales(double v) {
    // Rounds half away from zero before formatting, so 12.346 gives "12.35". A small negative such
    // as -0.004 rounds to minus zero, and the comparison with 0 turns it into "0.00" instead of
    // "-0.00".
    const double r = std::round(v * 100.0) / 100.0;
    return QString::number(r == 0 ? 0.0 : r, 'f', 2);
}

// Null, or a value that does not convert to a date, gives empty text, and the column then goes as
// ''. A pure date is formatted directly; anything else passes through a date-time and loses its
// time part.
QString fecha(const QVariant& v) {
    if (IsNull(v)) return {};
    if (v.typeId() == QMetaType::QDate) return v.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    return v.toDateTime().date().toString(QStringLiteral("yyyy-MM-dd"));
}

// Same rule as fecha for null. Seconds are cut, not rounded: 06:45:59 gives "06:45".
QString hora(const QVariant& v) {
    if (IsNull(v)) return {};
    if (v.typeId() == QMetaType::QTime) return v.toTime().toString(QStringLiteral("HH:mm"));
    return v.toDateTime().time().toString(QStringLiteral("HH:mm"));
}

// Renders one row and leaves a trailing comma on purpose: {"7", "d'oro"} becomes ('7','d''oro'),
// with the comma included. Lote::sentencia relies on that comma to join rows and removes the last
// one; the tablet record keeps it.
QString unir(const QStringList& valores, bool sql) {
    QString out = QStringLiteral("('");
    for (qsizetype i = 0; i < valores.size(); ++i) {
        if (i) out += QStringLiteral("','");
        QString v = valores[i];
        // The cloud doubles both; the tablet reads a backslash as it is.
        if (sql) v.replace(u'\\', QLatin1String("\\\\"));
        // Applies to both renderings, since a lone quote inside a value would end the value early.
        v.replace(u'\'', QLatin1String("''"));
        out += v;
    }
    out += QStringLiteral("'),");
    return out;
}

// Collects the programme in two phases: viaje() for each trip, then maestros() once. The order
// matters because viaje() fills the recipe lists that maestros() writes out through recetas(); run
// the other way round, both recipe tables would stay empty.
class Armado {
public:
    Armado(const DatosEnvio& d) : m_cliente(QString::number(d.cliente)), m_pres(QString::number(d.idPrescripcion)) {
        // Stamps each batch with the table of its index. sentencia() finds the table name and
        // columns through this field, so without it the batches would keep the default, Viajes.
        for (int i = 0; i < kSecciones; ++i) p.lotes[size_t(i)].tabla = Tabla(i);
    }

    // The one place where rows enter the programme. The values must follow the section's column
    // list without its first column, the client, which is added here. The stream keeps building
    // order across tables, so a trip is followed by its own unloads and leftovers, while the
    // batches group rows by table.
    void fila(Tabla t, QStringList valores) {
        valores.prepend(m_cliente);
        const Seccion& s = seccion(t);
        // A section without a tag is skipped for the tablet but still goes into its batch. The
        // tuple is rendered before the next line moves the values away.
        if (!s.etiqueta.isEmpty()) p.flujo.push_back({s.etiqueta, tuplaTableta(valores)});
        p.lotes[size_t(t)].filas.push_back(std::move(valores));
    }

    // A recipe as first met in a trip; without ms it is remembered but gets no row in recetas().
    struct Receta {
        qint64 id;
        QString nombre;
        std::optional<double> ms;
    };
    // One ingredient of a recipe, held back until the trips are done because the same recipe may
    // appear in several of them.
    struct LineaReceta {
        qint64 receta;
        QString alimento, nombre;
        std::optional<double> porcentaje;
        qint64 secuencia;
    };

    // Writes the trip's own row, then one row per child line by type, and sets recipe data aside
    // for recetas(). The pointer in f must not be null.
    void viaje(const FilaPrograma& f) {
        const ViajeListado& v = *f.viaje;
        const QString id = QString::number(v.id);
        const QString dia = fecha(v.fecha);
        const QString turno = v.celdas.value(3);
        // The kilograms as the list rounds them; a trip of a deleted recipe
        // has none and goes with 0.
        const QString kilos = v.kilos ? QString::number(qint64(std::llround(*v.kilos))) : QStringLiteral("0");
        // The order column takes the position in the list, so gaps between trips are normal. The
        // recal column is fixed at 1.
        fila(Tabla::Viajes, {id, dia, turno, QString::number(v.idReceta), kilos, QString::number(f.posicion),
                             QStringLiteral("1"), hora(v.hora), v.celdas.value(4), m_pres});
        // The first trip that uses a recipe settles its name and ms; later trips with the same
        // recipe add nothing here.
        if (!m_recetasVistas.contains(v.idReceta)) {
            m_recetasVistas.insert(v.idReceta);
            m_recetas.push_back({v.idReceta, v.celdas.value(5), v.ms});
        }
        for (const FilaDetalle& h : v.hijos) {
            switch (h.tipo) {
            case TipoFila::Encabezado: break;
            case TipoFila::Alimento: {
                const QString ali = h.celdas.value(1);
                // The key is recipe plus feed, so two trips of recipe 5 that both carry feed 9
                // yield a single ingredient line. The first one met is kept, including its
                // percentage, even when that percentage is missing.
                const QPair<qint64, QString> clave{v.idReceta, ali};
                if (m_lineasVistas.contains(clave)) break;
                m_lineasVistas.insert(clave);
                m_lineas.push_back({v.idReceta, ali, h.celdas.value(2), h.porcentaje, h.secuencia});
                break;
            }
            case TipoFila::Sobrante:
                // A share the leftover line does not hold cannot go as a number.
                if (h.porcentaje)
                    fila(Tabla::Sobrantes,
                         {id, h.celdas.value(1), dosDecimales(*h.porcentaje), QString::number(h.secuencia)});
                break;
            case TipoFila::Rodeo:
                // The percentage column is always sent as 0; the amount travels in kilograms, with
                // 0 when the herd line has none.
                fila(Tabla::Descarga, {id, dia, turno, h.celdas.value(1), QStringLiteral("0"),
                                       exchange::sqlNumber(h.kilos.value_or(0)), QString::number(h.secuencia)});
                break;
            // Here the operator comes before the trip id, unlike the other trip children, because
            // the column list has them in that order.
            case TipoFila::Operario: fila(Tabla::OperariosViajes, {h.celdas.value(1), id}); break;
            }
        }
        ++p.viajes;
    }

    // Runs from maestros() once all trips are in. All recipes are written before any ingredient
    // line. A recipe without ms gets no row of its own, yet its ingredient lines that have a
    // percentage still go.
    void recetas() {
        for (const Receta& r : m_recetas)
            if (r.ms) fila(Tabla::Recetas, {QString::number(r.id), r.nombre, dosDecimales(*r.ms)});
        for (const LineaReceta& l : m_lineas)
            if (l.porcentaje)
                fila(Tabla::DetalleReceta, {QString::number(l.receta), l.alimento, l.nombre, dosDecimales(*l.porcentaje),
                                            QString::number(l.secuencia)});
    }

    // Reads the master tables without narrowing them to what the trips use. The order of the
    // blocks sets the order of these records in the tablet stream; the batches do not depend on
    // it, as each is picked by table.
    void maestros(db::Connection& conn) {
        {
            auto rs = conn.open(QStringLiteral("select id, descripcion, cabezas, id_cat, actividad, corral, produce from rodeos"),
                                {}, db::LockType::ReadOnly);
            for (; !rs->eof(); rs->moveNext())
                fila(Tabla::Rodeos, {texto(rs->value(0)), texto(rs->value(1)), texto(rs->value(2)), texto(rs->value(3)),
                                     texto(rs->value(4)), texto(rs->value(5)),
                                     verdadero(rs->value(6)) ? QStringLiteral("1") : QStringLiteral("0")});
        }
        {
            auto rs = conn.open(QStringLiteral("select id, descripcion from actividad"), {}, db::LockType::ReadOnly);
            for (; !rs->eof(); rs->moveNext()) fila(Tabla::Actividades, {texto(rs->value(0)), texto(rs->value(1))});
        }
        // Placed between activities and operators so that the recipes take their section's place
        // in the stream.
        recetas();
        {
            // The operators' password for the peers, never the login's.
            const QHash<qint64, QString> claves = users::clavesTableta(conn);
            // The flag is stored as -1 for yes, so comparing with 1 would find none of those rows.
            auto rs = conn.open(QStringLiteral("select id, nick, apellido, nombre from usuario where operario = -1"), {},
                                db::LockType::ReadOnly);
            for (; !rs->eof(); rs->moveNext()) {
                const qint64 id = rs->value(0).toLongLong();
                // An operator with no entry in claves is still sent, with an empty password. The
                // last column joins surname and first name as "surname, name".
                fila(Tabla::Operarios, {texto(rs->value(0)), texto(rs->value(1)), claves.value(id),
                                        texto(rs->value(2)) + QStringLiteral(", ") + texto(rs->value(3))});
            }
        }
        {
            // Prices are loaded before the loop, and the look-ups below work on that object
            // without being handed the connection.
            const planning::PreciosAlimentos precios = planning::PreciosAlimentos::leer(conn);
            planning::AvisoPrecios aviso;
            auto rs = conn.open(QStringLiteral("select id, descripcion, ms, alimento from alimentos"), {},
                                db::LockType::ReadOnly);
            for (; !rs->eof(); rs->moveNext()) {
                const std::optional<QString> ms = numero(rs->value(2));
                // Feeds without ms are dropped before their price is looked up, so they cannot
                // cause a price warning.
                if (!ms) continue;
                const qint64 id = rs->value(0).toLongLong();
                // The alimento flag chooses the look-up. The one for unflagged rows also gets the
                // notice object, which can record a failure while the row is still written with
                // the price returned.
                const double precio =
                    verdadero(rs->value(3)) ? precios.Buscar_Precio(id) : precios.Buscar_Precio_C(id, &aviso);
                fila(Tabla::Alimentos, {texto(rs->value(0)), texto(rs->value(1)), *ms, exchange::sqlNumber(precio)});
            }
            // Hands the notice to the caller as part of the result instead of stopping the build.
            p.avisoPrecios = aviso.tomar();
        }
        {
            // These rows come from the same table as the feeds above, so an active concentrate
            // that has both ms and a total appears in both batches.
            auto rs = conn.open(
                QStringLiteral("select id, descripcion, mezcla, total from alimentos where concentrado = -1 and inactivo = 0"),
                {}, db::LockType::ReadOnly);
            for (; !rs->eof(); rs->moveNext()) {
                const std::optional<QString> total = numero(rs->value(3));
                if (!total) continue;
                fila(Tabla::Concentrados, {texto(rs->value(0)), texto(rs->value(1)),
                                           verdadero(rs->value(2)) ? QStringLiteral("1") : QStringLiteral("0"), m_pres,
                                           *total});
            }
        }
        {
            // Each component's name by one join rather than a look-up per line.
            auto rs = conn.open(QStringLiteral("select d.id_con, d.id_ali, a.id, a.descripcion, d.prop, d.orden "
                                               "from detalle_concentrado d left join alimentos a on a.id = d.id_ali"),
                                {}, db::LockType::ReadOnly);
            for (; !rs->eof(); rs->moveNext()) {
                const std::optional<QString> prop = numero(rs->value(4));
                if (!prop) continue;
                // A null feed id goes as 0. Such a line matches nothing in the join, so it also
                // gets the "does not exist" name below.
                const qint64 idAli = IsNull(rs->value(1)) ? 0 : qint64(std::llround(rs->value(1).toDouble()));
                // Tests the joined id, not the description: a null id means the feed is gone,
                // while a feed that exists with an empty description keeps its own text.
                const QString nombre = IsNull(rs->value(2)) ? kNoExiste : texto(rs->value(3));
                fila(Tabla::DetalleConcentrado,
                     {texto(rs->value(0)), QString::number(idAli), nombre, *prop, texto(rs->value(5))});
            }
        }
        {
            auto rs = conn.open(QStringLiteral("select id, descripcion from escenarios"), {}, db::LockType::ReadOnly);
            for (; !rs->eof(); rs->moveNext()) fila(Tabla::Escenarios, {texto(rs->value(0)), texto(rs->value(1))});
        }
        {
            auto rs = conn.open(QStringLiteral("select id_cor, escenario, kgcab, porc from lectura_comederos"), {},
                                db::LockType::ReadOnly);
            for (; !rs->eof(); rs->moveNext()) {
                const std::optional<QString> kg = numero(rs->value(2));
                const std::optional<QString> porc = numero(rs->value(3));
                // Both figures are required; a reading with just one of them is left out.
                if (!kg || !porc) continue;
                fila(Tabla::LecturaComederos, {texto(rs->value(0)), texto(rs->value(1)), *kg, *porc});
            }
        }
    }

    // Public so that armarPrograma can move the finished result out.
    Programa p;

private:
    QString m_cliente, m_pres;
    std::vector<Receta> m_recetas;
    // Answers quickly whether a recipe was seen, while the vector beside it keeps the order in
    // which recipes were first met.
    QSet<qint64> m_recetasVistas;
    std::vector<LineaReceta> m_lineas;
    QSet<QPair<qint64, QString>> m_lineasVistas;
};

}  // namespace

// The rows must stand in the order of the enum, because seccion() uses the enum value as the
// index; a row out of place would give a batch another table's name and columns. Each column list
// must also match the order of the values passed to Armado::fila, as nothing checks one against
// the other.
const std::array<Seccion, kSecciones>& secciones() {
    static const std::array<Seccion, kSecciones> s = {{
        {Tabla::Viajes, "prg_viajes_feed", "cliente, id, fecha, turno, id_receta, tot_carga, orden, recal, hora, escenario, id_pres",
         "Enviando... Viajes", "viajes", "ERROR Carga Viajes", true},
        {Tabla::Descarga, "prg_descarga_feed", "cliente, id_viaje, fecha, turno, id_rodeo, porcentaje, kilos, orden", "",
         "descarga", "ERROR Carga Prg Descarga", true},
        {Tabla::Sobrantes, "sobrantes", "cliente, id_viaje, id_sob, porc, orden", "", "sobrantes",
         "ERROR Carga Sobrantes por viajes", true},
        {Tabla::OperariosViajes, "operarios_viajes_feed", "cliente, id_operario, id_viaje", "", "",
         "ERROR Carga Operarios por viajes", true},
        {Tabla::Rodeos, "rodeos_feed", "cliente, id, descripcion, cabezas, categoria, actividad, corral, produce",
         "Enviando... Rodeos", "rodeos", "ERROR Carga Rodeos", true},
        {Tabla::Actividades, "actividades", "Cliente, Id, Descripcion", "Enviando... Actividades", "",
         "ERROR Carga Actividad", true},
        {Tabla::Recetas, "recetas_feed", "cliente, id, nombre, ms", "Enviando... Recetas", "recetas", "ERROR Carga receta",
         true},
        {Tabla::DetalleReceta, "detalle_receta_feed", "cliente, id_receta, id_alimentos, alimento, porcentaje, orden",
         "Enviando... Detalle de Recetas", "detalle_receta", "ERROR Carga detalle Receta", true},
        {Tabla::Operarios, "operarios", "Cliente, Id, Nick, Clave, Nom_Ape", "Enviando... Operarios", "operarios",
         "ERROR carga Operarios", false},
        {Tabla::Alimentos, "alimentos", "Cliente, Id, Descripcion, ms, precio", "Enviando... Alimentos", "alimentos",
         "ERROR carga alimentos", false},
        {Tabla::Concentrados, "concentrados", "cliente, id, descripcion, mezcla, id_pres, kg_a_preparar",
         "Enviando... Concentrados", "concentrados", "ERROR carga Concentrados", false},
        {Tabla::DetalleConcentrado, "detalle_concentrado", "cliente, id_con, id_alim, alim, porc, orden",
         "Enviando... Detalle Concentrado", "detalle_concentrado", "ERROR carga detalle concentrado", false},
        {Tabla::Escenarios, "escenarios", "cliente, id, descripcion", "Enviando... Escenarios", "",
         "ERROR enviar escenarios", false},
        {Tabla::LecturaComederos, "lectura_comederos", "cliente, id_rodeo, escenario, kg_cab, porc",
         "Enviando... Lectura de Comederos", "", "ERROR enviar Lectura de Comederos", false},
    }};
    return s;
}

const Seccion& seccion(Tabla t) { return secciones()[size_t(t)]; }

namespace {

// Keeps the table next to its delete text so that ordenBorradosWeb() can tell which table a given
// delete empties.
struct Borrado {
    Tabla tabla;
    const char* texto;
};

// Texts end in "= " because the client number is appended directly. When kSecciones grows, add an
// entry here and in the web list: a shorter list still compiles and leaves empty entries at the
// end.
const Borrado kBorradosBase[kSecciones] = {
    {Tabla::Viajes, "delete from prg_viajes_feed where cliente = "},
    {Tabla::Descarga, "delete from prg_descarga_feed where cliente = "},
    {Tabla::Alimentos, "delete from alimentos where Cliente = "},
    {Tabla::Operarios, "delete from operarios where Cliente = "},
    {Tabla::OperariosViajes, "delete from operarios_viajes_feed where cliente = "},
    {Tabla::Rodeos, "delete from rodeos_feed where Cliente = "},
    {Tabla::Recetas, "delete from recetas_feed where Cliente = "},
    {Tabla::DetalleReceta, "delete from detalle_receta_feed where Cliente = "},
    {Tabla::Concentrados, "delete from concentrados where cliente = "},
    {Tabla::DetalleConcentrado, "delete from detalle_concentrado where cliente = "},
    {Tabla::Sobrantes, "delete from sobrantes where cliente = "},
    {Tabla::Actividades, "delete from actividades where Cliente = "},
    {Tabla::Escenarios, "delete from escenarios where Cliente = "},
    {Tabla::LecturaComederos, "delete from lectura_comederos where Cliente = "},
};

// Differs from the database order in one place: activities are emptied right after herds rather
// than after leftovers.
const Borrado kBorradosWeb[kSecciones] = {
    {Tabla::Viajes, "delete from prg_viajes_feed where cliente = "},
    {Tabla::Descarga, "delete from prg_descarga_feed where cliente = "},
    {Tabla::Alimentos, "delete from alimentos where Cliente = "},
    {Tabla::Operarios, "delete from operarios where Cliente = "},
    {Tabla::OperariosViajes, "delete from operarios_viajes_feed where cliente = "},
    {Tabla::Rodeos, "delete from rodeos_feed where Cliente = "},
    {Tabla::Actividades, "delete from actividades where Cliente = "},
    {Tabla::Recetas, "delete from recetas_feed where Cliente = "},
    {Tabla::DetalleReceta, "delete from detalle_receta_feed where Cliente = "},
    {Tabla::Concentrados, "delete from concentrados where cliente = "},
    {Tabla::DetalleConcentrado, "delete from detalle_concentrado where cliente = "},
    {Tabla::Sobrantes, "delete from sobrantes where cliente = "},
    {Tabla::Escenarios, "delete from escenarios where cliente = "},
    {Tabla::LecturaComederos, "delete from lectura_comederos where cliente = "},
};

// Taking the array by reference with its size fixes the length at kSecciones. For client 12 the
// leftovers entry becomes "delete from sobrantes where cliente = 12".
QStringList borrados(const Borrado (&orden)[kSecciones], qint64 cliente) {
    QStringList out;
    for (const Borrado& b : orden) out << QString::fromLatin1(b.texto) + QString::number(cliente);
    return out;
}

}  // namespace

QStringList borradosBaseDeDatos(qint64 cliente) { return borrados(kBorradosBase, cliente); }
QStringList borradosWeb(qint64 cliente) { return borrados(kBorradosWeb, cliente); }

// Walks the same array as borradosWeb(), so index i here names the table of statement i there.
// Keep both on that one list, or a failed delete would be put down to the wrong table.
std::array<Tabla, kSecciones> ordenBorradosWeb() {
    std::array<Tabla, kSecciones> out{};
    for (int i = 0; i < kSecciones; ++i) out[size_t(i)] = kBorradosWeb[i].tabla;
    return out;
}

// A value a\b goes out with its backslash doubled here and unchanged in tuplaTableta(); quotes are
// doubled in both.
QString tuplaSql(const QStringList& valores) { return unir(valores, true); }
QString tuplaTableta(const QStringList& valores) { return unir(valores, false); }

QString Lote::sentencia() const {
    // Without this exit an empty batch would produce an INSERT with no rows. Callers have to treat
    // the empty text as nothing to send.
    if (filas.empty()) return {};
    const Seccion& s = seccion(tabla);
    QString out = QStringLiteral("INSERT INTO ") + s.nombre + QStringLiteral(" (") + s.columnas + QStringLiteral(") values ");
    // Walks backwards: rows built as A, B, C are listed as C, B, A.
    for (auto it = filas.rbegin(); it != filas.rend(); ++it) out += tuplaSql(*it);
    // Drops the comma that the last tuple leaves behind. It is one character, so it depends on
    // unir() ending each row in exactly one comma.
    out.chop(1);
    return out;
}

// A trip of a deleted recipe is let through, as viaje() sends it with 0 kilograms. armarPrograma
// does not run this check itself and would write 0 for the trips listed here too, so call this
// first.
std::vector<qint64> viajesSinCalculo(const std::vector<FilaPrograma>& filas) {
    std::vector<qint64> out;
    for (const FilaPrograma& f : filas)
        if (!f.viaje->kilos && !f.viaje->recetaEliminada) out.push_back(f.viaje->id);
    return out;
}

// The trips behind the pointers in filas must stay alive for the whole call. A read error raised
// in maestros() leaves through here, and the partly built programme is discarded with the builder.
Programa armarPrograma(db::Connection& conn, const std::vector<FilaPrograma>& filas, const DatosEnvio& datos,
                       const std::function<void()>& avance) {
    Armado a(datos);
    for (const FilaPrograma& f : filas) {
        a.viaje(f);
        // The callback is optional, and calling an empty std::function would throw.
        if (avance) avance();
    }
    a.maestros(conn);
    // The explicit move is needed because a member of a local object is not moved on return by
    // itself; without it all the batches would be copied.
    return std::move(a.p);
}

// Folding covers the record but not the tag, and comes before the conversion to single-byte text.
// The record's trailing comma is kept, so a message ends in "),".
QByteArray mensajeTableta(const RegistroTableta& r) {
    return toWindows1252(QStringLiteral("'VELNOR te pasa' '") + r.etiqueta + QStringLiteral("' ") +
                         db::plegarAcentos(r.tupla));
}

}  // namespace pellavo::program
