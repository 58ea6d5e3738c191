/*
 * Stores, loads and deletes report definitions, spread over a reportes row and four detail tables
 * keyed by report id and option number. Saving checks the whole definition first, then replaces or
 * adds its rows in one transaction. Loading goes the other way: it reads the option rows, asks the
 * caller's function for the columns each main SQL returns, and lays the stored chart, totals and
 * grouping choices over those columns by name. Both directions share one length check on the SQL
 * texts: a save is refused, while a load marks the definition read-only.
 */
#include "reports/designer/ReportDefinition.h"

#include "core/db/Connection.h"
#include "core/db/ReadOnly.h"
#include "core/db/TextBounds.h"
#include "core/vb/VbError.h"

namespace pellavo::reports {

namespace {

QString textoReportDefinition(const QVariant& v) { return v.isNull() ? QString() : v.toString(); }

// The result goes straight into an IN list, so ids 7 and 12 give 7,12; an empty vector would give
// an empty list, which is why the caller starts with one id in it.
QString lista(const std::vector<qint64>& ids) {
    QStringList s;
    for (qint64 id : ids) s << QString::number(id);
    return s.join(QLatin1Char(','));
}

// The tables a modify empties before writing again and a delete clears; a new detail table keyed
// by report id has to be added here too.
const char* const kDetalles[] = {"detalle_reporte", "detalle_reporte_grafico", "detalle_reporte_agrupa",
                                 "detalle_reporte_totaliza"};

// The first SQL text of an option longer than a report's text may be.
struct TextoLargo {
    QString cual;  // which text, as nombreSql* name it
    qsizetype chars = 0;
    bool detalle = false;  // the drill-down SQL, which text files do not carry
};
// Checks the main SQL, then the drill-down, then the filters in order, and stops at the first that
// is too long, so a message names one text even when several exceed the limit.
std::optional<TextoLargo> textoLargo(const Opcion& o, int k) {
    if (db::textTooLong(o.sql)) return TextoLargo{nombreSqlOpcion(k), o.sql.size()};
    if (db::textTooLong(o.subSql)) return TextoLargo{nombreSqlDetalle(k), o.subSql.size(), true};
    for (const Filtro& f : o.filtros)
        if (db::textTooLong(f.sql)) return TextoLargo{nombreSqlFiltro(k, f.nombre), f.sql.size()};
    return std::nullopt;
}

// The notice of report `nombre` when it holds a text too long to run: what
// is done with it instead.
QString avisoSoloLectura(const TextoLargo& t, const QString& nombre) {
    const QString archivo = t.detalle
                                ? QStringLiteral("a un archivo de texto (que no lleva la consulta de detalle: "
                                                 "importado de nuevo, el reporte queda sin ella)")
                                : QStringLiteral("a un archivo de texto (para acortarla allí e importarlo de nuevo)");
    return db::textTooLongText(t.chars, t.cual + QStringLiteral(" del reporte ") + nombre,
                               QStringLiteral("el reporte sólo se muestra: no se modifica ni se guarda aquí, "
                                              "pero se puede exportar ") +
                                   archivo + QStringLiteral(", copiar o eliminar"));
}

// The option's detail rows: option row (when it has a main SQL), chart,
// grouping and totals, under report id and option number k.
void escribirOpcion(db::Connection& conn, qint64 id, int k, const Opcion& o) {
    // An option without main SQL gets no detalle_reporte row, so its name, filters and drill-down
    // SQL are not stored; the chart, grouping and totals rows below do not depend on this.
    if (!o.sql.isEmpty()) {
        QStringList cols = {QStringLiteral("id"), QStringLiteral("Opcion"), QStringLiteral("Nombre"),
                            QStringLiteral("SQLdb")};
        db::Params p = {id, QString::number(k), o.nombre, o.sql};
        // Column names and values must grow in step, as the marks are counted from the names.
        // Filter columns are numbered from 1: two filters give 4 + 2 * 4 + 1 = 13 columns, and the
        // columns of filters not given are left out of the insert.
        for (size_t r = 0; r < o.filtros.size(); ++r) {
            const QString n = QString::number(r + 1);
            cols << QStringLiteral("Filtro") + n << QStringLiteral("Tipo") + n << QStringLiteral("reemplazo") + n
                 << QStringLiteral("SQL") + n;
            const Filtro& f = o.filtros[r];
            p << f.nombre << f.tipo << f.reemplazo << f.sql;
        }
        cols << QStringLiteral("subSqlDb");
        p << o.subSql;
        QStringList marks;
        for (qsizetype i = 0; i < cols.size(); ++i) marks << QStringLiteral("?");
        conn.execute(QStringLiteral("insert into detalle_reporte (") + cols.join(QLatin1Char(',')) +
                         QStringLiteral(") values (") + marks.join(QLatin1Char(',')) + QLatin1Char(')'),
                     p);
    }
    const QString grafico = QStringLiteral(
        "insert into detalle_reporte_grafico (Id, Opcion, Tipo_Grafico, Eje, Campo) values (?, ?, ?, ?, ?)");
    // The chart is one X row plus one Y row per selected column, each repeating the chart type.
    // With neither an X column nor a selection, no row is written and the type is not kept.
    if (!o.ejeX.isEmpty()) conn.execute(grafico, {id, k, o.tipoGrafico, QStringLiteral("X"), o.ejeX});
    for (const ColumnaTotal& c : o.columnas)
        if (c.seleccion) conn.execute(grafico, {id, k, o.tipoGrafico, QStringLiteral("Y"), c.campo});
    // Every column gets a row, not just the ticked ones: a ticked one stores the word agrupa in
    // operacion, and one with no operation chosen is stored as Suma, which is what it shows when
    // loaded again.
    if (o.agrupar)
        for (const ColumnaAgrupa& g : o.grupos)
            conn.execute(QStringLiteral("insert into detalle_reporte_agrupa (Id, Opcion, campo, operacion) "
                                        "values (?, ?, ?, ?)"),
                         {id, k, g.campo,
                          g.agrupa                   ? QStringLiteral("agrupa")
                          : !g.operacion.isEmpty() ? g.operacion
                                                   : QStringLiteral("Suma")});
    // Totals rows are written for all columns, with an empty operation where none was chosen.
    for (const ColumnaTotal& c : o.columnas)
        conn.execute(QStringLiteral("insert into detalle_reporte_totaliza (Id, Opcion, Id_Campo, campo, operacion) "
                                    "values (?, ?, ?, ?, ?)"),
                     {id, k, c.idCampo, c.campo, c.calculo});
}

}  // namespace

// A quote, caret or tilde anywhere in the name marks a column. listarColumnas offers marked
// columns for totals and the chart's Y values, and the others for the X axis.
bool columnaMarcada(const QString& nombre) {
    return nombre.contains(QLatin1Char('\'')) || nombre.contains(QLatin1Char('^')) ||
           nombre.contains(QLatin1Char('~'));
}

// k counts from 0 and the text from 1, so k = 0 reads as option 1.
QString nombreSqlOpcion(int k) { return QStringLiteral("La consulta de la opción %1").arg(k + 1); }

QString nombreSqlDetalle(int k) { return QStringLiteral("La consulta de detalle de la opción %1").arg(k + 1); }

QString nombreSqlFiltro(int k, const QString& filtro) {
    return QStringLiteral("La consulta de carga del filtro %1 de la opción %2").arg(filtro).arg(k + 1);
}

// The exact name SQLdb must be tested before the SQL prefix, which it also matches; otherwise the
// main SQL would be described as a filter's.
QString nombreColumnaOpcion(const QString& columna, int k, const QString& filtro) {
    if (columna.compare(QLatin1String("SQLdb"), Qt::CaseInsensitive) == 0) return nombreSqlOpcion(k);
    if (columna.compare(QLatin1String("subSqlDb"), Qt::CaseInsensitive) == 0) return nombreSqlDetalle(k);
    if (columna.startsWith(QLatin1String("SQL"), Qt::CaseInsensitive)) return nombreSqlFiltro(k, filtro);
    return QStringLiteral("La columna %1").arg(columna);
}

// Returns an empty string when every text fits, which callers take as permission to go on.
QString sqlDemasiadoLargo(const Opcion& o, int k, const QString& outcome) {
    const std::optional<TextoLargo> t = textoLargo(o, k);
    return t ? db::textTooLongText(t->chars, t->cual, outcome) : QString();
}

// All checks come before the transaction, so a refused definition leaves the database untouched.
// An empty name and a report that no longer exists come back as results; too many filters, a text
// over the limit and database failures are raised.
Guardado guardarReporte(db::Connection& conn, ReportDefinition& def, ModoEdicion modo, qint64 idPadre) {
    if (def.nombre.isEmpty()) return Guardado::NombreVacio;
    // The table has numbered columns for kFiltros filters; one more would make escribirOpcion name
    // a column that does not exist.
    for (const Opcion& o : def.opciones)
        if (o.filtros.size() > size_t(kFiltros)) raise(err::SubscriptOutOfRange);
    for (int k = 0; k < kOpciones; ++k)
        if (const QString no = sqlDemasiadoLargo(def.opciones[size_t(k)], k, QStringLiteral("no se guarda"));
            !no.isEmpty())
            raise(err::ReadOnlyRefused, no);

    qint64 id = def.id;
    bool noExiste = false;
    // Another desk's lock runs the save again whole.
    db::runTransaction(conn, [&] {
        // Both are set again on each run, since an earlier attempt may have left id holding a
        // number from an insert that was rolled back.
        id = def.id;
        noExiste = false;
        if (modo == ModoEdicion::Modificar) {
            // Hijo is not written: a modified report keeps its parent.
            if (conn.execute(QStringLiteral("update reportes set Nombre = ?, Icono = ? where Id = ?"),
                             {def.nombre, QString::number(def.icono), id}) == 0 &&
                conn.scalar(QStringLiteral("select count(*) from reportes where Id = ?"), {id}).toLongLong() == 0) {
                // A zero count from the update is not proof by itself: MySQL can report no
                // affected rows when the new values equal the stored ones. The select decides
                // whether the report is really gone.
                noExiste = true;  // nothing written
                return;
            }
            // Detail rows are not compared with the old ones: they are all removed and written
            // afresh below, within the same transaction, so a failure brings the old ones back.
            for (const char* t : kDetalles)
                conn.execute(QStringLiteral("delete from %1 where id = ?").arg(QLatin1String(t)), {id});
        } else {
            // A null Hijo makes the report top-level; idPadre is read in Sub mode alone.
            const QVariant hijo = modo == ModoEdicion::Sub ? QVariant(idPadre) : QVariant();
            conn.execute(QStringLiteral("insert into reportes (Nombre, Icono, Hijo) values (?, ?, ?)"),
                         {def.nombre, QString::number(def.icono), hijo});
            id = conn.lastInsertId();
        }
        for (int k = 0; k < kOpciones; ++k) escribirOpcion(conn, id, k, def.opciones[size_t(k)]);
    });
    if (noExiste) return Guardado::NoExiste;

    // def changes only after the transaction has succeeded, so after a failure the caller still
    // holds the old id and parent.
    def.id = id;
    if (modo == ModoEdicion::Sub) def.hijo = idPadre;
    else if (modo == ModoEdicion::Agregar) def.hijo.reset();
    return Guardado::Guardado;
}

// Replaces the option's three column lists, dropping earlier choices. For the columns Fecha and
// Total^, Fecha goes to columnasX with index 0, Total^ to columnas with index 1, and both to
// grupos. The index is the position in the whole result, not in the list.
void listarColumnas(Opcion& o, const QStringList& columnas) {
    o.columnas.clear();
    o.columnasX.clear();
    o.grupos.clear();
    for (int i = 0; i < columnas.size(); ++i) {
        if (columnaMarcada(columnas[i]))
            o.columnas.push_back({i, columnas[i], {}, false});
        else
            o.columnasX.emplace_back(columnas[i], i);
        o.grupos.push_back({columnas[i], false, {}});
    }
}

// listar receives each main SQL that is neither empty nor too long, and must return its column
// names in result order. The order of steps matters: the columns have to be listed before the
// stored choices are read, because those are matched against them by name.
ReportDefinition cargarReporte(db::Connection& conn, qint64 id, const QString& nombre, int icono,
                               const ListarColumnas& listar) {
    ReportDefinition def;
    def.id = id;
    def.nombre = nombre;
    def.icono = icono;
    def.hijo = std::nullopt;
    {
        const QVariant hijo = conn.scalar(QStringLiteral("select Hijo from reportes where Id = ?"), {id});
        if (!hijo.isNull()) def.hijo = hijo.toLongLong();
    }

    // Values are read by position, so the table's column order is part of the contract: id,
    // Opcion, Nombre, SQLdb, ten groups of four from 4 to 43, and subSqlDb at 44. The third
    // filter, r = 2, takes 12 to 15.
    auto rs = conn.open(QStringLiteral("select * from detalle_reporte where id = ?"), {id}, db::LockType::ReadOnly);
    for (; !rs->eof(); rs->moveNext()) {
        const QVariant v = rs->value(1);
        if (v.isNull()) raise(err::InvalidUseOfNull);
        bool ok = false;
        // The option number is stored as text. Null, something that is not a number, and a number
        // outside the options each raise their own error before it is used as an index.
        const int k = v.toString().trimmed().toInt(&ok);
        if (!ok) raise(err::TypeMismatch);
        if (k < 0 || k >= kOpciones) raise(err::SubscriptOutOfRange);
        Opcion& o = def.opciones[size_t(k)];
        o.nombre = textoReportDefinition(rs->value(2));
        o.sql = textoReportDefinition(rs->value(3));
        o.filtros.assign(size_t(kFiltros), {});
        for (int r = 0; r < kFiltros; ++r) {
            Filtro& f = o.filtros[size_t(r)];
            f.nombre = textoReportDefinition(rs->value(4 + 4 * r));
            f.tipo = textoReportDefinition(rs->value(5 + 4 * r));
            f.reemplazo = textoReportDefinition(rs->value(6 + 4 * r));
            f.sql = textoReportDefinition(rs->value(7 + 4 * r));
        }
        o.subSql = textoReportDefinition(rs->value(44));
    }
    rs->close();
    // A text stored by other means past what a report's text may be: the
    // definition is shown with the notice, and nothing runs it.
    for (int k = 0; k < kOpciones && def.soloLectura.isEmpty(); ++k)
        if (const std::optional<TextoLargo> t = textoLargo(def.opciones[size_t(k)], k))
            def.soloLectura = avisoSoloLectura(*t, def.nombre);

    for (int k = 0; k < kOpciones; ++k) {
        Opcion& o = def.opciones[size_t(k)];
        // An option with no stored row still gets its full set of empty filters, so every loaded
        // option has kFiltros of them.
        if (o.filtros.empty()) o.filtros.assign(size_t(kFiltros), {});
        // When the SQL is skipped the column lists stay empty, and the Y, totals and grouping rows
        // read below find nothing to attach to.
        if (!o.sql.isEmpty() && !db::textTooLong(o.sql)) listarColumnas(o, listar(o.sql));

        auto g = conn.open(QStringLiteral("select Tipo_Grafico, Eje, Campo from detalle_reporte_grafico "
                                          "where Id = ? and Opcion = ?"),
                           {id, k}, db::LockType::ReadOnly);
        for (; !g->eof(); g->moveNext()) {
            // Each chart row carries the type, and the last one read wins; escribirOpcion writes
            // the same type on all rows of an option.
            o.tipoGrafico = textoReportDefinition(g->value(0));
            const QString eje = textoReportDefinition(g->value(1)), campo = textoReportDefinition(g->value(2));
            // The X column is kept even if the SQL no longer returns it, whereas a Y row whose
            // column is gone is dropped.
            if (eje == QLatin1String("X")) o.ejeX = campo;
            else if (eje == QLatin1String("Y"))
                for (ColumnaTotal& c : o.columnas)
                    if (c.campo == campo) c.seleccion = true;
        }
        auto t = conn.open(QStringLiteral("select campo, operacion from detalle_reporte_totaliza "
                                          "where Id = ? and Opcion = ?"),
                           {id, k}, db::LockType::ReadOnly);
        for (; !t->eof(); t->moveNext()) {
            const QString campo = textoReportDefinition(t->value(0));
            // Stored totals for a column that is no longer returned are passed over, and a
            // returned column without a stored row keeps its empty calculation.
            for (ColumnaTotal& c : o.columnas)
                if (c.campo == campo) c.calculo = textoReportDefinition(t->value(1));
        }
        auto a = conn.open(QStringLiteral("select campo, operacion from detalle_reporte_agrupa "
                                          "where Id = ? and Opcion = ? order by orden"),
                           {id, k}, db::LockType::ReadOnly);
        for (; !a->eof(); a->moveNext()) {
            const QString campo = textoReportDefinition(a->value(0)), op = textoReportDefinition(a->value(1));
            for (ColumnaAgrupa& c : o.grupos) {
                if (c.campo != campo) continue;
                if (op == QLatin1String("agrupa")) {
                    c.agrupa = true;
                    c.operacion.clear();
                    // The grouping switch has no column of its own: it is turned on by finding at
                    // least one column stored as agrupa.
                    o.agrupar = true;
                } else {
                    c.agrupa = false;
                    c.operacion = op;
                }
                break;
            }
        }
    }
    return def;
}

void eliminarReporte(db::Connection& conn, qint64 id) {
    db::runTransaction(conn, [&] {
        // The list is built inside the transaction body so that a repeated run starts again from
        // the report alone. It holds the report and its direct children, one level down.
        std::vector<qint64> ids = {id};
        auto rs = conn.open(QStringLiteral("select Id from reportes where Hijo = ?"), {id}, db::LockType::ReadOnly);
        for (; !rs->eof(); rs->moveNext()) ids.push_back(rs->value(0).toLongLong());
        rs->close();
        // The detail rows carry no parent, so the children's ids have to be gathered before their
        // reportes rows are deleted.
        const QString in = lista(ids);
        for (const char* t : kDetalles)
            conn.execute(QStringLiteral("delete from %1 where id in (%2)").arg(QLatin1String(t), in));
        conn.execute(QStringLiteral("delete from reportes where Hijo = ?"), {id});
        conn.execute(QStringLiteral("delete from reportes where Id = ?"), {id});
    });
}

}  // namespace pellavo::reports
