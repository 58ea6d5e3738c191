/*
 * Declares the three tables behind the ribbon (menue for tabs, detalle_menue for entries, submenu
 * for sub-entries) with their first rows, and registers the step that updates rows already stored.
 * declareShellTables turns the constant arrays into seeds; upgradeMenuRows works by SQL on an open
 * connection, from its own arrays of removed and added entries. Rows hang together by number: an
 * entry names its tab's id, a sub-entry its tab and its holder's clave. The upgrade recognises its
 * additions by command key, so a second run does not add them twice.
 */
#include "shell/ShellTables.h"

#include "core/db/Connection.h"
#include "core/schema/Schema.h"

namespace pellavo::shell {

using schema::Type;

namespace {

// Tabs of the blank template: id, caption, key.
struct TabRow {
    int id;
    const char* caption;
    const char* key;
};
// The tab numbers in kEntries and kSubs are these ids. kAddedEntries finds its tabs by caption,
// "&" included, or by key, so a change to "C&onsultas y Listados", "Conlis" or "Prod" here needs
// the same change there.
const TabRow kTabs[] = {
    {1, "&Inicio", "Inicio"},
    {2, "&Alimentación", "Alim"},
    {3, "&Hacienda", "Hac"},
    {4, "&Viajes", "Viajes"},
    {5, "&Stock", "Stock"},
    {6, "&Producción", "Prod"},
    {7, "C&onsultas y Listados", "Conlis"},
    {8, "&Herramientas", "Herr"},
};

// Entries: tab, number, caption ("-" starts a group captioned by the
// tooltip), tooltip, icon number (control id = icon + 1), sub-entries, key.
// Keyed entries keep their control ids clear of the fixed command ids.
struct EntryRow {
    int tab;
    // Primary key of detalle_menue, so unique across the tabs and not just within one.
    // DetallePerfil refers to it to switch an entry off for a profile; renumbering would detach
    // that ban or move it to another entry.
    int clave;
    const char* caption;
    const char* tip;
    int icon;
    int submenu;
    const char* key;
};
// An entry with neither key nor sub-entries is known by its control id, so its icon number is more
// than a picture: "Tablero de Control" has 507, and 507 + 1 = 508 is the id under which
// registerSettingsScreens registers the options dialog.
const EntryRow kEntries[] = {
    {1, 1, "-", "Sesión", 0, 0, ""},
    {1, 2, "Cambiar Usuario", "Ingresar con otro usuario", 8, 0, "cu"},
    {1, 3, "Mis Datos", "Datos del usuario actual", 4, 0, ""},  // id 5
    {1, 4, "-", "Configuración", 0, 0, ""},
    {1, 5, "Tablero de Control", "Opciones de la empresa", 507, 0, ""},  // id 508
    {1, 6, "Mixers", "Mixers de la empresa", 509, 0, ""},                 // id 510
    {1, 7, "-", "Apariencia", 0, 0, ""},
    {1, 8, "Cambiar Fondo", "Elegir una imagen de fondo", 57, 0, ""},  // id 58
    {1, 9, "Fondo Original", "Volver al fondo original", 505, 0, ""},  // id 506
    {1, 10, "Temas", "Colores del programa", 9, 1, ""},

    {2, 20, "-", "Alimentos", 0, 0, ""},
    {2, 21, "Alimentos", "Carga de alimentos", 10, 0, "carali"},
    {2, 22, "Concentrados", "Carga de concentrados", 11, 0, "caralicon"},
    {2, 23, "Historial de Precios", "Historial de precios de alimentos", 12, 0, "hispre"},
    {2, 24, "Precio de la Leche", "Precio de la leche", 13, 0, "prelec"},
    {2, 25, "-", "Dietas", 0, 0, ""},
    {2, 26, "Dietas", "Recetas de alimentación", 14, 0, "diet"},
    {2, 27, "Mixers", "Mixers de la empresa", 15, 0, "mixers"},

    {3, 30, "-", "Hacienda", 0, 0, ""},
    {3, 31, "Rodeos", "Rodeos de la empresa", 16, 0, "hac"},
    {3, 32, "Lectura de Comederos", "Lectura de comederos", 17, 0, "lec"},
    {3, 33, "-", "Tablas", 0, 0, ""},
    {3, 34, "Mantenimiento de Tablas", "Tablas auxiliares", 18, 1, ""},

    {4, 40, "-", "Planificación", 0, 0, ""},
    {4, 41, "Viajes", "Planificación de viajes", 24, 0, "pres"},
    {4, 42, "Sobrantes", "Alimentos sobrantes", 25, 0, "sobrantes"},
    {4, 43, "-", "Datos Reales", 0, 0, ""},
    {4, 44, "Descarga de Datos", "Descarga de datos de los mixers", 26, 0, "suce"},
    {4, 45, "Auditoria", "Auditoría de viajes", 27, 0, "consprop"},
    {4, 46, "Bonificacion de Operarios", "Bonificación de operarios", 28, 0, "bonop"},
    {4, 47, "-", "Egresos", 0, 0, ""},
    {4, 48, "Egresos de Alimentos", "Egresos de alimentos sin mixer", 29, 0, "egxali"},

    {5, 50, "-", "Movimientos", 0, 0, ""},
    {5, 51, "Compra", "Compra de alimentos", 48, 0, "compra"},
    {5, 52, "Recuento", "Recuento de stock", 47, 0, "recuento"},
    {5, 53, "Produccion", "Producción de alimentos", 46, 0, "produccion"},
    {5, 54, "Merma", "Merma de stock", 44, 0, "merma"},
    {5, 55, "-", "Consultas", 0, 0, ""},
    {5, 56, "Consulta de Movimientos", "Movimientos de stock", 49, 0, "consmov"},
    {5, 57, "Proyeccion de Stock", "Proyección de stock", 43, 0, "proy"},

    {6, 60, "-", "Produccion Lechera", 0, 0, ""},

    {7, 70, "-", "Consultas", 0, 0, ""},
    {7, 71, "Consumo por Corral", "Consumo por corral", 51, 0, "coxcor"},
    {7, 72, "Reporte Dinamico", "Reporte dinámico de descargas", 34, 0, "reportd"},

    {8, 80, "-", "Usuarios", 0, 0, ""},
    {8, 81, "Usuarios", "Usuarios y operarios", 36, 0, "creus"},
    {8, 82, "Perfiles", "Perfiles de usuario", 37, 0, "creper"},
    {8, 83, "-", "Backup", 0, 0, ""},
    {8, 84, "Realizar Backup", "Backup de la base de datos", 2, 0, ""},  // id 3
    {8, 85, "Crear Backup", "Crear un archivo de backup", 38, 0, "creback"},
    {8, 86, "Recuperar Backup", "Recuperar un archivo de backup", 39, 0, "recback"},
    {8, 87, "-", "Reportes", 0, 0, ""},
    {8, 88, "Crear Reporte", "Diseño de reportes", 508, 0, ""},  // id 509
};

// Sub-entries: tab, holding entry, caption, tooltip, icon, id, key.
struct SubRow {
    int tab;
    // Names the holding row of kEntries together with tab: 3 and 34 stand for "Mantenimiento de
    // Tablas".
    int clave;
    const char* caption;
    const char* tip;
    int icon;
    // Stored as id_submenu, numbered 1 to 11 across both holders. The profile check in
    // SettingsScreens.cpp matches DetallePerfil's id_sub against it, so a number has to stay with
    // its sub-entry.
    int id;
    const char* key;
};
const SubRow kSubs[] = {
    {1, 10, "Azul", "Tema azul", 499, 1, ""},            // id 500
    {1, 10, "Plateado", "Tema plateado", 500, 2, ""},    // id 501
    {1, 10, "Negro", "Tema negro", 501, 3, ""},          // id 502
    {1, 10, "Aqua", "Tema aqua", 502, 4, ""},            // id 503
    {1, 10, "Clasico", "Tema clásico", 503, 5, ""},      // id 504
    {1, 10, "Escritorio", "Tema del escritorio", 504, 6, ""},  // id 505
    {3, 34, "Categorias", "Categorías de hacienda", 19, 7, "categorias"},
    {3, 34, "Corrales", "Corrales", 20, 8, "corrales"},
    {3, 34, "Actividades", "Actividades", 30, 9, "actividades"},
    {3, 34, "Escenarios", "Escenarios", 22, 10, "escenarios"},
    {3, 34, "Turnos", "Turnos", 23, 11, "turnos"},
};

// Captions of entries the program no longer offers.
const char* const kObsoleteEntries[] = {"Reporte Dinamico"};

// Entries added by the upgrade: where (tab by caption or by key), caption,
// tooltip, icon, key.
struct AddedEntry {
    // Used in preference to tabKey when both are given.
    const char* tabCaption;  // or null
    const char* tabKey;      // or null
    const char* caption;
    const char* tip;
    int icon;
    // Decides whether the entry is already there: a row with this comando, in whatever tab and
    // letter case, keeps it from being added.
    const char* key;
};
const AddedEntry kAddedEntries[] = {
    {"C&onsultas y Listados", nullptr, "Viajes Faltantes", "Viajes prescriptos no realizados", 21, "vifal"},
    {nullptr, "Conlis", "Comparativo Prescripto Vs Real", "Prescripto contra real", 40, "comppres"},
    {nullptr, "Conlis", "Grafico de Horarios", "Horarios de alimentación", 50, "grafhor"},
    {nullptr, "Prod", "Cabezas y Produccion", "Cabezas y producción lechera", 33, "cabprod"},
};

struct AddedSub {
    const char* holder;  // caption of the holding entry
    const char* caption;
    const char* tip;
    int icon;
    const char* key;
};
const AddedSub kAddedSubs[] = {
    {"Mantenimiento de Tablas", "Ver Prescripciones", "Prescripciones enviadas", 41, "prescripciones"},
};

// The literals hold accented letters such as "Sesión", so their bytes have to be UTF-8.
QString text(const char* s) { return QString::fromUtf8(s); }

// Letter case is set aside on both sides of the comparison. The table name is joined into the SQL
// because a placeholder can stand for a value but not for an identifier; the callers pass fixed
// names.
bool keyExists(db::Connection& conn, const QString& table, const QString& key) {
    return conn.scalar("select count(*) from " + table + " where lower(comando) = ?", {key.toLower()}).toInt() > 0;
}

// Tab id by caption (position 1) or by key (position 2); Null when absent.
QVariant findTab(db::Connection& conn, const char* caption, const char* key) {
    auto rs = conn.open(QStringLiteral("select * from menue"), {}, db::LockType::ReadOnly);
    for (; !rs->eof(); rs->moveNext()) {
        // Columns are read by position, so the order declared for menue matters: 0 is id_menu, 1
        // the caption, 2 the key. The comparison is exact, letter case and "&" included, and the
        // first matching row wins.
        if (caption ? rs->value(1).toString() == text(caption) : rs->value(2).toString() == text(key))
            return rs->value(0);
    }
    return {};
}

// Obsolete entries out, new entries in; an entry already there (by key) or
// whose tab or holder is missing is left alone. Never touches DetallePerfil.
void upgradeMenuRows(schema::UpgradeContext& ctx) {
    db::Connection& conn = ctx.conn;
    // Removal goes by caption, whatever tab the row stands in and whatever its key.
    for (const char* caption : kObsoleteEntries)
        conn.execute(QStringLiteral("delete from detalle_menue where nombre = ?"), {text(caption)});

    for (const AddedEntry& e : kAddedEntries) {
        const QString key = text(e.key);
        if (keyExists(conn, QStringLiteral("detalle_menue"), key)) continue;
        const QVariant tab = findTab(conn, e.tabCaption, e.tabKey);
        if (tab.isNull()) continue;
        // Read anew for each entry, since the insert below raises the maximum. On the seeded rows
        // the highest clave is 88, so four additions take 89, 90, 91 and 92. An empty table gives
        // Null, which reads as 0, and numbering starts at 1.
        const qint64 clave = conn.scalar(QStringLiteral("select max(clave) from detalle_menue")).toLongLong() + 1;
        conn.execute(QStringLiteral("insert into detalle_menue (menue, clave, nombre, descripcion, id_ico, submenu, "
                                    "comando) values (?, ?, ?, ?, ?, 0, ?)"),
                     {tab, clave, text(e.caption), text(e.tip), e.icon, key});
    }

    // Runs after the entries, so a sub-entry may also hang under one added just above.
    for (const AddedSub& s : kAddedSubs) {
        const QString key = text(s.key);
        if (keyExists(conn, QStringLiteral("submenu"), key)) continue;
        auto rs = conn.open(QStringLiteral("select menue, clave from detalle_menue where nombre = ?"),
                            {text(s.holder)}, db::LockType::ReadOnly);
        if (rs->eof()) continue;
        // Both values are taken out before the recordset is closed, and it is closed before the
        // update below writes to the table it was reading.
        const QVariant tab = rs->value(0), clave = rs->value(1);
        rs->close();
        // id_submenu is left out because an AutoId column numbers the new row itself.
        conn.execute(QStringLiteral("insert into submenu (menue, clave, nombre, descripcion, id_ico, comando) "
                                    "values (?, ?, ?, ?, ?, ?)"),
                     {tab, clave, text(s.caption), text(s.tip), s.icon, key});
        // The flag has to agree with the row just inserted: left at 0, it would say that the
        // holder has no sub-entries. "Mantenimiento de Tablas" is seeded with 1 already, so there
        // the value stays the same.
        conn.execute(QStringLiteral("update detalle_menue set submenu = 1 where menue = ? and clave = ?"),
                     {tab, clave});
    }
}

}  // namespace

// Each seed call lists its values in the order the columns are declared, so adding or moving a
// column means changing the matching seed call too.
void declareShellTables(schema::Catalog& c) {
    // Ribbon tabs: id, caption, and the key other code finds a tab by ('Conlis').
    schema::Table& menue = c.table("menue")
                               .column("id_menu", Type::Long).primaryKey()
                               .column(QStringLiteral("Descripción_Menue"), Type::Text, 255)
                               .column("clave_menue", Type::Text, 255);
    for (const TabRow& t : kTabs) menue.seed({t.id, text(t.caption), text(t.key)});

    // Ribbon entries: tab, entry number (unique), caption ("-" separator),
    // tooltip, icon number, sub-entry flag (0 = none), command key.
    schema::Table& entries = c.table("detalle_menue")
                                 .column("menue", Type::Long)
                                 .column("clave", Type::Long).primaryKey()
                                 .column("nombre", Type::Text, 255)
                                 .column("descripcion", Type::Text, 255)
                                 .column("id_ico", Type::Long)
                                 .column("submenu", Type::Long)
                                 .column("comando", Type::Text, 255)
                                 .index({"menue"});
    for (const EntryRow& e : kEntries)
        entries.seed({e.tab, e.clave, text(e.caption), text(e.tip), e.icon, e.submenu, text(e.key)});

    // Sub-entries: tab, holding entry's number, caption, tooltip, icon
    // number, own id, command key.
    schema::Table& subs = c.table("submenu")
                              .column("menue", Type::Long)
                              .column("clave", Type::Long)
                              .column("nombre", Type::Text, 255)
                              .column("descripcion", Type::Text, 255)
                              .column("id_ico", Type::Long)
                              .column("id_submenu", Type::AutoId)
                              .column("comando", Type::Text, 255);
    // The id is given outright although the column is AutoId, so that a sub-entry starts with the
    // same number in each database seeded from here.
    for (const SubRow& s : kSubs) subs.seed({s.tab, s.clave, text(s.caption), text(s.tip), s.icon, s.id, text(s.key)});
    // Attached to submenu, the last of the three tables declared, but it also reads menue and
    // writes detalle_menue, so those two must exist when it runs.
    subs.step(QStringLiteral("Actualizando el menú"), upgradeMenuRows);
}

}  // namespace pellavo::shell
