#include "outflows/OutflowsTables.h"

#include "core/schema/Schema.h"
#include "core/vb/VbError.h"

namespace pellavo::outflows {

using schema::Type;

namespace {

// A template table takes its readings table's columns as they are declared,
// in the same order and of the same types (the upgrade's fix-ups stay with
// the readings table).
schema::Table& copyOf(schema::Catalog& c, const QString& name, const QString& readings, int addedIn) {
    const schema::Table* from = c.find(readings);
    if (!from) raise(err::InvalidProcedureCall, "Tabla " + readings + " sin declarar antes de " + name);
    const std::vector<schema::Column> columns = from->columns;
    schema::Table& t = c.table(name);
    t.addedIn = addedIn;
    for (const schema::Column& col : columns) {
        schema::Column copy = col;
        copy.fixups.clear();
        copy.since = std::max(col.since, addedIn);
        t.columns.push_back(std::move(copy));
    }
    return t;
}

}  // namespace

void declareOutflowsTables(schema::Catalog& c) {
    const QString v = QStringLiteral("3.2.5");
    const int since = schema::versionNumber(v);

    // A daily outflow: a trip head with the columns of lectura_viajes, its
    // first an autonumber key, and the last day already turned into a
    // reading (a new template gets yesterday).
    schema::Table& viajes = copyOf(c, QStringLiteral("Viajes_Automaticos"), QStringLiteral("lectura_viajes"), since);
    viajes.columns.front().name = QStringLiteral("Id");
    viajes.columns.front().type = Type::AutoId;
    viajes.columns.front().primaryKey = viajes.columns.front().notNull = true;
    viajes.column("Actualizado", Type::DateTime).since(v);

    // Its loads (the fourth column holds the feed's share in percent) and
    // its unloads (Kg_Sug holds the kilograms per head), gone with it.
    copyOf(c, QStringLiteral("Cargas_Automaticos"), QStringLiteral("lectura_carga"), since)
        .relation("Relation15", {"id_viaje"}, "Viajes_Automaticos", {"Id"})
        .index({"id_viaje"});
    copyOf(c, QStringLiteral("Descargas_Automaticos"), QStringLiteral("lectura_descarga"), since)
        .relation("Relation16", {"id_viaje"}, "Viajes_Automaticos", {"Id"})
        .index({"id_viaje"});
}

}  // namespace pellavo::outflows
