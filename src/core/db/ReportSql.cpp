#include "core/db/ReportSql.h"

#include <QtCore/QHash>
#include <QtCore/QSet>
#include <deque>
#include <algorithm>
#include <initializer_list>
#include <optional>

#include "core/db/ReadOnly.h"
#include "core/db/SqlText.h"
#include "core/db/TextBounds.h"

namespace pellavo::db::reportsql {

namespace {

enum class ServerKind : unsigned char { Word, Name, Text, Number, Variable, Punct };

// A token of the server's reading. A name's folded, unquoted spelling is a
// view into the text folded once (or, for a quoted name holding doubled
// quotes, into a spelling of its own), so reading a token allocates
// nothing: the scan of a million characters costs a few times their
// tokenizing.
struct ServerToken {
    qsizetype begin, end;
    ServerKind kind;
    QStringView ident;   // Word and Name: the name, lower case, unquoted
    bool closed = true;  // Text: its closing quote is there
};

// A name as the server compares it, without regard to case: each letter by
// its simple case mapping, and a letter whose upper or lower case is a plain
// letter as that letter ("USUARİO" names the table usuario).
QString fold(QStringView name) {
    QString out(name.size(), Qt::Uninitialized);
    for (qsizetype k = 0; k < name.size(); ++k) {
        const char32_t c = name[k].unicode();
        if (c < 0x80) {
            out[k] = QChar(char16_t(c >= U'A' && c <= U'Z' ? c + 32 : c));
            continue;
        }
        const char32_t up = QChar::toUpper(c);
        const char32_t low = c == 0x130 ? U'i' : QChar::toLower(c);  // İ, whose full lower case is two letters
        char32_t f = low;
        if (up < 0x80) f = QChar::toLower(up);
        out[k] = QChar(char16_t(f < 0x10000 ? f : c));
    }
    return out;
}

// The server's blanks: ASCII space, tab, line feed, vertical tab, form feed
// and carriage return. Any other character past ASCII is part of a name to
// it (a no-break space included), as are letters, digits, "_" and "$".
[[gnu::always_inline]] inline bool blank(QChar c) {
    const char16_t u = c.unicode();
    return u == u' ' || (u >= 0x09 && u <= 0x0D);
}
[[gnu::always_inline]] inline bool wordChar(QChar c) {
    const char16_t u = c.unicode();
    return u >= 0x80 || (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') ||
           u == u'_' || u == u'$';
}
[[gnu::always_inline]] inline bool digit(QChar c) { return c.unicode() >= u'0' && c.unicode() <= u'9'; }
bool hexDigit(QChar c) {
    const char16_t u = c.unicode();
    return digit(c) || (u >= u'a' && u <= u'f') || (u >= u'A' && u <= u'F');
}

qsizetype lineEnd(QStringView s, qsizetype i) {
    const qsizetype e = s.indexOf(u'\n', i);
    return e < 0 ? s.size() : e + 1;
}

bool isPunct(QStringView s, const ServerToken& t, char16_t c) { return t.kind == ServerKind::Punct && s[t.begin] == QChar(c); }
bool isName(const ServerToken& t) { return t.kind == ServerKind::Word || t.kind == ServerKind::Name; }

// Past the digits, decimals and exponent of a number from i.
qsizetype numberEnd(QStringView s, qsizetype i) {
    const qsizetype n = s.size();
    while (i < n && digit(s[i])) ++i;
    if (i < n && s[i] == u'.') {
        ++i;
        while (i < n && digit(s[i])) ++i;
    }
    if (i < n && (s[i] == u'e' || s[i] == u'E')) {
        qsizetype k = i + 1;
        if (k < n && (s[k] == u'+' || s[k] == u'-')) ++k;
        if (k < n && digit(s[k])) {
            i = k;
            while (i < n && digit(s[i])) ++i;
        }
    }
    return i;
}

// Where a number that begins with a digit at i ends as the server reads
// it, or -1 when the characters from i make a name: 0x1F and 0b101 (a
// lower-case x or b, then their digits), 12, 1e5, 1e-5; digits running
// into other letters make a name (12e, 0x1g, 123abc), as a number's "."
// never does (1.abc is 1. abc, 12.clave is 12. clave).
qsizetype digitsEnd(QStringView s, qsizetype i) {
    const qsizetype n = s.size();
    const auto at = [&](qsizetype k) { return k < n ? s[k] : QChar(); };
    if (s[i] == u'0' && (at(i + 1) == u'x' || at(i + 1) == u'b')) {
        const bool hex = at(i + 1) == u'x';
        qsizetype k = i + 2;
        while (k < n && (hex ? hexDigit(s[k]) : (s[k] == u'0' || s[k] == u'1'))) ++k;
        if (k > i + 2 && !(k < n && wordChar(s[k]))) return k;
    }
    qsizetype k = i;
    while (k < n && digit(s[k])) ++k;
    if (!(k < n && wordChar(s[k]))) return numberEnd(s, i);
    if (s[k] == u'e' || s[k] == u'E') {
        qsizetype e = k + 1;
        if (at(e) == u'+' || at(e) == u'-') ++e;
        if (digit(at(e))) {
            while (e < n && digit(s[e])) ++e;
            return e;
        }
    }
    return -1;
}

// The server's reserved words: none of them is a name unless quoted or
// right before a dot.
bool reserved(QStringView word) {
    static const QStringList spelled = [] {
        QStringList out;
        for (const char* w :
             {"accessible", "add", "all", "alter", "analyze", "and", "as", "asc", "asensitive", "before", "between",
              "bigint", "binary", "blob", "both", "by", "call", "cascade", "case", "change", "char", "character",
              "check", "collate", "column", "condition", "constraint", "continue", "convert", "create", "cross",
              "current_date", "current_role", "current_time", "current_timestamp", "current_user", "cursor",
              "database", "databases", "day_hour", "day_microsecond", "day_minute", "day_second", "dec", "decimal",
              "declare", "default", "delayed", "delete", "desc", "describe", "deterministic", "distinct",
              "distinctrow", "div", "double", "drop", "dual", "each", "else", "elseif", "enclosed", "escaped",
              "except", "exists", "exit", "explain", "false", "fetch", "float", "float4", "float8", "for", "force",
              "foreign", "from", "fulltext", "general", "grant", "group", "having", "high_priority",
              "hour_microsecond", "hour_minute", "hour_second", "if", "ignore", "in", "index", "infile", "inner",
              "inout", "insensitive", "insert", "int", "int1", "int2", "int3", "int4", "int8", "integer",
              "intersect", "interval", "into", "is", "iterate", "join", "key", "keys", "kill", "leading", "leave",
              "left", "like", "limit", "linear", "lines", "load", "localtime", "localtimestamp", "lock", "long",
              "longblob", "longtext", "loop", "low_priority", "match", "maxvalue", "mediumblob", "mediumint",
              "mediumtext", "middleint", "minute_microsecond", "minute_second", "mod", "modifies", "natural", "not",
              "no_write_to_binlog", "null", "numeric", "offset", "on", "optimize", "option", "optionally", "or",
              "order", "out", "outer", "outfile", "over", "partition", "position", "precision", "primary",
              "procedure", "purge", "range", "read", "reads", "read_write", "real", "recursive", "references",
              "regexp", "release", "rename", "repeat", "replace", "require", "resignal", "restrict", "return",
              "returning", "revoke", "right", "rlike", "row_number", "rows", "schema", "schemas",
              "second_microsecond", "select", "sensitive", "separator", "set", "show", "signal", "slow", "smallint",
              "spatial", "specific", "sql", "sqlexception", "sqlstate", "sqlwarning", "sql_big_result",
              "sql_calc_found_rows", "sql_small_result", "ssl", "starting", "straight_join", "table", "terminated",
              "then", "tinyblob", "tinyint", "tinytext", "to", "trailing", "trigger", "true", "undo", "union",
              "unique", "unlock", "unsigned", "update", "usage", "use", "using", "utc_date", "utc_time",
              "utc_timestamp", "values", "varbinary", "varchar", "varcharacter", "varying", "when", "where",
              "while", "window", "with", "write", "xor", "year_month", "zerofill"})
            out << QString::fromLatin1(w);
        return out;
    }();
    static const QSet<QStringView> words = [] {
        QSet<QStringView> out;
        for (const QString& w : spelled) out.insert(QStringView(w));
        return out;
    }();
    return words.contains(word);
}

struct Lexed {
    std::vector<ServerToken> toks;
    QString uncheckable;  // the first form found that the check cannot read as the server does
};

// What the tokens' names are views into: the text folded as the server
// compares names (one character for one), and the spellings of quoted
// names that hold doubled quotes.
struct Spellings {
    QString folded;
    std::deque<QString> own;
};

// The statement's tokens as MariaDB reads them: "#" and "-- " (a blank or
// control character after the dashes) comment to the end of the line,
// "--x" is two minus signs, /* … */ comments do not nest. What the server
// reads otherwise than plain text is noted and refused: /*! … */ and
// /*M! … */ hold code the server runs or skips by its version, braces are
// ODBC escapes ({oj …}, {fn …}, {d …}) the server rewrites.
Lexed lex(QStringView s, bool backslash, bool ansiQuotes, Spellings& spellings, TextPass& pass) {
    Lexed out;
    auto& toks = out.toks;
    toks.reserve(size_t(s.size() / 2 + 16));
    const QStringView folded(spellings.folded);
    const qsizetype n = s.size();
    qsizetype i = 0;
    auto at = [&](qsizetype k) { return k < n ? s[k] : QChar(); };
    const auto uncheckable = [&](const QString& form) {
        if (out.uncheckable.isEmpty()) out.uncheckable = form;
    };
    // Whether token t is a name that a dot at `dot` qualifies: any word
    // right before the dot, else one that is not a reserved word.
    const auto qualifies = [](const ServerToken& t, qsizetype dot) {
        return isName(t) && (t.end == dot || t.kind == ServerKind::Name || !reserved(t.ident));
    };
    if (s.contains(QChar(0))) uncheckable(QStringLiteral("un carácter nulo"));
    while (i < n) {
        pass.step();
        const QChar c = s[i];
        const qsizetype b = i;
        if (blank(c)) {
            ++i;
            continue;
        }
        if (c == u'#') {
            i = lineEnd(s, i);
            continue;
        }
        if (c == u'-' && at(i + 1) == u'-' &&
            (i + 2 >= n || s[i + 2].unicode() <= u' ' || s[i + 2].unicode() == 0x7F)) {
            i = lineEnd(s, i);
            continue;
        }
        if (c == u'/' && at(i + 1) == u'*') {
            if (at(i + 2) == u'!' || ((at(i + 2) == u'M' || at(i + 2) == u'm') && at(i + 3) == u'!')) {
                uncheckable(QStringLiteral("un comentario ejecutable (/*! … */ o /*M! … */)"));
                i += 2;
                continue;
            }
            const qsizetype e = s.indexOf(QStringView(u"*/"), i + 2);
            i = e < 0 ? n : e + 2;
            continue;
        }
        if (c == u'\'' || (c == u'"' && !ansiQuotes)) {
            const qsizetype e = sqltext::quotedEnd(s, i, c, backslash);
            i = e < 0 ? n : e;
            toks.push_back({b, i, ServerKind::Text, {}, e >= 0});
            continue;
        }
        if (c == u'`' || c == u'"') {
            const qsizetype e = sqltext::quotedEnd(s, i, c, false);
            i = e < 0 ? n : e;
            const qsizetype bodyEnd = e < 0 ? n : e - 1;
            const QStringView body = s.mid(b + 1, bodyEnd - b - 1);
            if (!body.contains(QString(2, c))) {
                toks.push_back({b, i, ServerKind::Name, folded.mid(b + 1, bodyEnd - b - 1)});
                continue;
            }
            QString name = body.toString();
            name.replace(QString(2, c), QString(c));
            spellings.own.push_back(fold(name));
            toks.push_back({b, i, ServerKind::Name, QStringView(spellings.own.back())});
            continue;
        }
        if (c == u'@') {
            while (i < n && s[i] == u'@') ++i;
            if (i < n && (s[i] == u'\'' || s[i] == u'"' || s[i] == u'`')) {
                const qsizetype e = sqltext::quotedEnd(s, i, s[i], backslash && s[i] != u'`');
                i = e < 0 ? n : e;
            } else {
                // @@session.sql_mode, @a.b: a variable's name takes dots.
                while (i < n && (wordChar(s[i]) || s[i] == u'.')) ++i;
            }
            toks.push_back({b, i, ServerKind::Variable, {}});
            continue;
        }
        // A dot right after a name, with a name's character right after it,
        // qualifies that name, and what follows it is a name whatever it
        // begins with: db.12 is table 12 of db, db.12.clave its column,
        // db.1e5 a table too. Any other dot before a digit begins a number
        // (.5; `db`.12 is a name and the number .12).
        const bool separated = !toks.empty() && toks.back().kind == ServerKind::Word && toks.back().end == i;
        if (c == u'.' && digit(at(i + 1)) && !separated) {
            i = numberEnd(s, i);
            toks.push_back({b, i, ServerKind::Number, {}});
            continue;
        }
        if (digit(c)) {
            const bool qualified = !toks.empty() && isPunct(s, toks.back(), u'.') && toks.back().end == i &&
                                   toks.size() >= 2 && toks[toks.size() - 2].kind == ServerKind::Word &&
                                   toks[toks.size() - 2].end == toks.back().begin;
            const qsizetype e = qualified ? -1 : digitsEnd(s, i);
            if (e >= 0) {
                i = e;
                toks.push_back({b, i, ServerKind::Number, {}});
                continue;
            }
            while (i < n && wordChar(s[i])) ++i;
            toks.push_back({b, i, ServerKind::Word, folded.mid(b, i - b)});
            continue;
        }
        if (wordChar(c)) {
            while (i < n && wordChar(s[i])) ++i;
            toks.push_back({b, i, ServerKind::Word, folded.mid(b, i - b)});
            continue;
        }
        if (c == u'{' || c == u'}')
            uncheckable(QStringLiteral("una secuencia ODBC entre llaves ({oj …}, {fn …}, {d …})"));
        ++i;
        toks.push_back({b, i, ServerKind::Punct, {}});
    }
    // A name after a dot that qualifies nothing: ".usuario" is a table of the
    // schema in use, which the reading below would not see as one.
    pass.step(qsizetype(toks.size()));
    for (size_t k = 0; k + 1 < toks.size(); ++k)
        if (isPunct(s, toks[k], u'.') && isName(toks[k + 1]) && !(k > 0 && qualifies(toks[k - 1], toks[k].begin)))
            uncheckable(QStringLiteral("un nombre que empieza con un punto (.tabla)"));
    return out;
}

bool isKeyword(const ServerToken& t, std::initializer_list<QStringView> words) {
    if (t.kind != ServerKind::Word) return false;
    const qsizetype size = t.ident.size();
    const QChar first = t.ident.front();
    for (QStringView w : words)
        if (w.size() == size && w.front() == first && t.ident == w) return true;
    return false;
}

// Words after a table name that are not its alias.
bool endsTableName(const ServerToken& t) {
    return isKeyword(t, {u"on", u"using", u"where", u"join", u"inner", u"cross", u"left", u"right", u"natural",
                         u"straight_join", u"full", u"outer", u"group", u"order", u"limit", u"having", u"union",
                         u"except", u"intersect", u"window", u"for", u"lock", u"partition", u"use", u"ignore",
                         u"force", u"into", u"procedure", u"returning", u"as", u"select", u"from", u"set"});
}

// Words after which "*" is every column of the select.
bool beforeStar(const ServerToken& t) {
    return isKeyword(t, {u"select", u"distinct", u"distinctrow", u"all", u"high_priority", u"straight_join",
                         u"sql_small_result", u"sql_big_result", u"sql_buffer_result", u"sql_cache",
                         u"sql_no_cache", u"sql_calc_found_rows"});
}

// Clauses that end a FROM list.
bool endsFrom(const ServerToken& t) {
    return isKeyword(t, {u"where", u"group", u"having", u"order", u"limit", u"union", u"except", u"intersect",
                         u"window", u"for", u"lock", u"into", u"procedure", u"returning"});
}

// One level of brackets: whether it is in a FROM list and expects a table
// next, and the select its names belong to (a bracketed join belongs to the
// select around it; a subquery's SELECT starts a select of its own).
struct Level {
    bool inFrom = false;
    bool expectTable = false;
    int select = 0;
};

// A table with password columns, as one statement reads it.
struct SecretTable {
    QString table;             // lower case
    QStringList columns;       // its password columns, lower case
    bool columnNamed = false;  // one of them is named anywhere
    QSet<int> selects;         // selects with the table in their FROM
    QSet<QString> names;       // the table and its aliases
};

struct Reading {
    bool tabletPasswords = false;
    std::vector<SecretTable> secrets;
    QSet<int> starSelects;       // selects with a bare *
    QStringList qualifiedStars;  // x of every x.*
};

std::vector<SecretTable> secretTables() {
    std::vector<SecretTable> out;
    for (const SecretColumn& c : kSecretColumns) {
        const QString table = QString::fromLatin1(c.table).toLower();
        if (table == QLatin1String(kTabletPasswords)) continue;  // refused whole
        auto it = std::find_if(out.begin(), out.end(), [&](const SecretTable& t) { return t.table == table; });
        if (it == out.end()) it = out.insert(out.end(), SecretTable{table, {}, false, {}, {}});
        it->columns << QString::fromLatin1(c.column).toLower();
    }
    return out;
}

Reading read(QStringView s, const std::vector<ServerToken>& toks, TextPass& pass) {
    Reading r;
    r.secrets = secretTables();
    std::vector<Level> levels(1);
    int selects = 0;
    const size_t n = toks.size();
    for (const ServerToken& t : toks) {
        if (!isName(t)) continue;
        if (t.ident == QLatin1String(kTabletPasswords)) r.tabletPasswords = true;
        for (SecretTable& secret : r.secrets)
            secret.columnNamed = secret.columnNamed || secret.columns.contains(t.ident);
    }
    pass.step(qsizetype(n));
    for (size_t i = 0; i < n; ++i) {
        pass.step();
        const ServerToken& t = toks[i];
        Level& lv = levels.back();
        if (isKeyword(t, {u"select"})) {
            lv.select = ++selects;
            lv.inFrom = lv.expectTable = false;
            continue;
        }
        if (isKeyword(t, {u"from", u"join"}) || (lv.inFrom && isKeyword(t, {u"straight_join"}))) {
            lv.inFrom = lv.expectTable = true;
            continue;
        }
        // FOR SYSTEM_TIME … belongs to the table before it.
        if (lv.inFrom && isKeyword(t, {u"for"}) && i + 1 < n && isKeyword(toks[i + 1], {u"system_time"})) {
            lv.expectTable = false;
            continue;
        }
        if (endsFrom(t)) {
            lv.inFrom = lv.expectTable = false;
            continue;
        }
        if (isKeyword(t, {u"on", u"using"})) {
            lv.expectTable = false;
            continue;
        }
        if (isPunct(s, t, u',')) {
            if (lv.inFrom) lv.expectTable = true;
            continue;
        }
        if (isPunct(s, t, u'(')) {
            Level inner;
            inner.select = lv.select;
            if (lv.expectTable) {
                inner.inFrom = inner.expectTable = true;
                lv.expectTable = false;
            }
            levels.push_back(inner);
            continue;
        }
        if (isPunct(s, t, u')')) {
            if (levels.size() > 1) levels.pop_back();
            continue;
        }
        if (isPunct(s, t, u'*')) {
            const ServerToken* prev = i > 0 ? &toks[i - 1] : nullptr;
            if (prev && isPunct(s, *prev, u'.')) {
                if (i > 1 && isName(toks[i - 2])) r.qualifiedStars << toks[i - 2].ident.toString();
            } else if (prev && (beforeStar(*prev) || isPunct(s, *prev, u','))) {
                r.starSelects.insert(lv.select);
            }
            lv.expectTable = false;
            continue;
        }
        if (lv.expectTable && isName(t)) {
            // A table: [schema .] name, then maybe [AS] alias.
            QStringView table = t.ident;
            while (i + 2 < n && isPunct(s, toks[i + 1], u'.') && isName(toks[i + 2])) {
                table = toks[i + 2].ident;
                i += 2;
            }
            for (SecretTable& secret : r.secrets) {
                if (table != secret.table) continue;
                secret.selects.insert(lv.select);
                secret.names.insert(table.toString());
                size_t a = i + 1;
                if (a < n && isKeyword(toks[a], {u"as"})) ++a;
                if (a < n && isName(toks[a]) && !endsTableName(toks[a])) secret.names.insert(toks[a].ident.toString());
            }
            lv.expectTable = false;
            continue;
        }
        lv.expectTable = false;
    }
    return r;
}

QString passwordsRead(const Reading& r) {
    if (r.tabletPasswords) return tabletPasswordsRefusedText();
    for (const SecretTable& secret : r.secrets) {
        if (secret.selects.isEmpty()) continue;
        bool reads = secret.columnNamed || secret.selects.intersects(r.starSelects);
        for (const QString& q : r.qualifiedStars) reads = reads || secret.names.contains(q);
        if (reads) return secretColumnsRefusedText(secret.table);
    }
    return {};
}

// What the report session must not do besides writing: hold locks another
// desk's save would wait for (FOR UPDATE, LOCK IN SHARE MODE, FOR SHARE,
// GET_LOCK), run a statement under settings of its own (SET STATEMENT …
// FOR, which can lift the read-only transaction and the time limit), show
// the account's password hash (SHOW GRANTS, SHOW CREATE USER).
QString sessionRefusal(QStringView s, const std::vector<ServerToken>& toks, TextPass& pass) {
    const size_t n = toks.size();
    pass.step(qsizetype(n));
    const auto word = [&](size_t k, QStringView w) { return k < n && isKeyword(toks[k], {w}); };
    if (word(0, u"set")) return readOnlyRefusedText();
    if (word(0, u"show") && (word(1, u"grants") || (word(1, u"create") && word(2, u"user"))))
        return accountShownRefusedText();
    for (size_t k = 0; k < n; ++k) {
        if ((word(k, u"for") && (word(k + 1, u"update") || word(k + 1, u"share"))) ||
            (word(k, u"lock") && word(k + 1, u"in") && word(k + 2, u"share")) ||
            (isName(toks[k]) && toks[k].ident == QLatin1String("get_lock") && k + 1 < n &&
             isPunct(s, toks[k + 1], u'(')))
            return readOnlyRefusedText();
    }
    return {};
}

// Each name of `out` once, by schema and name: where it was seen before,
// it stays bare (and glued) only when this sighting is too.
// The views are into the token list's folded text, which outlives the scan.
using Seen = QHash<QPair<QStringView, QStringView>, size_t>;
void addName(Seen& seen, std::vector<TableName>& out, QStringView schema, QStringView table, bool bare = false,
             bool glued = false) {
    const QPair<QStringView, QStringView> key{schema, table};
    if (const auto it = seen.constFind(key); it != seen.cend()) {
        TableName& known = out[*it];
        known.bare = known.bare && bare;
        known.glued = known.glued && glued;
        return;
    }
    seen.insert(key, out.size());
    out.push_back({schema.toString(), table.toString(), bare, glued});
}

// Whether token k is a word with no dot right before or after it.
bool bareWord(QStringView s, const std::vector<ServerToken>& toks, size_t k) {
    return toks[k].kind == ServerKind::Word && !(k > 0 && isPunct(s, toks[k - 1], u'.')) &&
           !(k + 1 < toks.size() && isPunct(s, toks[k + 1], u'.'));
}

// Every name a view could be read by: each name alone (the schema in use),
// and each a.b as the name b of schema a, but for the column c of a.b.c
// (database, table, column: b is no schema there; the server writes every
// column of a view's definition so).
void namesOf(const std::vector<ServerToken>& toks, Seen& seen, std::vector<TableName>& out, QStringView s,
             TextPass& pass) {
    const auto qualified = [&](size_t k) {
        return k >= 2 && isPunct(s, toks[k - 1], u'.') && isName(toks[k - 2]);
    };
    QStringView last;  // the last name alone added
    bool lastBare = false;
    for (size_t k = 0; k < toks.size(); ++k) {
        pass.step();
        if (!isName(toks[k])) continue;
        // A name read again right away, written alike, is looked up once.
        const bool bare = bareWord(s, toks, k);
        if (toks[k].ident == last && bare == lastBare && !qualified(k)) continue;
        last = toks[k].ident;
        lastBare = bare;
        addName(seen, out, {}, toks[k].ident, bare);
        if (qualified(k) && !qualified(k - 2)) addName(seen, out, toks[k - 2].ident, toks[k].ident);
    }
}

// Every name a routine could be called by: a name right before "(" (blanks
// and comments between them as the server allows for stored functions),
// with its schema when a dot qualifies it, and the name after CALL (a
// procedure's, whatever word it is: never bare).
void callsOf(const std::vector<ServerToken>& toks, Seen& seen, std::vector<TableName>& out, QStringView s,
             TextPass& pass) {
    const size_t n = toks.size();
    const auto add = [&](size_t k, bool bare, bool glued) {
        QStringView schema;
        if (k >= 2 && isPunct(s, toks[k - 1], u'.') && isName(toks[k - 2])) schema = toks[k - 2].ident;
        addName(seen, out, schema, toks[k].ident, bare, glued);
    };
    pass.step(qsizetype(n));
    for (size_t k = 0; k + 1 < n; ++k) {
        if (!isName(toks[k]) || !isPunct(s, toks[k + 1], u'(')) continue;
        add(k, bareWord(s, toks, k), toks[k].end == toks[k + 1].begin);
    }
    if (n >= 2 && isKeyword(toks[0], {u"call"}) && isName(toks[1])) {
        size_t k = 1;
        while (k + 2 < n && isPunct(s, toks[k + 1], u'.') && isName(toks[k + 2])) k += 2;
        add(k, false, false);
    }
}

}  // namespace

struct ServerTokens {
    QString text;
    Spellings spellings;  // what the tokens' names are views into
    bool backslash = false;
    // The tokens with double quotes as text, and as names when the text
    // holds one (else they read alike).
    std::vector<ServerToken> toks[2];
    bool quotes = false;
    const std::vector<ServerToken>& tokens(bool ansi) const { return toks[ansi && quotes ? 1 : 0]; }
};

namespace {

// Each bracket's closing token (n when never closed) and the commas of its
// own level, read once: calls inside calls are not read again.
struct Brackets {
    std::vector<size_t> closing, firstComma, nextComma;
};

Brackets brackets(QStringView s, const std::vector<ServerToken>& toks, TextPass& pass) {
    const size_t n = toks.size();
    Brackets b{std::vector<size_t>(n, n), std::vector<size_t>(n, n), std::vector<size_t>(n, n)};
    std::vector<std::pair<size_t, size_t>> open;  // the bracket, its last comma
    pass.step(qsizetype(n));
    for (size_t k = 0; k < n; ++k) {
        if (isPunct(s, toks[k], u'(')) {
            open.emplace_back(k, n);
        } else if (isPunct(s, toks[k], u')') && !open.empty()) {
            b.closing[open.back().first] = k;
            open.pop_back();
        } else if (isPunct(s, toks[k], u',') && !open.empty()) {
            auto& [at, last] = open.back();
            (last == n ? b.firstComma[at] : b.nextComma[last]) = k;
            last = k;
        }
    }
    return b;
}

// The arguments of the call whose bracket is token `open`: token ranges
// between its own commas, the last ending at its closing bracket (n when
// not closed).
std::vector<std::pair<size_t, size_t>> argumentsOf(const Brackets& b, size_t open, size_t n) {
    std::vector<std::pair<size_t, size_t>> args;
    size_t from = open + 1;
    for (size_t c = b.firstComma[open]; c < n; c = b.nextComma[c]) {
        args.emplace_back(from, c);
        from = c + 1;
    }
    args.emplace_back(from, b.closing[open]);
    return args;
}

// Whether token i begins a call of FORMAT (not a qualified name's).
bool formatCall(QStringView s, const std::vector<ServerToken>& toks, size_t i) {
    return i + 1 < toks.size() && isKeyword(toks[i], {u"format"}) && isPunct(s, toks[i + 1], u'(') &&
           !(i > 0 && isPunct(s, toks[i - 1], u'.'));
}

}  // namespace

Scan scanMySql(QStringView sql, bool backslash) {
    Scan out;
    auto shape = std::make_shared<ServerTokens>();
    shape->text = sql.toString();
    shape->backslash = backslash;
    shape->quotes = sql.contains(u'"');
    shape->spellings.folded = fold(sql);
    TextPass pass(sql.size());
    Seen seenNames, seenCalls;
    // Double quotes hold text, or a name under ANSI_QUOTES: both readings,
    // when there are any.
    for (bool ansi : {false, true}) {
        if (ansi && !shape->quotes) break;
        Lexed lexed = lex(sql, backslash, ansi, shape->spellings, pass);
        if (out.refusal.isEmpty() && !lexed.uncheckable.isEmpty())
            out.refusal = uncheckableRefusedText(lexed.uncheckable);
        if (out.refusal.isEmpty()) out.refusal = sessionRefusal(sql, lexed.toks, pass);
        if (out.passwords.isEmpty()) out.passwords = passwordsRead(read(sql, lexed.toks, pass));
        namesOf(lexed.toks, seenNames, out.names, sql, pass);
        callsOf(lexed.toks, seenCalls, out.calls, sql, pass);
        shape->toks[ansi ? 1 : 0] = std::move(lexed.toks);
    }
    out.shape = std::move(shape);
    return out;
}

bool sameButLiterals(const Scan& a, const Scan& b) {
    if (!a.shape || !b.shape) return false;
    const ServerTokens& x = *a.shape;
    const ServerTokens& y = *b.shape;
    const auto text = [](const ServerTokens& s, const ServerToken& t) { return QStringView(s.text).mid(t.begin, t.end - t.begin); };
    TextPass pass(x.text.size());
    for (bool ansi : {false, true}) {
        if (ansi && !x.quotes && !y.quotes) break;
        const std::vector<ServerToken>& p = x.tokens(ansi);
        const std::vector<ServerToken>& q = y.tokens(ansi);
        if (p.size() != q.size()) return false;
        pass.step(qsizetype(p.size()));
        for (size_t k = 0; k < p.size(); ++k) {
            const ServerToken& t = p[k];
            const ServerToken& u = q[k];
            if (t.kind != u.kind) return false;
            switch (t.kind) {
            case ServerKind::Number:
                continue;
            case ServerKind::Word:
            case ServerKind::Name:
                if (t.ident != u.ident) return false;
                continue;
            case ServerKind::Text:
                // Both closed, with the same quote.
                if (t.closed && u.closed && x.text[t.begin] == y.text[u.begin]) continue;
                [[fallthrough]];
            case ServerKind::Variable:
            case ServerKind::Punct:
                if (text(x, t) != text(y, u)) return false;
                continue;
            }
        }
    }
    return true;
}

QString serverName(QStringView name) { return fold(name); }

QString secretResultColumn(QStringView orgTable, QStringView orgName) {
    return isSecretColumn(orgTable, orgName) ? secretColumnsRefusedText(orgTable) : QString();
}

bool exclusiveOrLeft(const Scan& scan) {
    if (!scan.shape) return false;
    const QStringView sql(scan.shape->text);
    const std::vector<ServerToken>& toks = scan.shape->tokens(false);
    return std::any_of(toks.cbegin(), toks.cend(), [&](const ServerToken& t) { return isPunct(sql, t, u'^'); });
}

bool rowsWithTies(const Scan& scan) {
    if (!scan.shape) return false;
    const std::vector<ServerToken>& toks = scan.shape->tokens(false);
    for (size_t i = 0; i + 1 < toks.size(); ++i)
        if (isKeyword(toks[i], {u"with"}) && isKeyword(toks[i + 1], {u"ties"})) return true;
    return false;
}

bool showsTableStatus(const Scan& scan) {
    if (!scan.shape) return false;
    const std::vector<ServerToken>& toks = scan.shape->tokens(false);
    if (toks.empty() || !isKeyword(toks[0], {u"show"})) return false;
    for (size_t i = 1; i + 1 < toks.size(); ++i)
        if (isKeyword(toks[i], {u"table"}) && isKeyword(toks[i + 1], {u"status"})) return true;
    return false;
}

FormatCalls formatCalls(const Scan& scan) {
    FormatCalls out;
    if (!scan.shape) return out;
    const QStringView sql(scan.shape->text);
    const std::vector<ServerToken>& toks = scan.shape->tokens(false);
    const size_t n = toks.size();
    TextPass pass(sql.size());
    // The brackets are read only when there is a FORMAT call to read.
    std::optional<Brackets> read;
    for (size_t i = 0; i + 1 < n; ++i) {
        pass.step();
        if (!formatCall(sql, toks, i)) continue;
        if (!read) read = brackets(sql, toks, pass);
        const Brackets& b = *read;
        // The arguments at the call's own level.
        const std::vector<std::pair<size_t, size_t>> args = argumentsOf(b, i + 1, n);
        pass.step(qsizetype(args.size()));
        // Format(x) writes the value's own text; MySQL has no FORMAT(x).
        if (args.size() == 1) {
            out.untranslated = QString();
            return out;
        }
        // The second argument: one token, closed by a comma or the call's
        // bracket.
        const size_t a = args[1].first;
        if (a >= n) continue;
        const bool one = args[1].second == a + 1;
        if (one && args.size() == 2 && toks[a].kind == ServerKind::Text) {
            const std::optional<QString> body = sqltext::textLiteral(QStringView(sql).mid(toks[a].begin, toks[a].end - toks[a].begin), scan.shape->backslash);
            out.untranslated = body ? *body : sql.mid(toks[a].begin, toks[a].end - toks[a].begin).toString();
            return out;
        }
        const bool written = toks[a].kind == ServerKind::Text || toks[a].kind == ServerKind::Number || isKeyword(toks[a], {u"null"});
        if (!(one && a + 1 < n) || !written) out.patternNotWritten = true;
    }
    return out;
}

}  // namespace pellavo::db::reportsql
