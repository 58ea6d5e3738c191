/*
 * Builds the Spanish sentences a person reads when a report query is refused, stopped or cut, and
 * hands the work of read-only connections to the engine they belong to. The sentence functions
 * keep no state and raise nothing; they put numbers and names into fixed texts, and the caller
 * raises or shows the result. The functions at the end ask the SQLite part first and the MySQL
 * part next, a null or false answer meaning that the connection is not of that engine.
 * openReadOnlyTwin() makes the connection, which carries its own bounds; setReadBounds() replaces
 * them for later reads, and preparedColumns() and readRows() then work on it.
 */
#include "core/db/ReadOnly.h"

#include <QtCore/QLocale>
#include <algorithm>
#include <limits>

#include "core/db/ReportSql.h"
#include "core/db/TextBounds.h"
#include "core/vb/VbError.h"

namespace pellavo::db {

QString readOnlyRefusedText() {
    return QStringLiteral("La consulta del reporte intenta modificar datos y no se ejecuta");
}

QString readCancelledText() {
    return QStringLiteral("La consulta del reporte se canceló: no se muestra ningún resultado nuevo.");
}

// From 1 MB up the size is given in whole megabytes, rounded down: 64 * 2^20 bytes read as "64 MB"
// and one and a half megabytes as "1 MB". Below that the shift would give 0, so the exact bytes
// are shown.
QString valueTooBigText(qint64 bytes) {
    const QLocale ar(QLocale::Spanish, QLocale::Argentina);
    const QString size = bytes >= (qint64(1) << 20) ? ar.toString(bytes >> 20) + QStringLiteral(" MB")
                                                    : ar.toString(bytes) + QStringLiteral(" bytes");
    return QStringLiteral("Un valor del resultado de la consulta del reporte supera los %1 que se pueden leer, y la "
                          "consulta se detuvo. Acote la consulta (por ejemplo, sin esa columna o con un texto más "
                          "corto) y vuelva a intentarlo.")
        .arg(size);
}

// The command's byte makes the packet one longer than the statement, and the packet must stay
// below the limit: with a limit of 1024 the longest statement has 1022 bytes, for a packet of
// 1023.
qint64 largestStatement(qint64 packet) { return packet - 2; }

// Scales a measured cost to the stack that is left. With a stack of 262144 bytes, an eighth
// (32768) goes to the reserve; a base of 29376 leaves 200000, and if 10 levels take 50000 bytes
// the bound is 10 * 200000 / 50000 = 40 levels.
int serverDepthBound(qint64 threadStack, int levels, qint64 bytes, qint64 base) {
    // Without a measured cost there is nothing to bound, and returning here also keeps a zero out
    // of the division below.
    if (levels <= 0 || bytes <= 0) return std::numeric_limits<int>::max();
    // An eighth of the stack kept spare (another build of the server, its
    // own work around a read); an unknown stack is taken as the smallest the
    // server allows.
    constexpr qint64 kSmallest = 128 * 1024;
    const qint64 stack = threadStack > 0 ? threadStack : kSmallest;
    const qint64 room = stack - stack / 8 - base;
    // The base alone uses up the stack: no level fits, and the bound is 0 rather than a negative
    // number.
    if (room <= 0) return 0;
    // Multiplying before dividing keeps the fraction: 3 levels at 1000 bytes in a room of 2500
    // give 7, where dividing first would give 6. The minimum is taken in 64 bits, before the cast
    // to int could overflow.
    return int(std::min<qint64>(std::numeric_limits<int>::max(), qint64(levels) * room / bytes));
}

QString serverTooDeepText(int depth, int bound) {
    return QStringLiteral("La consulta del reporte, escrita para el servidor MySQL, anida %1 niveles (funciones una "
                          "dentro de otra, CASE, subconsultas y operaciones encadenadas como a + b + c), más que los "
                          "%2 que el servidor calcula sin riesgo con la pila de sus hilos (thread_stack), y no se "
                          "ejecuta. Escríbala con menos niveles (por ejemplo, la suma de muchas columnas en partes, "
                          "en columnas separadas).")
        .arg(thousands(depth), thousands(bound));
}

QString textSearchTooLongText(const QString& what, qint64 haystack, qint64 needle, qint64 ns) {
    // Nanoseconds are rounded up to whole seconds, so 7'000'000'001 reads as 8. The lower end is
    // one second past the limit, so that the sentence cannot give an estimate equal to or under
    // the limit it says was passed.
    const qint64 seconds = std::max<qint64>(kLongestTextSearchSeconds + 1, (ns + 999'999'999) / 1'000'000'000);
    // The sentence names the needle before the haystack, the reverse of the parameters, so the
    // order inside arg() is deliberate. The limit fills %5 in a call of its own because it is a
    // number and the others are texts.
    return QStringLiteral("La consulta del reporte, escrita para el servidor MySQL, busca con %1 un texto de hasta %2 "
                          "caracteres en otro de hasta %3, una búsqueda que el servidor puede tardar %4 segundos o más "
                          "en hacer sin detenerse aunque se la cancele (más que los %5 que admite una búsqueda), y no "
                          "se ejecuta. Busque textos más cortos (una columna cuenta con el largo que declara su tabla, "
                          "hasta el max_allowed_packet del servidor).")
        .arg(what, thousands(needle), thousands(haystack), thousands(seconds))
        .arg(kLongestTextSearchSeconds);
}

QString packetTooBigText(qint64 bytes, qint64 packet, qint64 around) {
    // Empty when the program adds nothing, so the sentence then closes its bracket right after the
    // packet size.
    const QString added = around > 0 ? QStringLiteral(", y el programa agrega %1 bytes para revisarla").arg(thousands(around))
                                     : QString();
    // The second number is what remains for the person's own statement: with a packet of 1,000,000
    // and 200 bytes around it, 999,998 - 200 = 999,798.
    return QStringLiteral("La consulta del reporte, escrita para el servidor MySQL, ocupa %1 bytes, más que los %2 que "
                          "el servidor acepta en una instrucción (su max_allowed_packet es de %3 bytes%4), y no se "
                          "ejecuta. Escríbala más corta o con menos niveles.")
        .arg(thousands(bytes), thousands(largestStatement(packet) - around), thousands(packet), added);
}

QString readBusyText() {
    return QStringLiteral("La conexión de los reportes está leyendo otra consulta: espere a que termine.");
}

// The limit is shown in whole megabytes, rounded down. The server's words go in through the same
// arg() call as the number, so a percent sign followed by a digit in them is not taken for a place
// to fill.
QString tempTableFullText(qint64 bytes, const QString& serverWords) {
    return QStringLiteral("La consulta del reporte necesita en el servidor tablas temporales de más de %1 MB, lo más "
                          "que un reporte puede escribir en el disco del servidor, y se detuvo sin resultado. (%2)")
        .arg(QLocale(QLocale::Spanish, QLocale::Argentina).toString(bytes >> 20), serverWords);
}

// The limit shown is read from reportsql::kMostSequenceRows, so the sentence follows a change of
// that constant.
QString sequenceRefusedText(const QString& table, quint64 rows) {
    const QLocale ar(QLocale::Spanish, QLocale::Argentina);
    return QStringLiteral("La consulta del reporte lee la tabla de secuencia %1, de %2 filas, y no se ejecuta: un "
                          "reporte lee tablas de secuencia de hasta %3 filas.")
        .arg(table, ar.toString(rows), ar.toString(qint64(reportsql::kMostSequenceRows)));
}

QString recursionRefusedText() {
    return QStringLiteral("La consulta del reporte usa WITH RECURSIVE, y no se ejecuta: en un servidor MySQL nada "
                          "limita lo que una consulta recursiva escribe en el disco del servidor.");
}

QString readTimedOutText(int seconds) {
    return QStringLiteral("La consulta del reporte superó el tiempo máximo de %1 segundos y se detuvo. Acote el "
                          "reporte (por ejemplo, con un rango de fechas más corto) y vuelva a intentarlo.")
        .arg(seconds);
}

// For a cut result of which nothing may be shown; readCutText() is the sentence for one whose
// first rows are on the screen.
QString cutUncheckedText(int seconds) {
    return QStringLiteral("El resultado de la consulta del reporte es más grande de lo que un reporte muestra, y la "
                          "revisión que sigue a su lectura no terminó dentro del tiempo máximo de %1 segundos: no se "
                          "muestra ninguna fila. Acote el reporte (por ejemplo, con un rango de fechas más corto) y "
                          "vuelva a intentarlo.")
        .arg(seconds);
}

QString readCutText(qint64 rows) {
    const QString n = thousands(rows);
    // One arg() call fills both places of %1, so the count and the number of rows shown cannot
    // differ.
    return QStringLiteral("El resultado tiene más de %1 filas: se muestran sólo las primeras %1. Los totales, los "
                          "totales grupales y el gráfico corresponden a esas filas.")
        .arg(n);
}

// Every engine other than MySql is called "la base de datos". The engine's own words stay
// untranslated in the brackets.
QString engineTooComplexText(Engine engine, const QString& engineWords) {
    return QStringLiteral("La consulta del reporte es demasiado larga o anida demasiados niveles (paréntesis, "
                          "subconsultas, funciones u operaciones) para %1, y no se ejecuta. Escríbala más corta o "
                          "con menos niveles. (%2)")
        .arg(engine == Engine::MySql ? QStringLiteral("el servidor MySQL") : QStringLiteral("la base de datos"),
             engineWords);
}

// Table and column must match in the same entry: "USUARIO" with "Clave" is secret, "mi_empresa"
// with "clave" is not. The names are compared whole, so the caller has to pass them without a
// schema in front or quotes around them.
bool isSecretColumn(QStringView table, QStringView column) {
    return std::any_of(std::begin(kSecretColumns), std::end(kSecretColumns), [&](const SecretColumn& c) {
        return table.compare(QLatin1String(c.table), Qt::CaseInsensitive) == 0 &&
               column.compare(QLatin1String(c.column), Qt::CaseInsensitive) == 0;
    });
}

QStringList secretTableNames() {
    QStringList out;
    for (const SecretColumn& c : kSecretColumns) {
        const QString table = QString::fromLatin1(c.table).toLower();
        // A table with several secret columns has several entries, as mi_empresa does, but is
        // listed once. The order is that of its first entry.
        if (!out.contains(table)) out << table;
    }
    return out;
}

QString tabletPasswordsRefusedText() {
    return QStringLiteral(
        "La consulta del reporte lee la tabla usuario_tableta, que guarda las claves de los operarios, y no se "
        "ejecuta.");
}

QString userPasswordsRefusedText() {
    return QStringLiteral(
        "La consulta del reporte lee las claves de la tabla usuario (con *, usuario.* o la columna clave) y no se "
        "ejecuta. Nombre las columnas que necesita, sin la clave.");
}

QString companyPasswordsRefusedText() {
    return QStringLiteral(
        "La consulta del reporte lee las claves de la empresa guardadas en mi_empresa (la de la nube y la de la "
        "base remota: con *, mi_empresa.* o las columnas pass_nube o PassBd) y no se ejecuta. Nombre las columnas "
        "que necesita, sin las claves.");
}

// What is neither usuario_tableta nor mi_empresa gets the sentence about usuario, so a new table
// in kSecretColumns needs a branch of its own here, or its refusal will name the wrong table and
// columns.
QString secretColumnsRefusedText(QStringView table) {
    if (table.compare(QLatin1String(kTabletPasswords), Qt::CaseInsensitive) == 0) return tabletPasswordsRefusedText();
    if (table.compare(QLatin1String("mi_empresa"), Qt::CaseInsensitive) == 0) return companyPasswordsRefusedText();
    return userPasswordsRefusedText();
}

QString uncheckableRefusedText(const QString& form) {
    return QStringLiteral("La consulta del reporte usa %1, que no se puede revisar tal como la lee el servidor, y "
                          "no se ejecuta. Escríbala sin esa forma.")
        .arg(form);
}

QString unreadableViewRefusedText(const QString& view) {
    return QStringLiteral("La consulta del reporte lee la vista %1, cuya definición la cuenta de la empresa no "
                          "puede ver en el servidor (le falta el permiso SHOW VIEW): podría leer claves, y no se "
                          "ejecuta. Use las tablas de la vista o pida ese permiso al administrador del servidor.")
        .arg(view);
}

// Takes no name, unlike unreadableViewRefusedText(): the view is one that the check did not find
// among the names it read. The sentence therefore offers ways to write the names instead.
QString unseenViewRefusedText() {
    return QStringLiteral("La consulta del reporte lee en el servidor una vista que la revisión no encuentra entre los "
                          "nombres de su texto: las tablas y vistas que nombra cambiaron mientras se la revisaba, o el "
                          "servidor lee algún nombre de otro modo. Podría leer claves, y no se ejecuta. Vuelva a "
                          "intentarlo en unos momentos, o escriba los nombres de tablas y vistas entre comillas "
                          "invertidas (`base`.`vista`).");
}

QString accountShownRefusedText() {
    return QStringLiteral("La consulta del reporte muestra la cuenta del servidor con su clave cifrada (SHOW GRANTS "
                          "o SHOW CREATE USER) y no se ejecuta.");
}

QString sessionsShownRefusedText(const QString& what) {
    return QStringLiteral("La consulta del reporte lee en el servidor lo que ejecutan las otras sesiones (%1): sus "
                          "sentencias pueden llevar claves escritas, y no se ejecuta.")
        .arg(what);
}

// The name fills both places of %1, the second in the advice for a table alias that happens to
// look like a schema.
QString otherSchemaRefusedText(const QString& schema) {
    return QStringLiteral("La consulta del reporte nombra la base %1 del servidor, que no es la de la empresa, y no se "
                          "ejecuta: un reporte lee sólo la base de la empresa. Si %1 es el alias de una tabla de la "
                          "consulta, llámelo de otro modo.")
        .arg(schema);
}

// The phrase in what is put in unchanged after "usa", so callers pass Spanish words that read on
// from there.
QString outsideRefusedText(const QString& what) {
    return QStringLiteral("La consulta del reporte usa %1, que lee fuera de la base de la empresa, y no se ejecuta: "
                          "un reporte lee sólo la base de la empresa.")
        .arg(what);
}

QString storedRoutineRefusedText(const QString& routine, bool procedure, const QString& view) {
    // The article and the participle change with the gender of the noun, so each kind of routine
    // has a whole phrase instead of a shared one with the noun put in.
    const QString what = procedure ? QStringLiteral("al procedimiento %1, guardado").arg(routine)
                                   : QStringLiteral("a la función %1, guardada").arg(routine);
    // Carries its own leading space, and the sentence has none before %1: a call made directly by
    // the statement then leaves no double space.
    const QString through = view.isEmpty() ? QString() : QStringLiteral(" (a través de la vista %1)").arg(view);
    // Both pieces already hold names taken from the statement or a view. A single arg() call with
    // the two replaces them in one pass, so something like %2 inside a name stays as it is;
    // chained calls would fill it.
    return QStringLiteral("La consulta del reporte llama%1 %2 en el servidor, y no se ejecuta: un reporte sólo usa "
                          "las funciones propias del servidor. Escriba la consulta sin esa llamada.")
        .arg(through, what);
}

// The parameters come schema first and the sentence names the table first. Both are QStrings, so
// the compiler would not notice if they were swapped.
QString otherSchemaPasswordsRefusedText(const QString& schema, const QString& table) {
    return QStringLiteral("La consulta del reporte lee la tabla %1 de la base %2 del servidor, que no es la de la "
                          "empresa y guarda claves, y no se ejecuta. Un reporte lee esa tabla sólo en la base de la "
                          "empresa.")
        .arg(table, schema);
}

QString foreignTableRefusedText(const QString& table, const QString& engine, const QString& view) {
    const QString through = view.isEmpty() ? QString() : QStringLiteral(" (a través de la vista %1)").arg(view);
    // An empty engine name means that the server has not loaded the table's engine, which is said
    // in words instead of leaving a gap in the sentence.
    const QString kind = engine.isEmpty() ? QStringLiteral("de un motor que el servidor no tiene cargado")
                                          : QStringLiteral("del motor %1").arg(engine);
    return QStringLiteral("La consulta del reporte lee%1 la tabla %2, %3, que no guarda sus datos en el servidor "
                          "sino que los lee de otra conexión o de otro lugar: podría mostrar claves, y no se "
                          "ejecuta. Un reporte lee sólo las tablas que el servidor guarda él mismo (InnoDB, Aria, "
                          "MyISAM, MEMORY…).")
        .arg(through, table, kind);
}

QString connectionShownRefusedText(const QString& table) {
    return QStringLiteral("La consulta del reporte muestra la definición o el estado de las tablas del servidor, y la "
                          "definición de la tabla %1 guarda una conexión con otro servidor y su contraseña: no se "
                          "ejecuta. Consulte las tablas por sus datos.")
        .arg(table);
}

QString noTemporaryTablesText(const QString& detail) {
    return QStringLiteral("Los reportes no se pueden ejecutar: la cuenta de la empresa no puede crear tablas "
                          "temporales en el servidor (le falta el permiso CREATE TEMPORARY TABLES en la base de la "
                          "empresa), y con ellas los reportes leen las tablas de usuarios y de la empresa sin sus "
                          "claves. Pida ese permiso al administrador del servidor. (%1)")
        .arg(detail);
}

// An empty pattern stands for a Format call without one.
QString formatRefusedText(const QString& pattern) {
    const QString what = pattern.isEmpty() ? QStringLiteral("Format sin formato")
                                           : QStringLiteral("Format con el formato '%1'").arg(pattern);
    // The lone percent signs in this text are not places for arg(), which needs a digit after the
    // sign. The pattern is put in by the last arg() call, so a percent sign of its own, as in 0%,
    // also reaches the reader unchanged.
    return QStringLiteral(
               "La consulta del reporte usa %1, que el servidor MySQL no escribe igual, y no "
               "se ejecuta. Use un formato de número 0 o #,##0 con los decimales en ceros y un % al final si hace "
               "falta (0.00, #,##0.0, 0%), un formato de fecha hecho de d, dd, ddd, dddd, m, mm, mmm, mmmm, yy, yyyy, "
               "h, hh, nn, ss y AM/PM, o las funciones FORMAT y DATE_FORMAT de MySQL.")
        .arg(what);
}

QString localFunctionRefusedText(const QString& what) {
    return QStringLiteral("La consulta del reporte usa %1, que la base local no calcula como Access, y no se ejecuta.")
        .arg(what);
}

// Words the range in one of three ways: 2 and 2 give "2 argumentos", 2 and 3 give "2 o 3
// argumentos", 2 and 5 give "de 2 a 5 argumentos". A call of Mid with one argument, where it takes
// 2 or 3, reads "llama a Mid con 1 argumento, y Mid toma 2 o 3 argumentos".
QString argumentCountRefusedText(const QString& name, qsizetype count, int fewest, int most) {
    const auto arguments = [](qint64 n) { return n == 1 ? QStringLiteral("argumento") : QStringLiteral("argumentos"); };
    QString takes;
    if (fewest == most) takes = QStringLiteral("%1 %2").arg(fewest).arg(arguments(fewest));
    else if (most == fewest + 1) takes = QStringLiteral("%1 o %2 %3").arg(fewest).arg(most).arg(arguments(most));
    else takes = QStringLiteral("de %1 a %2 argumentos").arg(fewest).arg(most);
    // Each arg() fills the lowest numbered place left, so the order of the calls matters: the name
    // takes both places of %1, then the count takes %2, and the last call the remaining two.
    return QStringLiteral("La consulta del reporte llama a %1 con %2 %3, y %1 toma %4: no se ejecuta.")
        .arg(name)
        .arg(count)
        .arg(arguments(count), takes);
}

QString accessFunctionRefusedText(const QString& what) {
    return QStringLiteral("La consulta del reporte usa %1, que el servidor MySQL no calcula como Access, y no se "
                          "ejecuta.")
        .arg(what);
}

QString formatPatternRefusedText() {
    return QStringLiteral("La consulta del reporte usa Format con un formato que no está escrito como texto (entre "
                          "comillas): el servidor MySQL lo leería como la cantidad de decimales de su propia función "
                          "FORMAT, y no se ejecuta. Escriba el formato entre comillas, como Format(x, \"0.00\").");
}

QString topRefusedText(const QString& what) {
    return QStringLiteral("La consulta del reporte usa %1, y no se ejecuta.").arg(what);
}

// notWhole decides between two reasons: a number with a fraction or the like, or a count that is
// worked out from something the server does not accept in that place. The clause is named in both.
QString limitRefusedText(const QString& clause, bool notWhole) {
    if (notWhole)
        return QStringLiteral("La consulta del reporte pide en %1 una cantidad de filas que no es un número entero, y "
                              "no se ejecuta.")
            .arg(clause);
    return QStringLiteral("La consulta del reporte calcula la cantidad de filas de %1 con una subconsulta, columnas o "
                          "funciones, y el servidor MySQL sólo admite allí un número o una cuenta de números: no se "
                          "ejecuta. Escriba la cantidad de filas.")
        .arg(clause);
}

QString accessArithmeticRefusedText(const QString& what) {
    // Compared with regard to case: "INT" would get the sentence for operators below, so callers
    // pass the names spelled exactly like this. The two advices differ for negative numbers: Int
    // and FLOOR turn -2.5 into -3, Fix and TRUNCATE into -2.
    if (what == u"Int" || what == u"Fix")
        return QStringLiteral("La consulta del reporte usa %1, que en Access da una fecha para una fecha y un número "
                              "para un número, y el servidor MySQL no tiene una función así: no se ejecuta. Use %2 "
                              "para un número o DATE(x) para una fecha.")
            .arg(what, what == u"Int" ? QStringLiteral("FLOOR(x)") : QStringLiteral("TRUNCATE(x, 0)"));
    // The operator appears twice, the second time in the pattern to copy: for ^ the advice reads
    // "(a) ^ (b)".
    return QStringLiteral("La consulta del reporte usa %1 donde no se lee como una operación de Access (el servidor "
                          "MySQL lo leería de otro modo), y no se ejecuta. Ponga entre paréntesis lo que opera, como "
                          "(a) %1 (b).")
        .arg(what);
}

// The connection in use is taken as const and serves as the model for the new one. It must be
// open, or err::ObjectClosed is raised before either engine is asked. A null from both engine
// parts means that no twin exists for this kind of connection, and that is an error, not a null
// result for the caller to test.
std::shared_ptr<Connection> openReadOnlyTwin(const Connection& inUse, const ReadBounds& bounds) {
    if (!inUse.isOpen()) raise(err::ObjectClosed);
    if (auto c = sqliteReadOnlyTwin(inUse, bounds)) return c;
    if (auto c = mySqlReadOnlyTwin(inUse, bounds)) return c;
    raise(err::AdoProvider, QStringLiteral("La conexión no admite una copia de sólo lectura."));
}

namespace {

// Gives the bounds stored in the connection itself, not a copy, which is what lets setReadBounds()
// change them by assignment. The reference is valid no longer than the connection. A connection
// that neither engine knows as read-only raises.
ReadBounds& boundsOf(Connection& readOnly) {
    if (ReadBounds* b = sqliteReadBounds(readOnly)) return *b;
    if (ReadBounds* b = mySqlReadBounds(readOnly)) return *b;
    raise(err::AdoProvider, QStringLiteral("La conexión no es de sólo lectura."));
}

}  // namespace

// Replaces the whole set: a ReadBounds made afresh with one field changed puts the others back to
// their defaults. To change a single bound, copy readBoundsOf() first and alter the copy.
void setReadBounds(Connection& readOnly, const ReadBounds& bounds) { boundsOf(readOnly) = bounds; }

// The reference follows later calls of setReadBounds(); code that wants to restore the old bounds
// afterwards has to keep a copy.
const ReadBounds& readBoundsOf(Connection& readOnly) { return boundsOf(readOnly); }

QStringList preparedColumns(Connection& conn, const QString& sql, const ReadWatch& watch) {
    QStringList out;
    // The engine parts share out, and the loop below appends to it, so a part that answers false
    // must leave it empty.
    if (sqlitePreparedColumns(conn, sql, watch, out) || mySqlPreparedColumns(conn, sql, watch, out)) return out;
    // Reached by a connection that neither engine part took. The names then come from an ordinary
    // recordset opened for reading, and watch plays no part on this path.
    auto rs = conn.open(sql, {}, LockType::ReadOnly);
    for (int i = 0; i < rs->fieldCount(); ++i) out << rs->fieldName(i);
    return out;
}

// Unlike preparedColumns(), it has no ordinary open() to fall back on: that would run typed SQL
// without the bounds, so a connection that neither engine part takes raises. False is kept for the
// wrong engine; a refused, cancelled or failed statement leaves by an exception, or the other
// engine would be asked next and the real reason lost.
ReadRows readRows(Connection& readOnly, const QString& sql, const ReadWatch& watch, const ReadBudget& budget) {
    ReadRows out;
    if (sqliteReadRows(readOnly, sql, watch, budget, out) || mySqlReadRows(readOnly, sql, watch, budget, out))
        return out;
    raise(err::AdoProvider, QStringLiteral("La conexión no es de sólo lectura."));
}

}  // namespace pellavo::db
