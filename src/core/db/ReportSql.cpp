#include "core/db/ReportSql.h"

#include <QtCore/QHash>
#include <QtCore/QSet>
#include <deque>
#include <algorithm>
#include <initializer_list>
#include <limits>
#include <optional>
#include <span>

#include "core/db/ReadOnly.h"
#include "core/db/SqlText.h"
#include "core/db/TextBounds.h"

namespace pellavo::db::reportsql {

namespace {

enum class ServerKind : unsigned char { Word, Name, Text, Number, Variable, Punct };

// The words the scan reads, each known by a number of its own, and what
// they are to a FROM list; a name is looked up once, as it is read.
enum WordId : quint8 {
    wNone, wSelect, wFrom, wJoin, wStraightJoin, wFor, wSystemTime, wOn, wUsing, wAs, wSet, wShow, wGrants,
    wCreate, wUser, wUpdate, wShare, wLock, wIn, wGetLock, wCall, wFormat, wNull, wWith, wTies, wTable, wStatus,
    wOther,          // a word read only for what it is to a FROM list
    wTablet,         // usuario_tableta
    wSecretColumn,   // the first of the password columns (kSecretColumns), one number each
};
enum WordRole : quint8 {
    kEndsTableName = 1,  // after a table name, no alias of it
    kBeforeStar = 2,     // a * after it is every column of the select
    kEndsFrom = 4,       // ends a FROM list
};

struct WordEntry {
    QStringView word;  // lower case
    quint8 id = wNone, roles = 0;
};

// The words by a hash of their size and some of their letters, in a table
// of open addressing: a look-up costs about one comparison.
class Words {
public:
    Words() {
        const auto add = [&](const char* word, quint8 id, quint8 roles) {
            m_spellings.push_back(QString::fromLatin1(word));
            insert(m_spellings.back(), id, roles);
        };
        const quint8 ends = kEndsTableName | kEndsFrom;
        add("select", wSelect, kEndsTableName | kBeforeStar);
        add("from", wFrom, kEndsTableName);
        add("join", wJoin, kEndsTableName);
        add("straight_join", wStraightJoin, kEndsTableName | kBeforeStar);
        add("for", wFor, ends);
        add("system_time", wSystemTime, 0);
        add("on", wOn, kEndsTableName);
        add("using", wUsing, kEndsTableName);
        add("as", wAs, kEndsTableName);
        add("set", wSet, kEndsTableName);
        add("show", wShow, 0);
        add("grants", wGrants, 0);
        add("create", wCreate, 0);
        add("user", wUser, 0);
        add("update", wUpdate, 0);
        add("share", wShare, 0);
        add("lock", wLock, ends);
        add("in", wIn, 0);
        add("get_lock", wGetLock, 0);
        add("call", wCall, 0);
        add("format", wFormat, 0);
        add("null", wNull, 0);
        add("with", wWith, 0);
        add("ties", wTies, 0);
        add("table", wTable, 0);
        add("status", wStatus, 0);
        for (const char* w : {"where", "group", "having", "order", "limit", "union", "except", "intersect", "window",
                              "into", "procedure", "returning"})
            add(w, wOther, ends);
        for (const char* w : {"inner", "cross", "left", "right", "natural", "full", "outer", "partition", "use",
                              "ignore", "force"})
            add(w, wOther, kEndsTableName);
        for (const char* w : {"distinct", "distinctrow", "all", "high_priority", "sql_small_result", "sql_big_result",
                              "sql_buffer_result", "sql_cache", "sql_no_cache", "sql_calc_found_rows"})
            add(w, wOther, kBeforeStar);
        add(kTabletPasswords, wTablet, 0);
        for (const SecretColumn& c : kSecretColumns) {
            const QString column = QString::fromLatin1(c.column).toLower();
            if (std::find(m_secretColumns.begin(), m_secretColumns.end(), column) != m_secretColumns.end()) continue;
            m_secretColumns.push_back(column);
            m_spellings.push_back(column);
            insert(m_spellings.back(), quint8(wSecretColumn + m_secretColumns.size() - 1), 0);
        }
    }

    WordEntry find(QStringView w) const {
        if (w.size() < 2 || w.size() > 24) return {};
        for (size_t h = hash(w);; h = (h + 1) % kSlots) {
            const WordEntry& e = m_table[h];
            if (e.word.isNull()) return {};
            if (e.word.size() == w.size() && e.word.front() == w.front() && e.word == w) return e;
        }
    }
    // The number of the password column `column` (lower case), or wNone.
    quint8 secretColumn(QStringView column) const {
        for (size_t i = 0; i < m_secretColumns.size(); ++i)
            if (m_secretColumns[i] == column) return quint8(wSecretColumn + i);
        return wNone;
    }

private:
    static constexpr size_t kSlots = 512;
    static size_t hash(QStringView w) {
        const size_t n = size_t(w.size());
        return (n * 7 + w[0].unicode() * 31 + w[n - 1].unicode() * 3 + w[n / 2].unicode()) % kSlots;
    }
    void insert(QStringView w, quint8 id, quint8 roles) {
        size_t h = hash(w);
        while (!m_table[h].word.isNull()) h = (h + 1) % kSlots;
        m_table[h] = {w, id, roles};
    }
    std::deque<QString> m_spellings;
    std::vector<QString> m_secretColumns;
    WordEntry m_table[kSlots];
};

const Words& words() {
    static const Words table;
    return table;
}

// A token of the server's reading. A name's folded, unquoted spelling is a
// view into the text folded once (or, for a quoted name holding doubled
// quotes, into a spelling of its own, which holds the name as written right
// before it), so reading a token allocates nothing, and a name that is one
// of the words the scan reads is known by its number: the scan of a million
// characters costs a few times their tokenizing. The spelling as written is
// at the same places of the text (see written()).
struct ServerToken {
    qint32 begin, end;  // a report's text is far shorter than 2^31 characters
    const QChar* identAt = nullptr;  // Word and Name: the name, folded (fold), unquoted
    qint32 identSize = 0;
    ServerKind kind;
    quint8 word = wNone;  // Word and Name: the word it is (WordId), if any; Punct: its character (ASCII)
    quint8 roles = 0;     // Word: what it is to a FROM list (WordRole)
    bool closed = true;   // Text: its closing quote is there
    bool ownSpelling = false;  // Name: the folded spelling is one of its own
    QStringView ident() const { return QStringView(identAt, identSize); }
};

// A token of a name, its word looked up.
ServerToken nameToken(qsizetype begin, qsizetype end, ServerKind kind, QStringView ident, bool own = false) {
    const WordEntry e = words().find(ident);
    return {qint32(begin), qint32(end), ident.data(), qint32(ident.size()), kind, e.id,
            kind == ServerKind::Word ? e.roles : quint8(0), true, own};
}
ServerToken plainToken(qsizetype begin, qsizetype end, ServerKind kind, quint8 punct = 0, bool closed = true) {
    return {qint32(begin), qint32(end), nullptr, 0, kind, punct, 0, closed, false};
}

// A name without regard to case, for the scan's own words: the keywords
// it reads, the three tables with passwords and their columns, the
// server's own schemas. Each letter by its simple case mapping, and a
// letter whose upper or lower case is a plain letter as that letter
// ("USUARİO" reads as usuario). No name is judged by it: the server, which
// compares names by rules of its own (its older case tables, its
// collation, a table's file name), is asked for each as written.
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

bool isPunct(QStringView, const ServerToken& t, char16_t c) { return t.kind == ServerKind::Punct && t.word == c; }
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

// The words each server reads as keywords wherever a name could stand: no
// name, unless quoted or beside a dot. One list per kind of server, each
// word's source stated; a word a server of the other kind reads as a name
// is looked up there as any name, and one a server reads as a name in any
// of its versions the programme supports is in neither list (a view so
// named would go unread).
// - Both: reserved in MySQL 5.7 and 8.0 (the reference manual's lists of
//   keywords, "(R)"), and tried on MariaDB 10.11, where CREATE TABLE of the
//   word fails to parse.
const QSet<QStringView>& reservedSet(Dialect dialect) {
    static constexpr const char16_t* kBoth[] = {
        u"accessible", u"add", u"all", u"alter", u"analyze", u"and", u"as", u"asc", u"asensitive", u"before",
        u"between", u"bigint", u"binary", u"blob", u"both", u"by", u"call", u"cascade", u"case", u"change", u"char",
        u"character", u"check", u"collate", u"column", u"condition", u"constraint", u"continue", u"convert",
        u"create", u"cross", u"current_date", u"current_time", u"current_timestamp", u"current_user", u"cursor",
        u"databases", u"day_hour", u"day_microsecond", u"day_minute", u"day_second", u"dec", u"decimal", u"declare",
        u"default", u"delayed", u"delete", u"desc", u"describe", u"deterministic", u"distinct", u"distinctrow",
        u"div", u"double", u"drop", u"each", u"else", u"elseif", u"enclosed", u"escaped", u"exists", u"exit",
        u"explain", u"false", u"fetch", u"float", u"float4", u"float8", u"for", u"force", u"foreign", u"from",
        u"fulltext", u"grant", u"group", u"having", u"high_priority", u"hour_microsecond", u"hour_minute",
        u"hour_second", u"if", u"ignore", u"in", u"index", u"infile", u"inner", u"inout", u"insensitive", u"insert",
        u"int", u"int1", u"int2", u"int3", u"int4", u"int8", u"integer", u"interval", u"into", u"is", u"iterate",
        u"join", u"key", u"keys", u"kill", u"leading", u"leave", u"left", u"like", u"limit", u"linear", u"lines",
        u"load", u"localtime", u"localtimestamp", u"lock", u"long", u"longblob", u"longtext", u"loop",
        u"low_priority", u"master_ssl_verify_server_cert", u"match", u"maxvalue", u"mediumblob", u"mediumint",
        u"mediumtext", u"middleint", u"minute_microsecond", u"minute_second", u"mod", u"modifies", u"natural", u"not",
        u"no_write_to_binlog", u"null", u"numeric", u"on", u"optimize", u"optionally", u"or", u"order", u"out",
        u"outer", u"outfile", u"partition", u"precision", u"primary", u"procedure", u"purge", u"range", u"read",
        u"reads", u"read_write", u"real", u"references", u"regexp", u"release", u"rename", u"repeat", u"replace",
        u"require", u"resignal", u"restrict", u"return", u"revoke", u"right", u"rlike", u"schemas",
        u"second_microsecond", u"select", u"sensitive", u"separator", u"set", u"show", u"signal", u"smallint",
        u"spatial", u"specific", u"sql", u"sqlexception", u"sqlstate", u"sqlwarning", u"sql_big_result",
        u"sql_calc_found_rows", u"sql_small_result", u"ssl", u"starting", u"straight_join", u"table", u"terminated",
        u"then", u"tinyblob", u"tinyint", u"tinytext", u"to", u"trailing", u"trigger", u"true", u"undo", u"union",
        u"unique", u"unlock", u"unsigned", u"update", u"usage", u"use", u"using", u"utc_date", u"utc_time",
        u"utc_timestamp", u"values", u"varbinary", u"varchar", u"varcharacter", u"varying", u"when", u"where",
        u"while", u"with", u"write", u"xor", u"year_month", u"zerofill",
    };
    // - MariaDB alone: tried on 10.11 as above; reserved there since 10.2 or
    //   10.3 (EXCEPT, INTERSECT, OVER, RECURSIVE, ROWS…) or always (DUAL,
    //   CURRENT_ROLE, RETURNING). OFFSET, PORTION and the like, reserved only
    //   since 10.4 or 10.6, are names to older servers: not listed.
    static constexpr const char16_t* kMariaDb[] = {
        u"current_role", u"dual", u"except", u"intersect", u"over", u"page_checksum", u"parse_vcol_expr",
        u"recursive", u"ref_system_id", u"returning", u"row_number", u"rows", u"stats_auto_recalc",
        u"stats_persistent", u"stats_sample_pages",
    };
    // - MySQL alone: reserved in both 5.7 and 8.0 by the reference manual,
    //   names to MariaDB (tried on 10.11). WINDOW, reserved only since 8.0,
    //   is a name to 5.7: not listed; nor are GENERAL, SLOW, POSITION and
    //   OFFSET, which neither server reserves.
    static constexpr const char16_t* kMySql[] = {
        u"database", u"dual", u"generated", u"get", u"io_after_gtids", u"io_before_gtids", u"master_bind", u"option",
        u"schema", u"stored", u"virtual",
    };
    const auto make = [](std::span<const char16_t* const> own) {
        QSet<QStringView> out;
        for (const char16_t* w : kBoth) out.insert(QStringView(w));
        for (const char16_t* w : own) out.insert(QStringView(w));
        return out;
    };
    static const QSet<QStringView> mariaDb = make(kMariaDb), mySql = make(kMySql);
    return dialect == Dialect::MariaDb ? mariaDb : mySql;
}

struct Lexed {
    std::vector<ServerToken> toks;
    QString uncheckable;  // the first form found that the check cannot read as the server does
};

// What the tokens' names are views into: the text folded (fold, one
// character for one), and the spellings of quoted names that hold doubled
// quotes, each as written and then folded.
struct Spellings {
    QString folded;
    std::deque<QString> own;
};

// A name's spelling as written, unquoted: what the server is asked for.
QStringView written(const ServerToken& t, QStringView s, const Spellings& spellings) {
    if (t.ownSpelling) return QStringView(t.identAt - t.identSize, t.identSize);
    return s.mid(t.identAt - spellings.folded.constData(), t.identSize);
}

// The statement's tokens as MariaDB reads them: "#" and "-- " (a blank or
// control character after the dashes) comment to the end of the line,
// "--x" is two minus signs, /* … */ comments do not nest. What the server
// reads otherwise than plain text is noted and refused: /*! … */ and
// /*M! … */ hold code the server runs or skips by its version, braces are
// ODBC escapes ({oj …}, {fn …}, {d …}) the server rewrites.
// `alike`: the tokens of a reading that read alike up to their last
// (another reading's, up to the first place where they part).
[[gnu::flatten]] Lexed lex(QStringView s, bool backslash, bool ansiQuotes, Spellings& spellings, TextPass& pass,
                           Dialect dialect, std::span<const ServerToken> alike = {}) {
    Lexed out;
    auto& toks = out.toks;
    toks.reserve(size_t(s.size() + 16));
    toks.assign(alike.begin(), alike.end());
    const QStringView folded(spellings.folded);
    const qsizetype n = s.size();
    qsizetype i = alike.empty() ? 0 : alike.back().end;
    auto at = [&](qsizetype k) { return k < n ? s[k] : QChar(); };
    const auto uncheckable = [&](const QString& form) {
        if (out.uncheckable.isEmpty()) out.uncheckable = form;
    };
    // Whether token t is a name that a dot at `dot` qualifies: any word
    // right before the dot, else one that is not a reserved word.
    const auto qualifies = [&](const ServerToken& t, qsizetype dot) {
        return isName(t) && (t.end == dot || t.kind == ServerKind::Name || !reservedWord(t.ident(), dialect));
    };
    if (s.contains(QChar(0))) uncheckable(QStringLiteral("un carácter nulo"));
    qsizetype read = 0;
    while (i < n) {
        // The clock and "Cancelar", every so often.
        if ((++read & 1023) == 0) pass.step(1024);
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
            toks.push_back(plainToken(b, i, ServerKind::Text, 0, e >= 0));
            continue;
        }
        if (c == u'`' || c == u'"') {
            const qsizetype e = sqltext::quotedEnd(s, i, c, false);
            i = e < 0 ? n : e;
            const qsizetype bodyEnd = e < 0 ? n : e - 1;
            const QStringView body = s.mid(b + 1, bodyEnd - b - 1);
            if (!body.contains(QString(2, c))) {
                toks.push_back(nameToken(b, i, ServerKind::Name, folded.mid(b + 1, bodyEnd - b - 1)));
                continue;
            }
            QString name = body.toString();
            name.replace(QString(2, c), QString(c));
            spellings.own.push_back(name + fold(name));
            toks.push_back(nameToken(b, i, ServerKind::Name, QStringView(spellings.own.back()).sliced(name.size()),
                                     true));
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
            toks.push_back(plainToken(b, i, ServerKind::Variable));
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
            toks.push_back(plainToken(b, i, ServerKind::Number));
            continue;
        }
        if (digit(c)) {
            const bool qualified = !toks.empty() && isPunct(s, toks.back(), u'.') && toks.back().end == i &&
                                   toks.size() >= 2 && toks[toks.size() - 2].kind == ServerKind::Word &&
                                   toks[toks.size() - 2].end == toks.back().begin;
            const qsizetype e = qualified ? -1 : digitsEnd(s, i);
            if (e >= 0) {
                i = e;
                toks.push_back(plainToken(b, i, ServerKind::Number));
                continue;
            }
            while (i < n && wordChar(s[i])) ++i;
            toks.push_back(nameToken(b, i, ServerKind::Word, folded.mid(b, i - b)));
            continue;
        }
        if (wordChar(c)) {
            while (i < n && wordChar(s[i])) ++i;
            toks.push_back(nameToken(b, i, ServerKind::Word, folded.mid(b, i - b)));
            continue;
        }
        if (c == u'{' || c == u'}')
            uncheckable(QStringLiteral("una secuencia ODBC entre llaves ({oj …}, {fn …}, {d …})"));
        ++i;
        toks.push_back(plainToken(b, i, ServerKind::Punct, c.unicode() < 0x80 ? quint8(c.unicode()) : quint8(0)));
    }
    // A name after a dot that qualifies nothing: ".usuario" is a table of the
    // schema in use, which the reading below would not see as one.
    pass.step(qsizetype(toks.size()));
    for (size_t k = 0; k + 1 < toks.size(); ++k)
        if (isPunct(s, toks[k], u'.') && isName(toks[k + 1]) && !(k > 0 && qualifies(toks[k - 1], toks[k].begin)))
            uncheckable(QStringLiteral("un nombre que empieza con un punto (.tabla)"));
    return out;
}

// Whether t is the keyword `word` (a word, not a quoted name).
bool isKeyword(const ServerToken& t, WordId word) { return t.kind == ServerKind::Word && t.word == word; }

// Words after a table name that are not its alias.
bool endsTableName(const ServerToken& t) { return t.roles & kEndsTableName; }

// Words after which "*" is every column of the select.
bool beforeStar(const ServerToken& t) { return t.roles & kBeforeStar; }

// Clauses that end a FROM list.
bool endsFrom(const ServerToken& t) { return t.roles & kEndsFrom; }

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
    std::vector<quint8> columns;  // its password columns, by their words' numbers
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
        it->columns.push_back(words().secretColumn(QString::fromLatin1(c.column).toLower()));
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
        if (t.word < wTablet || !isName(t)) continue;
        if (t.word == wTablet) r.tabletPasswords = true;
        for (SecretTable& secret : r.secrets)
            secret.columnNamed = secret.columnNamed ||
                                 std::find(secret.columns.begin(), secret.columns.end(), t.word) != secret.columns.end();
    }
    pass.step(qsizetype(n));
    for (size_t i = 0; i < n; ++i) {
        const ServerToken& t = toks[i];
        Level& lv = levels.back();
        if (isKeyword(t, wSelect)) {
            lv.select = ++selects;
            lv.inFrom = lv.expectTable = false;
            continue;
        }
        if (isKeyword(t, wFrom) || isKeyword(t, wJoin) || (lv.inFrom && isKeyword(t, wStraightJoin))) {
            lv.inFrom = lv.expectTable = true;
            continue;
        }
        // FOR SYSTEM_TIME … belongs to the table before it.
        if (lv.inFrom && isKeyword(t, wFor) && i + 1 < n && isKeyword(toks[i + 1], wSystemTime)) {
            lv.expectTable = false;
            continue;
        }
        if (endsFrom(t)) {
            lv.inFrom = lv.expectTable = false;
            continue;
        }
        if (isKeyword(t, wOn) || isKeyword(t, wUsing)) {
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
                if (i > 1 && isName(toks[i - 2])) r.qualifiedStars << toks[i - 2].ident().toString();
            } else if (prev && (beforeStar(*prev) || isPunct(s, *prev, u','))) {
                r.starSelects.insert(lv.select);
            }
            lv.expectTable = false;
            continue;
        }
        if (lv.expectTable && isName(t)) {
            // A table: [schema .] name, then maybe [AS] alias.
            QStringView table = t.ident();
            while (i + 2 < n && isPunct(s, toks[i + 1], u'.') && isName(toks[i + 2])) {
                table = toks[i + 2].ident();
                i += 2;
            }
            for (SecretTable& secret : r.secrets) {
                if (table != secret.table) continue;
                secret.selects.insert(lv.select);
                secret.names.insert(table.toString());
                size_t a = i + 1;
                if (a < n && isKeyword(toks[a], wAs)) ++a;
                if (a < n && isName(toks[a]) && !endsTableName(toks[a])) secret.names.insert(toks[a].ident().toString());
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

// Whether a SHOW statement is one a report may run, of the company's
// database only (the one in use: no database is named): SHOW [FULL]
// TABLES, SHOW [FULL] COLUMNS (FIELDS), SHOW INDEX (INDEXES, KEYS) of a
// table, SHOW CREATE TABLE or VIEW, SHOW WARNINGS and ERRORS (and their
// COUNT(*)).
bool showOfTheCompany(QStringView s, const std::vector<ServerToken>& toks) {
    const size_t n = toks.size();
    const auto named = [&](size_t k, QStringView w) {
        return k < n && toks[k].kind == ServerKind::Word && toks[k].ident() == w;
    };
    const auto fromOrIn = [&](size_t k) { return k < n && (isKeyword(toks[k], wFrom) || isKeyword(toks[k], wIn)); };
    // A table's name, qualified or not: the token after it.
    const auto afterName = [&](size_t k) {
        if (k >= n || !isName(toks[k])) return n + 1;
        while (k + 2 < n && isPunct(s, toks[k + 1], u'.') && isName(toks[k + 2])) k += 2;
        return k + 1;
    };
    if (named(1, u"warnings") || named(1, u"errors")) return true;
    if (named(1, u"count") && (named(5, u"warnings") || named(5, u"errors"))) return true;
    if (isKeyword(toks[1 < n ? 1 : 0], wCreate) && n > 2 && (isKeyword(toks[2], wTable) || named(2, u"view")))
        return true;
    size_t k = named(1, u"full") || named(1, u"extended") ? 2 : 1;
    if (named(k, u"tables")) return !fromOrIn(k + 1);
    if (named(k, u"columns") || named(k, u"fields") || named(k, u"index") || named(k, u"indexes") ||
        named(k, u"keys")) {
        if (!fromOrIn(k + 1)) return false;
        const size_t after = afterName(k + 2);
        return after <= n && !fromOrIn(after);
    }
    return false;
}

// What the report session must not do besides writing: hold locks another
// desk's save would wait for (FOR UPDATE, LOCK IN SHARE MODE, FOR SHARE,
// GET_LOCK), run a statement under settings of its own (SET STATEMENT …
// FOR, which can lift the read-only transaction and the time limit), show
// the account's password hash (SHOW GRANTS, SHOW CREATE USER).
// From token `from` on (the tokens before it read already).
QString sessionRefusal(QStringView s, const std::vector<ServerToken>& toks, TextPass& pass, size_t from = 0) {
    const size_t n = toks.size();
    pass.step(qsizetype(n - from));
    const auto word = [&](size_t k, WordId w) { return k < n && isKeyword(toks[k], w); };
    if (word(0, wSet)) return readOnlyRefusedText();
    if (word(0, wShow) && (word(1, wGrants) || (word(1, wCreate) && word(2, wUser)))) return accountShownRefusedText();
    // What other sessions run, with their statements' values: the process
    // list, InnoDB's status (its transactions' statements), another
    // session's plan (its conditions with their values) and the binary
    // log's events.
    const auto named = [&](size_t k, QStringView w) {
        return k < n && toks[k].kind == ServerKind::Word && toks[k].ident() == w;
    };
    if (from == 0 && word(0, wShow)) {
        if (named(named(1, u"full") ? 2 : 1, u"processlist"))
            return sessionsShownRefusedText(QStringLiteral("SHOW PROCESSLIST"));
        if (named(1, u"engine")) return sessionsShownRefusedText(QStringLiteral("SHOW ENGINE … STATUS"));
        if (named(1, u"explain") || named(1, u"analyze"))
            return sessionsShownRefusedText(QStringLiteral("SHOW EXPLAIN o SHOW ANALYZE FOR"));
        if (named(1, u"binlog") || named(1, u"relaylog"))
            return sessionsShownRefusedText(QStringLiteral("SHOW BINLOG EVENTS"));
        // A replica's last error quotes the statement it failed on.
        const size_t k = named(1, u"all") ? 2 : 1;
        if (named(k, u"slave") || named(k, u"replica") || named(k, u"slaves") || named(k, u"replicas"))
            return sessionsShownRefusedText(QStringLiteral("SHOW SLAVE STATUS"));
        if (!showOfTheCompany(s, toks)) return outsideRefusedText(QStringLiteral("SHOW %1").arg(
                                                    n > 1 ? toks[1].ident().toString().toUpper() : QString()));
    }
    // What reads or writes outside the company's database: HELP (the
    // server's own tables), and the statements that keep or rebuild a
    // table's statistics, indexes or files.
    if (from == 0 && named(0, u"help")) return outsideRefusedText(QStringLiteral("HELP"));
    if (from == 0 && (named(0, u"optimize") || named(0, u"repair") || named(0, u"cache") ||
                      (named(0, u"load") && named(1, u"index")) || (named(0, u"analyze") && named(1, u"table")) ||
                      (named(0, u"analyze") && (named(1, u"local") || named(1, u"no_write_to_binlog")))))
        return readOnlyRefusedText();
    if (named(0, u"explain") || named(0, u"describe") || named(0, u"desc") || named(0, u"analyze"))
        for (size_t k = from > 0 ? from - 1 : 0; k + 1 < n; ++k)
            if (named(k, u"for") && named(k + 1, u"connection"))
                return sessionsShownRefusedText(QStringLiteral("EXPLAIN FOR CONNECTION"));
    for (size_t k = from > 2 ? from - 2 : 0; k < n; ++k) {
        const quint8 w = toks[k].word;
        if (w != wFor && w != wLock && w != wGetLock) continue;
        if ((word(k, wFor) && (word(k + 1, wUpdate) || word(k + 1, wShare))) ||
            (word(k, wLock) && word(k + 1, wIn) && word(k + 2, wShare)) ||
            (isName(toks[k]) && w == wGetLock && k + 1 < n && isPunct(s, toks[k + 1], u'(')))
            return readOnlyRefusedText();
    }
    return {};
}

[[gnu::always_inline]] inline char16_t asciiLower(QChar c) {
    const char16_t u = c.unicode();
    return u >= u'A' && u <= u'Z' ? char16_t(u + 32) : u;
}

// A name of the statement: its spellings as written and folded.
struct NameSeen {
    QStringView schema, table;                // as written
    QStringView foldedSchema, foldedTable;    // folded
};

// Each name of `out` once, by schema and name as written (but for the case
// of ASCII letters, which no server tells apart): where it was seen before,
// it stays bare (and glued) only when this sighting is too. Kept in a table
// of open addressing of its own, the hash of a name its letters'. The views
// are into the token list's text and spellings, which outlive the scan.
class Seen {
public:
    void add(std::vector<TableName>& out, const NameSeen& name, bool bare = false, bool glued = false) {
        if (m_slots.empty() || 2 * (m_used + 1) > m_slots.size()) grow(out);
        size_t h = hash(name.schema, name.table) & (m_slots.size() - 1);
        for (;; h = (h + 1) & (m_slots.size() - 1)) {
            Slot& slot = m_slots[h];
            if (slot.index == kEmpty) {
                slot = {name.schema, name.table, out.size()};
                ++m_used;
                out.push_back({name.foldedSchema.toString(), name.foldedTable.toString(), name.schema.toString(),
                               name.table.toString(), bare, glued});
                return;
            }
            if (writtenAlike(slot.table, name.table) && writtenAlike(slot.schema, name.schema)) {
                TableName& known = out[slot.index];
                known.bare = known.bare && bare;
                known.glued = known.glued && glued;
                return;
            }
        }
    }

private:
    static constexpr size_t kEmpty = size_t(-1);
    struct Slot {
        QStringView schema, table;
        size_t index = kEmpty;
    };
    static size_t hash(QStringView schema, QStringView table) {
        size_t h = size_t(table.size()) * 0x9E3779B97F4A7C15ULL;
        for (const QChar c : table) h = (h ^ asciiLower(c)) * 0x100000001B3ULL;
        for (const QChar c : schema) h = (h ^ asciiLower(c)) * 0x100000001B3ULL;
        return h ^ (h >> 29);
    }
    void grow(const std::vector<TableName>&) {
        std::vector<Slot> old = std::move(m_slots);
        m_slots.assign(std::max<size_t>(64, old.size() * 2), Slot{});
        for (const Slot& slot : old) {
            if (slot.index == kEmpty) continue;
            size_t h = hash(slot.schema, slot.table) & (m_slots.size() - 1);
            while (m_slots[h].index != kEmpty) h = (h + 1) & (m_slots.size() - 1);
            m_slots[h] = slot;
        }
    }
    std::vector<Slot> m_slots;
    size_t m_used = 0;
};

// Whether token k is a word with no dot right before or after it.
bool bareWord(QStringView s, const std::vector<ServerToken>& toks, size_t k) {
    return toks[k].kind == ServerKind::Word && !(k > 0 && isPunct(s, toks[k - 1], u'.')) &&
           !(k + 1 < toks.size() && isPunct(s, toks[k + 1], u'.'));
}

// Token k as a name alone, or as name k of schema `schema` (a name token).
NameSeen nameSeen(const std::vector<ServerToken>& toks, size_t k, QStringView s, const Spellings& spellings,
                  const ServerToken* schema = nullptr) {
    NameSeen out{{}, written(toks[k], s, spellings), {}, toks[k].ident()};
    if (schema) {
        out.schema = written(*schema, s, spellings);
        out.foldedSchema = schema->ident();
    }
    return out;
}

// Every name a view could be read by: each name alone (the schema in use),
// and each a.b as the name b of schema a, but for the column c of a.b.c
// (database, table, column: b is no schema there; the server writes every
// column of a view's definition so).
void namesOf(const std::vector<ServerToken>& toks, Seen& seen, std::vector<TableName>& out, QStringView s,
             const Spellings& spellings, TextPass& pass, size_t from = 0) {
    const auto qualified = [&](size_t k) {
        return k >= 2 && isPunct(s, toks[k - 1], u'.') && isName(toks[k - 2]);
    };
    QStringView last;  // the last name alone added, as written
    bool lastBare = false;
    pass.step(qsizetype(toks.size() - from));
    for (size_t k = from; k < toks.size(); ++k) {
        if (!isName(toks[k])) continue;
        // A name read again right away, written alike, is looked up once.
        const bool bare = bareWord(s, toks, k);
        const QStringView name = written(toks[k], s, spellings);
        if (name == last && bare == lastBare && !qualified(k)) continue;
        last = name;
        lastBare = bare;
        seen.add(out, nameSeen(toks, k, s, spellings), bare);
        if (qualified(k) && !qualified(k - 2)) seen.add(out, nameSeen(toks, k, s, spellings, &toks[k - 2]));
    }
}

// Every name a routine could be called by: a name right before "(" (blanks
// and comments between them as the server allows for stored functions),
// with its schema when a dot qualifies it, and the name after CALL (a
// procedure's, whatever word it is: never bare).
void callsOf(const std::vector<ServerToken>& toks, Seen& seen, std::vector<TableName>& out, QStringView s,
             const Spellings& spellings, TextPass& pass, size_t from = 0) {
    const size_t n = toks.size();
    const auto add = [&](size_t k, bool bare, bool glued) {
        const bool qualified = k >= 2 && isPunct(s, toks[k - 1], u'.') && isName(toks[k - 2]);
        seen.add(out, nameSeen(toks, k, s, spellings, qualified ? &toks[k - 2] : nullptr), bare, glued);
    };
    pass.step(qsizetype(n - from));
    for (size_t k = from; k + 1 < n; ++k) {
        if (!isName(toks[k]) || !isPunct(s, toks[k + 1], u'(')) continue;
        add(k, bareWord(s, toks, k), toks[k].end == toks[k + 1].begin);
    }
    if (n >= 2 && isKeyword(toks[0], wCall) && isName(toks[1])) {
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
    // The tokens with double quotes as text, and as names when the first
    // reads a text in double quotes (else they read alike).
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
    return i + 1 < toks.size() && isKeyword(toks[i], wFormat) && isPunct(s, toks[i + 1], u'(') &&
           !(i > 0 && isPunct(s, toks[i - 1], u'.'));
}

// MySQL keeps no bound on what its temporary tables write to the server's
// disk, and a recursion whose steps multiply rows writes without end: on
// its ways a recursive common table expression is not run.
QString recursionRefusal(const std::vector<ServerToken>& toks, TextPass& pass, size_t from) {
    pass.step(qsizetype(toks.size() - std::min(from, toks.size())));
    for (size_t i = from == 0 ? 1 : from; i < toks.size(); ++i)
        if (toks[i].ident().compare(u"recursive", Qt::CaseInsensitive) == 0 && isKeyword(toks[i - 1], wWith))
            return recursionRefusedText();
    return {};
}

}  // namespace

std::optional<quint64> sequenceRows(QStringView table) {
    // As the engine reads seq_FROM_to_TO[_step_STEP]: decimal numbers, the
    // first two of digits alone; a number past 2^64 - 1 is that.
    qsizetype at = 0;
    const auto lit = [&](const char* w) {
        const QLatin1StringView v(w);
        if (!table.mid(at).startsWith(v, Qt::CaseInsensitive)) return false;
        at += v.size();
        return true;
    };
    const auto number = [&](quint64& out) {
        if (at >= table.size() || !table[at].isDigit() || table[at].unicode() > u'9') return false;
        out = 0;
        for (; at < table.size() && table[at].unicode() >= u'0' && table[at].unicode() <= u'9'; ++at) {
            const quint64 d = table[at].unicode() - u'0';
            out = out > (std::numeric_limits<quint64>::max() - d) / 10 ? std::numeric_limits<quint64>::max()
                                                                        : out * 10 + d;
        }
        return true;
    };
    quint64 first = 0, last = 0, step = 1;
    if (!lit("seq_") || !number(first) || !lit("_to_") || !number(last)) return std::nullopt;
    if (at < table.size()) {
        // A step written otherwise than in digits alone (the engine also
        // reads a sign or a space before it) is counted as 1: the most rows.
        if (!lit("_step_")) return std::nullopt;
        if (!number(step) || at < table.size()) step = 1;
    }
    const quint64 span = first <= last ? last - first : first - last;
    const quint64 rows = span / std::max<quint64>(1, step);
    return rows == std::numeric_limits<quint64>::max() ? rows : rows + 1;
}

Scan scanMySql(QStringView sql, bool backslash, const TextLimits& limits, Dialect dialect) {
    TextPass pass(sql.size(), limits);
    return scanMySql(sql, backslash, pass, dialect);
}

Scan scanMySql(QStringView sql, bool backslash, TextPass& pass, Dialect dialect) {
    Scan out;
    auto readings = std::make_shared<ServerTokens>();
    readings->text = sql.toString();
    readings->backslash = backslash;
    readings->spellings.folded = fold(sql);
    Seen seenNames, seenCalls;
    // Double quotes hold text, or a name under ANSI_QUOTES: both readings,
    // when the first reads a text in double quotes. They read alike up to
    // that text.
    size_t firstQuoted = 0;
    for (bool ansi : {false, true}) {
        if (ansi && !readings->quotes) break;
        Lexed lexed = ansi ? lex(sql, backslash, ansi, readings->spellings, pass, dialect,
                                 std::span<const ServerToken>(readings->toks[0]).first(firstQuoted))
                           : lex(sql, backslash, ansi, readings->spellings, pass, dialect);
        if (!ansi) {
            const auto quoted = std::find_if(lexed.toks.cbegin(), lexed.toks.cend(), [&](const ServerToken& t) {
                return t.kind == ServerKind::Text && sql[t.begin] == u'"';
            });
            readings->quotes = quoted != lexed.toks.cend();
            firstQuoted = size_t(quoted - lexed.toks.cbegin());
        }
        if (out.refusal.isEmpty() && !lexed.uncheckable.isEmpty())
            out.refusal = uncheckableRefusedText(lexed.uncheckable);
        // The second reading's names, calls and settings only from where
        // it parts from the first.
        const size_t from = ansi ? firstQuoted : 0;
        if (out.refusal.isEmpty()) out.refusal = sessionRefusal(sql, lexed.toks, pass, from);
        if (out.refusal.isEmpty() && dialect == Dialect::MySql) out.refusal = recursionRefusal(lexed.toks, pass, from);
        if (out.passwords.isEmpty()) out.passwords = passwordsRead(read(sql, lexed.toks, pass));
        namesOf(lexed.toks, seenNames, out.names, sql, readings->spellings, pass, from);
        callsOf(lexed.toks, seenCalls, out.calls, sql, readings->spellings, pass, from);
        readings->toks[ansi ? 1 : 0] = std::move(lexed.toks);
    }
    // The server's own tables and views of what other sessions run.
    pass.step(qsizetype(out.names.size()));
    for (const TableName& t : out.names) {
        if (!out.refusal.isEmpty()) break;
        const QString shown = statementsShown(t.schema, t.table);
        if (!shown.isEmpty()) out.refusal = sessionsShownRefusedText(shown);
    }
    // The server's own databases, whatever the name qualifies (a table, a
    // routine, a column of a table so aliased); what reads the server's
    // files. The other databases of the server are the guard's to find.
    pass.step(qsizetype(out.names.size() + out.calls.size()));
    for (const auto* list : {&out.names, &out.calls})
        for (const TableName& t : *list) {
            if (!out.refusal.isEmpty()) break;
            if (serversOwnSchema(t.schema)) out.refusal = otherSchemaRefusedText(t.writtenSchema);
        }
    for (const TableName& t : out.calls)
        if (out.refusal.isEmpty() && t.schema.isEmpty() && t.table == QLatin1String("load_file"))
            out.refusal = outsideRefusedText(QStringLiteral("LOAD_FILE"));
    // MariaDB's sequence tables make their rows from their name: no more
    // than a report shows. A sort of more writes them to the server's disk.
    for (const TableName& t : out.names) {
        if (!out.refusal.isEmpty()) break;
        const std::optional<quint64> rows = sequenceRows(t.written);
        if (rows && *rows > quint64(kMostSequenceRows)) out.refusal = sequenceRefusedText(t.written, *rows);
    }
    out.tokens = std::move(readings);
    return out;
}

// Each by the server's names, folded. MariaDB shows every session of the
// account in information_schema.processlist, with its statement's text
// (the values of a prepared statement written into it while the general,
// slow or binary log is on), InnoDB's transactions with theirs, the query
// cache's statements; MySQL 8 grants performance_schema.processlist to
// every account; the rest needs more than a company's grants but is
// refused alike wherever the account has them: performance_schema's
// threads and statement tables, the sys schema's views of sessions and
// statements, the general and slow logs kept as tables, a replica's status
// (its last error quotes the statement it failed on). Found among the
// server's own tables by their columns of statement text.
QString statementsShown(QStringView schema, QStringView table) {
    const auto is = [&](const char* s, std::initializer_list<const char*> tables) {
        if (schema != QLatin1String(s)) return false;
        return std::any_of(tables.begin(), tables.end(), [&](const char* x) { return table == QLatin1String(x); });
    };
    const auto shown = [&]() -> QString { return schema.toString() + u'.' + table.toString(); };
    if (is("information_schema", {"processlist", "innodb_trx", "query_cache_info", "slave_status"})) return shown();
    if (is("performance_schema", {"processlist", "threads", "prepared_statements_instances",
                                  "replication_applier_status_by_worker",
                                  "replication_applier_status_by_coordinator"}) ||
        (schema == QLatin1String("performance_schema") && table.startsWith(QLatin1String("events_statements_"))))
        return shown();
    if (schema == QLatin1String("sys") &&
        (table.contains(QLatin1String("processlist")) || table.contains(QLatin1String("session")) ||
         table.contains(QLatin1String("statement"))))
        return shown();
    if (is("mysql", {"general_log", "slow_log"})) return shown();
    return {};
}

bool sameButLiterals(const Scan& a, const Scan& b, const TextLimits& limits) {
    if (!a.tokens || !b.tokens) return false;
    const ServerTokens& x = *a.tokens;
    const ServerTokens& y = *b.tokens;
    const auto text = [](const ServerTokens& s, const ServerToken& t) { return QStringView(s.text).mid(t.begin, t.end - t.begin); };
    TextPass pass(x.text.size(), limits);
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
                if (!writtenAlike(written(t, x.text, x.spellings), written(u, y.text, y.spellings))) return false;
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

bool serversOwnSchema(QStringView schema) {
    return schema == QLatin1String("information_schema") || schema == QLatin1String("performance_schema") ||
           schema == QLatin1String("mysql") || schema == QLatin1String("sys");
}

bool reservedWord(QStringView word, Dialect dialect) { return reservedSet(dialect).contains(word); }

bool writtenAlike(QStringView a, QStringView b) {
    if (a.size() != b.size()) return false;
    for (qsizetype k = 0; k < a.size(); ++k)
        if (asciiLower(a[k]) != asciiLower(b[k])) return false;
    return true;
}

QString secretResultColumn(QStringView orgTable, QStringView orgName) {
    return isSecretColumn(orgTable, orgName) ? secretColumnsRefusedText(orgTable) : QString();
}

bool exclusiveOrLeft(const Scan& scan) {
    if (!scan.tokens) return false;
    const QStringView sql(scan.tokens->text);
    const std::vector<ServerToken>& toks = scan.tokens->tokens(false);
    return std::any_of(toks.cbegin(), toks.cend(), [&](const ServerToken& t) { return isPunct(sql, t, u'^'); });
}

bool rowsWithTies(const Scan& scan) {
    if (!scan.tokens) return false;
    const std::vector<ServerToken>& toks = scan.tokens->tokens(false);
    for (size_t i = 0; i + 1 < toks.size(); ++i)
        if (isKeyword(toks[i], wWith) && isKeyword(toks[i + 1], wTies)) return true;
    return false;
}

bool showsTableStatus(const Scan& scan) {
    if (!scan.tokens) return false;
    const std::vector<ServerToken>& toks = scan.tokens->tokens(false);
    if (toks.empty() || !isKeyword(toks[0], wShow)) return false;
    for (size_t i = 1; i + 1 < toks.size(); ++i)
        if (isKeyword(toks[i], wTable) && isKeyword(toks[i + 1], wStatus)) return true;
    return false;
}

bool isQuery(const Scan& scan) {
    if (!scan.tokens) return false;
    const QStringView sql(scan.tokens->text);
    const std::vector<ServerToken>& toks = scan.tokens->tokens(false);
    size_t k = 0;
    while (k < toks.size() && isPunct(sql, toks[k], u'(')) ++k;
    if (k == toks.size() || toks[k].kind != ServerKind::Word) return false;
    return isKeyword(toks[k], wSelect) || isKeyword(toks[k], wWith) || isKeyword(toks[k], wTable) ||
           toks[k].ident() == u"values";
}

FormatCalls formatCalls(const Scan& scan, const TextLimits& limits) {
    FormatCalls out;
    if (!scan.tokens) return out;
    const QStringView sql(scan.tokens->text);
    const std::vector<ServerToken>& toks = scan.tokens->tokens(false);
    const size_t n = toks.size();
    TextPass pass(sql.size(), limits);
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
            const std::optional<QString> body = sqltext::textLiteral(QStringView(sql).mid(toks[a].begin, toks[a].end - toks[a].begin), scan.tokens->backslash);
            out.untranslated = body ? *body : sql.mid(toks[a].begin, toks[a].end - toks[a].begin).toString();
            return out;
        }
        const bool written = toks[a].kind == ServerKind::Text || toks[a].kind == ServerKind::Number || isKeyword(toks[a], wNull);
        if (!(one && a + 1 < n) || !written) out.patternNotWritten = true;
    }
    return out;
}

namespace {

// What one level of a construct costs the server's thread stack as it
// reads and works out an expression, in bytes: measured on MariaDB 10.11,
// each construct nested until a server of 128 KB and one of 292 KB ended
// or refused it. Two kinds. The server checks what is left of its stack as
// it reads most constructs (error 1436 once some 48 KB of its own and its
// margin are all that is left), and works them out after for at most 496
// bytes a level; a DECIMAL sum or product, FORMAT, DATE_FORMAT, the
// regular expressions, TRIM, the conversions of dates and times, some JSON
// functions and a subquery it works out without looking, from some 12 KB
// of its own, and ends itself past its stack.
struct StackCost {
    qint32 bytes;
    bool checked;  // the server checks its stack as it reads it
};
constexpr qint64 kUncheckedBase = 12000;  // the server's own before the expression
constexpr qint64 kCheckedBase = 48500;    // the same, and the margin it keeps when it checks
constexpr StackCost kChecked{496, true};
constexpr StackCost kArithmetic{688, false};  // + - * / DIV, dearest on DECIMAL
constexpr StackCost kRegexp{960, false};      // REGEXP, RLIKE
constexpr StackCost kLike{512, true};
constexpr StackCost kRow{512, true};          // (a, b), an IN list
constexpr StackCost kSubquery{2000, false};   // measured with its FROM; the server stops at 63
constexpr StackCost kFree{0, true};           // no level: a bracket, a type's size
constexpr StackCost kUnmeasured{2784, false}; // a call not measured: the dearest measured (JSON_SEARCH)

// The server's functions measured, by name (lower case); a name not here
// costs kUnmeasured.
const QHash<QString, StackCost>& functionCosts() {
    static const QHash<QString, StackCost> table = [] {
        QHash<QString, StackCost> t;
        const struct {
            const char* name;
            StackCost cost;
        } unchecked[] = {
            {"json_search", {2784, false}},   {"json_extract", {2000, false}},  {"timestampadd", {1904, false}},
            {"regexp_replace", {1760, false}}, {"sec_to_time", {1712, false}},  {"from_unixtime", {1664, false}},
            {"json_contains_path", {1664, false}}, {"maketime", {1568, false}}, {"str_to_date", {1520, false}},
            {"unix_timestamp", {1408, false}}, {"time_to_sec", {1216, false}},  {"format", {1184, false}},
            {"decode_oracle", {1136, false}},  {"date_format", {1104, false}},  {"time_format", {1088, false}},
            {"to_char", {1088, false}},        {"datediff", {1040, false}},     {"dayofweek", {1024, false}},
            {"weekday", {1024, false}},        {"dayname", {976, false}},       {"monthname", {976, false}},
            {"regexp_instr", {960, false}},    {"rtrim", {960, false}},         {"substring_index", {960, false}},
            {"ltrim", {928, false}},           {"sformat", {928, false}},       {"trim", {928, false}},
            {"regexp_substr", {896, false}},   {"extractvalue", {704, true}},   {"json_contains", {624, true}},
            {"json_merge_patch", {544, true}}, {"json_merge", {528, true}},     {"json_merge_preserve", {528, true}},
        };
        for (const auto& u : unchecked) t.insert(QString::fromLatin1(u.name), u.cost);
        // Measured at most kChecked a level: the server checks its stack.
        for (const char* name :
             {"abs", "acos", "add_months", "adddate", "addtime", "aes_decrypt", "aes_encrypt", "ascii", "asin", "atan",
              "atan2", "bin", "bit_count", "bit_length", "cast", "ceil", "ceiling", "char", "char_length",
              "character_length", "chr", "coalesce", "compress", "concat", "concat_ws", "conv", "convert",
              "convert_tz", "cos", "cot", "crc32", "crc32c", "date", "date_add", "date_sub", "day", "dayofmonth",
              "dayofyear", "decode", "degrees", "des_encrypt", "elt", "encode", "encrypt", "exists", "exp",
              "export_set", "field", "find_in_set", "floor", "from_base64", "from_days", "greatest", "hex", "hour",
              "if", "ifnull", "inet6_aton", "inet6_ntoa", "inet_aton", "inet_ntoa", "insert", "instr", "interval",
              "is_ipv4", "is_ipv6", "isnull", "json_array", "json_array_append", "json_array_insert",
              "json_compact", "json_depth", "json_detailed", "json_equals", "json_exists", "json_insert",
              "json_keys", "json_length", "json_loose", "json_normalize", "json_object", "json_overlaps",
              "json_query", "json_quote", "json_remove", "json_replace", "json_set", "json_type", "json_unquote",
              "json_valid", "json_value", "last_day", "lcase", "least", "left", "length", "lengthb", "ln",
              "locate", "log", "log10", "log2", "lower", "lpad", "make_set", "makedate", "md5", "microsecond",
              "mid", "minute", "mod", "month", "natural_sort_key", "nullif", "nvl", "nvl2", "oct", "octet_length",
              "ord", "period_add", "period_diff", "pow", "power", "quarter", "quote", "radians", "repeat",
              "replace", "reverse", "right", "round", "rpad", "second", "sha", "sha1", "sha2", "sign", "sin",
              "soundex", "space", "sqrt", "strcmp", "subdate", "substr", "substring", "subtime", "tan", "time",
              "timediff", "timestamp", "timestampdiff", "to_base64", "to_days", "to_seconds", "truncate", "ucase",
              "uncompress", "uncompressed_length", "unhex", "upper", "week", "weekofyear", "weight_string", "year",
              "yearweek", "position", "extract",
              // Aggregates, which hold no aggregate, and calls of no
              // arguments: a level over what they hold.
              "sum", "avg", "min", "max", "count", "group_concat", "std", "stddev", "stddev_pop", "stddev_samp",
              "variance", "var_pop", "var_samp", "bit_and", "bit_or", "bit_xor", "now", "curdate", "curtime",
              "current_date", "current_time", "current_timestamp", "localtime", "localtimestamp", "sysdate",
              "utc_date", "utc_time", "utc_timestamp", "pi", "rand", "uuid", "database", "schema", "user",
              "current_user", "version", "connection_id", "last_insert_id", "found_rows", "row_count"})
            t.insert(QString::fromLatin1(name), kChecked);
        // A type's size (CAST(x AS DECIMAL(19, 4))), a list or a window's
        // terms: no level of their own.
        for (const char* name : {"decimal", "dec", "numeric", "varchar", "nchar", "varbinary", "signed",
                                 "unsigned", "int", "integer", "float", "double", "real", "datetime", "over"})
            t.insert(QString::fromLatin1(name), kFree);
        t.insert(QStringLiteral("row"), kRow);
        return t;
    }();
    return table;
}

// The stack a path of the expression takes: the server's own (by whether
// a construct it checks is on the path) and its constructs' levels.
struct Track {
    qint64 bytes = -1;  // -1: no such path
    int levels = 0;
    void keep(const Track& o) {
        if (o.bytes > bytes || (o.bytes == bytes && o.levels > levels)) *this = o;
    }
};
struct Weight {
    Track unchecked{0, 0}, checked;  // the paths with none of the checked constructs, and the others
    void keep(const Weight& o) {
        unchecked.keep(o.unchecked);
        checked.keep(o.checked);
    }
    // One level of `cost` over it.
    Weight over(StackCost cost) const {
        if (cost.bytes == 0) return *this;
        Weight w;
        if (cost.checked) {
            w.unchecked = {};
            w.checked = checked;
            w.checked.keep(unchecked);
        } else {
            w.unchecked = unchecked;
            w.checked = checked;
        }
        for (Track* t : {&w.unchecked, &w.checked})
            if (t->bytes >= 0) {
                t->bytes += cost.bytes;
                ++t->levels;
            }
        return w;
    }
};

// How tightly the server binds each operator, loosest first.
enum Precedence : int { pOr = 1, pXor, pAnd, pNot, pBetween, pBetweenAnd, pCompare, pBitOr, pBitAnd, pShift,
                        pAdd, pMultiply, pBitXor, pUnary, pBang, pCollate };

// What an operator gives of its operands' texts: a number or a truth
// (Short), both texts joined (|| and & where the server's mode joins with
// them), the left one (ESCAPE, COLLATE, BINARY); or it searches the left
// for the right (LIKE), or, within POSITION, the right for the left (IN).
enum class TextOp : quint8 { Short, Joined, Left, Like, In };

struct Op {
    int precedence;
    StackCost cost;
    bool unary = false;
    bool flat = false;     // AND, OR: one level for the whole chain
    bool negated = false;  // NOT LIKE, NOT IN…: a level more
    TextOp text = TextOp::Short;
};
struct Operand {
    Weight w;
    int chain = 0;  // the flat chain it is, if any (its precedence)
    qint64 chars = 0;   // its longest text
    qint32 token = -1;  // the token it is, when one quoted text or number
};
enum class FrameKind { Top, Bracket, Call, Case, Subquery };
struct Frame {
    Frame(FrameKind k, StackCost c, StackCost i = kFree) : kind(k), cost(c), inner(i) {}
    FrameKind kind;
    StackCost cost;
    StackCost inner = kFree;  // EXISTS (SELECT …): the subquery's level under the call's
    std::vector<Operand> operands;
    std::vector<Op> ops;
    Weight done{{-1, 0}, {}};  // the deepest of its expressions already ended
    int commas = 0;
    int betweens = 0;  // BETWEEN waiting for its AND
    bool expectOperand = true;
    bool notPending = false;
    QStringView name;              // a call's, folded
    std::vector<Operand> args;     // its expressions ended, in order
    bool trimsEnd = true;          // TRIM: from the end too (not LEADING alone)
};

// The text searches the walk met, and how long a text can be.
struct Operand;
struct Frame;
struct SearchCost;
struct Searches {
    Searches(const TextSizes& s, QStringView text, const std::vector<ServerToken>& t, bool b)
        : sizes(s), sql(text), toks(t), backslash(b) {}
    const TextSizes& sizes;
    QStringView sql;
    const std::vector<ServerToken>& toks;
    bool backslash = false;
    bool columnsTold = false;  // names may be read as columns (TextSizes::column)
    QSet<QStringView> aliases;  // names the statement gives (AS x, x after a value)
    TextSearch dearest;
    qint64 cap() const { return std::max<qint64>(1, sizes.packet); }
    qint64 capped(double n) const { return n >= double(cap()) ? cap() : std::max<qint64>(0, qint64(n)); }
    void search(const char* what, const SearchCost& c, qint64 haystack, qint64 needle);
    // The characters of the needle a LIKE's pattern searches with: a
    // quoted pattern's after its first %, none when the pattern is matched
    // from its start to its end or to a last % (-1: no search); any other
    // pattern's longest text.
    qint64 likeNeedle(const Operand& pattern) const;
    // The longest text of token k (a quoted text, a number) or of a name.
    qint64 literalChars(qint32 k) const;
    qint64 nameChars(QStringView folded);
    // A call's longest text, by what the server's function makes of its
    // arguments' texts; the searches it makes.
    qint64 callChars(const Frame& call);
};

// A text search's cost, measured on MariaDB 10.11 (utf8mb4, its general
// collation, texts of four-byte characters, the dearest) for a haystack of
// h characters and a needle of n: h × (n + extra) × ps picoseconds, extra
// being the work at each place of the haystack a short needle still takes.
struct SearchCost {
    qint64 ps;
    qint64 extra;
    bool squared = false;  // the needle counts as the haystack again
};
// LOCATE, INSTR, POSITION: 40,000 in 80,000 in 4.6 s, 2 in 16 M in 0.75 s.
constexpr SearchCost kLocate{5700, 8};
// LIKE with a pattern of % and _: 40,000 in 80,000 in 12.7 s.
constexpr SearchCost kLikeSearch{15900, 2};
// REPLACE, SUBSTRING_INDEX: 40,000 in 80,000 in 0.7 s.
constexpr SearchCost kReplace{880, 16};
// TRIM of a text of two characters or more from the end of one of 60,000
// characters: 6.6 s (it looks for each from the text's start again).
constexpr SearchCost kTrimEnd{2000, 0, true};

void Searches::search(const char* what, const SearchCost& c, qint64 haystack, qint64 needle) {
    if (c.squared) needle = haystack;
    // A needle longer than its haystack is found nowhere at once (measured:
    // 16 M characters in 47, the time it takes to build them): it costs as
    // one of the haystack's length would.
    const qint64 searched = std::min(needle, haystack);
    const double ns = double(haystack) * double(searched + c.extra) * double(c.ps) / 1000.0;
    const qint64 cost = ns >= 9e18 ? std::numeric_limits<qint64>::max() : qint64(ns);
    if (cost > dearest.ns) {
        dearest.ns = cost;
        dearest.what = QString::fromLatin1(what);
        dearest.haystack = haystack;
        dearest.needle = needle;
    }
}

// The longest text of a number, a date or a truth, in characters.
constexpr qint64 kShortText = 80;

// Characters as the server counts them: a character past the first 65,536
// is one, not its two halves.
qint64 characters(QStringView text) {
    return text.size() - std::count_if(text.begin(), text.end(), [](QChar c) { return c.isLowSurrogate(); });
}

qint64 Searches::literalChars(qint32 k) const {
    if (k < 0 || size_t(k) >= toks.size()) return cap();
    const ServerToken& t = toks[size_t(k)];
    const QStringView written = sql.mid(t.begin, t.end - t.begin);
    if (t.kind == ServerKind::Text) {
        const std::optional<QString> body = sqltext::textLiteral(written, backslash);
        return characters(body ? QStringView(*body) : written);
    }
    return written.size();
}

qint64 Searches::likeNeedle(const Operand& pattern) const {
    if (pattern.token < 0 || toks[size_t(pattern.token)].kind != ServerKind::Text) return pattern.chars;
    const ServerToken& t = toks[size_t(pattern.token)];
    const std::optional<QString> body = sqltext::textLiteral(sql.mid(t.begin, t.end - t.begin), backslash);
    if (!body) return pattern.chars;
    const qsizetype first = body->indexOf(u'%');
    if (first < 0) return -1;
    const qint64 after = std::count_if(body->cbegin() + first, body->cend(),
                                       [](QChar c) { return c != u'%' && !c.isLowSurrogate(); });
    return after > 0 ? after : -1;
}

qint64 Searches::callChars(const Frame& call) {
    const QStringView name = call.name;
    const std::vector<Operand>& a = call.args;
    const auto arg = [&](size_t i) { return i < a.size() ? a[i].chars : 0; };
    // A count written as a number, else -1.
    const auto count = [&](size_t i) -> double {
        if (i >= a.size() || a[i].token < 0 || toks[size_t(a[i].token)].kind != ServerKind::Number) return -1;
        const ServerToken& t = toks[size_t(a[i].token)];
        bool ok = false;
        const double v = sql.mid(t.begin, t.end - t.begin).toString().toDouble(&ok);
        return ok ? std::max(0.0, v) : -1;
    };
    double sum = 0;
    qint64 most = 0;
    for (const Operand& o : a) {
        sum += double(o.chars);
        most = std::max(most, o.chars);
    }
    // The searches.
    if (name == u"locate" || name == u"instr") {
        if (a.size() >= 2) search(name == u"locate" ? "LOCATE" : "INSTR", kLocate, arg(name == u"locate" ? 1 : 0),
                                  arg(name == u"locate" ? 0 : 1));
        return kShortText;
    }
    if (name == u"replace") {
        if (a.size() >= 2) search("REPLACE", kReplace, arg(0), arg(1));
        return capped(double(arg(0)) * double(std::max<qint64>(1, arg(2))));
    }
    if (name == u"substring_index") {
        if (a.size() >= 2) search("SUBSTRING_INDEX", kReplace, arg(0), arg(1));
        return arg(0);
    }
    if (name == u"trim") {
        // TRIM([LEADING|TRAILING|BOTH] [r] FROM s): a text r of one
        // character is taken off as blanks are.
        if (a.size() >= 2 && call.trimsEnd && arg(0) >= 2) search("TRIM", kTrimEnd, arg(a.size() - 1), arg(0));
        return a.empty() ? 0 : a.back().chars;
    }
    // What the server's functions build.
    if (name == u"concat") return capped(sum);
    if (name == u"concat_ws") return capped(sum + double(arg(0)) * double(std::max<qsizetype>(0, qsizetype(a.size()) - 2)));
    if (name == u"repeat") return count(1) >= 0 ? capped(double(arg(0)) * count(1)) : cap();
    if (name == u"lpad" || name == u"rpad") return count(1) >= 0 ? capped(count(1)) : cap();
    if (name == u"space") return count(0) >= 0 ? capped(count(0)) : cap();
    if (name == u"insert") return capped(double(arg(0)) + double(arg(3)));
    if (name == u"group_concat") return std::min(cap(), std::max<qint64>(0, sizes.groupConcat));
    if (name == u"date_format" || name == u"time_format" || name == u"to_char") return capped(12.0 * double(arg(1)));
    if (name == u"quote") return capped(2.0 * double(arg(0)) + 4);
    if (name == u"hex") return capped(8.0 * double(arg(0)));
    if (name == u"to_base64") return capped(6.0 * double(arg(0)) + 4);
    if (name == u"soundex") return capped(double(arg(0)) + 4);
    if (name == u"format") return 160;
    static const QSet<QStringView> first = {
        u"upper", u"lower", u"ucase", u"lcase",
        u"reverse", u"ltrim", u"rtrim", u"left",
        u"right", u"substring", u"substr", u"mid",
        u"unhex", u"from_base64", u"binary"};
    if (first.contains(name)) return arg(0);
    // A value of one of their arguments, or of a type one of them names.
    static const QSet<QStringView> anyArgument = {
        u"if", u"ifnull", u"nvl", u"nvl2",
        u"coalesce", u"nullif", u"greatest", u"least",
        u"min", u"max", u"elt", u"decode_oracle",
        u"cast", u"convert", u"any_value",
        u"first_value", u"last_value", u"nth_value",
        u"lag", u"lead", u"json_unquote", u"json_value"};
    if (anyArgument.contains(name)) return most;
    // Numbers, dates, truths.
    static const QSet<QStringView> shortText = {
        u"abs", u"acos", u"ascii", u"asin", u"atan", u"atan2", u"bit_count", u"bit_length", u"ceil", u"ceiling",
        u"char", u"char_length", u"character_length", u"length", u"lengthb", u"octet_length", u"coercibility",
        u"conv", u"cos", u"cot", u"crc32", u"crc32c", u"date", u"date_add", u"date_sub", u"adddate", u"subdate",
        u"addtime", u"subtime", u"day", u"dayofmonth", u"dayofweek", u"dayofyear", u"dayname", u"monthname",
        u"degrees", u"exp", u"floor", u"field", u"find_in_set", u"from_days", u"hour", u"interval", u"last_day",
        u"ln", u"log", u"log10", u"log2", u"microsecond", u"minute", u"mod", u"month", u"makedate", u"maketime",
        u"now", u"curdate", u"curtime", u"current_date", u"current_time", u"current_timestamp", u"localtime",
        u"localtimestamp", u"sysdate", u"utc_date", u"utc_time", u"utc_timestamp", u"ord", u"period_add",
        u"period_diff", u"pi", u"pow", u"power", u"quarter", u"radians", u"rand", u"round", u"second",
        u"sec_to_time", u"sign", u"sin", u"sqrt", u"strcmp", u"tan", u"time", u"timediff", u"timestamp",
        u"timestampadd", u"timestampdiff", u"time_to_sec", u"to_days", u"to_seconds", u"truncate",
        u"unix_timestamp", u"from_unixtime", u"week", u"weekday", u"weekofyear", u"year", u"yearweek", u"count",
        u"sum", u"avg", u"std", u"stddev", u"stddev_pop", u"stddev_samp", u"variance", u"var_pop", u"var_samp",
        u"bit_and", u"bit_or", u"bit_xor", u"isnull", u"connection_id", u"last_insert_id", u"found_rows",
        u"row_count", u"uuid", u"md5", u"sha", u"sha1", u"sha2", u"str_to_date", u"inet_aton", u"inet_ntoa",
        u"extract", u"json_length", u"json_depth", u"json_valid", u"bin", u"oct", u"regexp_instr", u"row_number",
        u"rank", u"dense_rank", u"percent_rank", u"cume_dist", u"ntile", u"exists", u"position", u"decimal",
        u"dec", u"numeric", u"signed", u"unsigned", u"int", u"integer", u"float", u"double", u"real", u"datetime"};
    if (shortText.contains(name)) return kShortText;
    return cap();
}

qint64 Searches::nameChars(QStringView folded) {
    if (!columnsTold || aliases.contains(folded) || !sizes.column) {
        dearest.namesUntold = true;
        if (columnsTold && !aliases.contains(folded) && !dearest.columns.contains(folded.toString()))
            dearest.columns << folded.toString();
        return cap();
    }
    const qint64 declared = sizes.column(folded);
    if (declared < 0) {
        dearest.namesUntold = true;
        return cap();
    }
    return std::min(declared, cap());
}

void reduce(Frame& f, Searches* s) {
    const Op op = f.ops.back();
    f.ops.pop_back();
    if (f.operands.empty()) return;
    if (op.unary) {
        Operand& o = f.operands.back();
        o = {o.w.over(op.cost), 0, op.text == TextOp::Left ? o.chars : kShortText, -1};
    } else if (f.operands.size() >= 2) {
        const Operand r = f.operands.back();
        f.operands.pop_back();
        Operand& l = f.operands.back();
        Weight w;
        if (op.flat && l.chain == op.precedence) {
            w = l.w;
            w.keep(r.w.over(op.cost));
        } else {
            w = l.w;
            w.keep(r.w);
            w = w.over(op.cost);
        }
        qint64 chars = kShortText;
        qint32 token = -1;
        if (op.text == TextOp::Joined) chars = l.chars + r.chars;
        if (op.text == TextOp::Left) {
            chars = l.chars;
            token = l.token;
        }
        if (s && op.text == TextOp::Like) {
            const qint64 needle = s->likeNeedle(r);
            if (needle >= 0) s->search("LIKE", kLikeSearch, l.chars, needle);
        }
        if (s && op.text == TextOp::In && f.kind == FrameKind::Call && f.name == u"position")
            s->search("POSITION", kLocate, r.chars, l.chars);
        l = {op.negated ? w.over(kChecked) : w, op.flat ? op.precedence : 0, s ? s->capped(double(chars)) : 0, token};
    }
}

void endExpression(Frame& f, Searches* s) {
    while (!f.ops.empty()) reduce(f, s);
    Operand ended{Weight{}, 0, 0, f.operands.size() == 1 ? f.operands.front().token : -1};
    for (const Operand& o : f.operands) {
        f.done.keep(o.w);
        ended.chars = std::max(ended.chars, o.chars);
    }
    if (s && !f.operands.empty()) f.args.push_back(ended);
    f.operands.clear();
    f.expectOperand = true;
    f.notPending = false;
    f.betweens = 0;
}

void operand(Frame& f, const Weight& w, qint64 chars = 0, qint32 token = -1) {
    if (!f.expectOperand && !f.operands.empty()) {
        Operand& o = f.operands.back();  // words side by side: INTERVAL 1 DAY, x AS y
        o.w.keep(w);
        o.chars = std::max(o.chars, chars);
        o.token = -1;
        return;
    }
    f.operands.push_back({w, 0, chars, token});
    f.expectOperand = false;
}

void binary(Frame& f, Searches* s, int precedence, StackCost cost, bool flat = false, TextOp text = TextOp::Short) {
    if (f.expectOperand) return;  // no left side: nothing it nests
    while (!f.ops.empty() && f.ops.back().precedence >= precedence) reduce(f, s);
    f.ops.push_back({precedence, cost, false, flat, std::exchange(f.notPending, false), text});
    f.expectOperand = true;
}

void unary(Frame& f, int precedence, StackCost cost, TextOp text = TextOp::Short) {
    f.ops.push_back({precedence, cost, true, false, false, text});
}

struct Walked {
    ExpressionDepth depth;
    TextSearch search;
};
Walked walk(const Scan& scan, Searches* searches, TextPass& pass);

}  // namespace

ExpressionDepth expressionDepth(const Scan& scan, const TextLimits& limits) {
    if (!scan.tokens) return {};
    TextPass pass(scan.tokens->text.size(), limits);
    return walk(scan, nullptr, pass).depth;
}

namespace {

Walked walk(const Scan& scan, Searches* searches, TextPass& pass) {
    if (!scan.tokens) return {};
    const QStringView sql(scan.tokens->text);
    const std::vector<ServerToken>& toks = scan.tokens->tokens(false);
    const size_t n = toks.size();
    const auto word = [&](size_t k, QStringView w) {
        return k < n && toks[k].kind == ServerKind::Word && toks[k].ident() == w;
    };
    const auto punctAt = [&](size_t k, char16_t c) { return k < n && isPunct(sql, toks[k], c); };
    // Words that end an expression: its clause's, a list's member's.
    const auto ends = [](QStringView w) {
        return sqltext::oneOf(w, {u"select", u"from", u"where", u"having", u"group", u"order", u"by", u"limit",
                                  u"offset", u"on", u"using", u"join", u"union", u"except", u"intersect", u"as",
                                  u"with", u"distinct", u"distinctrow", u"asc", u"desc", u"into", u"values",
                                  u"window", u"partition", u"rows", u"range", u"separator", u"for", u"lock",
                                  u"fetch", u"straight_join", u"natural", u"cross", u"inner", u"outer",
                                  u"recursive", u"unbounded", u"preceding", u"following"});
    };
    if (searches) {
        // Names are read as columns of the company's tables and views in
        // one SELECT (no subquery, derived table, WITH, UNION or JSON_TABLE
        // gives names of its own), but for the aliases it gives.
        int selects = 0;
        bool own = false;
        for (size_t k = 0; k < n; ++k) {
            if (word(k, u"select")) ++selects;
            if (word(k, u"with") || word(k, u"json_table") || word(k, u"values") || word(k, u"table")) own = true;
            const ServerToken& t = toks[k];
            if (k == 0 || !isName(t)) continue;
            const ServerToken& b = toks[k - 1];
            const bool afterValue = isPunct(sql, b, u')') || b.kind == ServerKind::Text ||
                                    b.kind == ServerKind::Number || b.kind == ServerKind::Name ||
                                    (b.kind == ServerKind::Word && (b.ident() == u"as" ||
                                                                    !reservedWord(b.ident(), Dialect::MariaDb)));
            if (afterValue) searches->aliases.insert(t.ident());
        }
        searches->columnsTold = selects == 1 && !own;
        // SHOW … LIKE compares names.
        if (n > 0 && word(0, u"show")) return {};
    }
    std::vector<Frame> frames;
    frames.push_back({FrameKind::Top, kFree});
    const auto close = [&] {
        Frame f = std::move(frames.back());
        frames.pop_back();
        endExpression(f, searches);
        Weight w = f.done.unchecked.bytes < 0 && f.done.checked.bytes < 0 ? Weight{} : f.done;
        switch (f.kind) {
        case FrameKind::Bracket: w = f.commas > 0 ? w.over(kRow) : w; break;
        case FrameKind::Call: w = w.over(f.inner).over(f.cost); break;
        case FrameKind::Case: w = w.over(kChecked); break;
        case FrameKind::Subquery: w = w.over(kSubquery); break;
        case FrameKind::Top: break;
        }
        qint64 chars = 0;
        qint32 token = -1;
        if (searches) {
            for (const Operand& o : f.args) chars = std::max(chars, o.chars);
            if (f.kind == FrameKind::Bracket && f.args.size() == 1) token = f.args.front().token;
            if (f.kind == FrameKind::Call) chars = searches->callChars(f);
            if (f.kind == FrameKind::Subquery || f.inner.bytes > 0) chars = searches->cap();
        }
        operand(frames.back(), w, chars, token);
    };
    // A bracket opens: a call's (cost), a subquery's or a plain one's.
    const auto open = [&](size_t k, std::optional<StackCost> call) {
        const bool query = word(k + 1, u"select") || word(k + 1, u"with") || word(k + 1, u"values") ||
                           word(k + 1, u"table") || (punctAt(k + 1, u'(') && word(k + 2, u"select"));
        if (call) {
            frames.push_back({FrameKind::Call, *call, query ? kSubquery : kFree});
            if (k > 0) frames.back().name = toks[k - 1].ident();
        }
        else if (query) frames.push_back({FrameKind::Subquery, kSubquery});
        else frames.push_back({FrameKind::Bracket, kFree});
    };
    for (size_t k = 0; k < n; ++k) {
        pass.step();
        const ServerToken& t = toks[k];
        Frame& f = frames.back();
        if (t.kind == ServerKind::Word || t.kind == ServerKind::Name) {
            // a.b.c: one name; a.f(: a call of a routine stored in a.
            size_t last = k;
            while (punctAt(last + 1, u'.') && last + 2 < n &&
                   (isName(toks[last + 2]) || isPunct(sql, toks[last + 2], u'*')))
                last += 2;
            const bool qualified = last != k;
            const bool called = punctAt(last + 1, u'(');
            const QStringView w = toks[last].ident();
            const bool keyword = t.kind == ServerKind::Word && !qualified;
            if (keyword && !(called && f.expectOperand && (w == u"mod" || w == u"interval"))) {
                if (w == u"and") {
                    if (f.betweens > 0) {
                        --f.betweens;
                        binary(f, searches, pBetweenAnd, kFree);
                    } else {
                        binary(f, searches, pAnd, kChecked, true);
                    }
                    continue;
                }
                if (w == u"or") { binary(f, searches, pOr, kChecked, true); continue; }
                if (w == u"xor") { binary(f, searches, pXor, kChecked); continue; }
                if (w == u"not") {
                    if (f.expectOperand) unary(f, pNot, kChecked);
                    else f.notPending = true;
                    continue;
                }
                if (w == u"in") { binary(f, searches, pCompare, kChecked, false, TextOp::In); continue; }
                if (w == u"is" || w == u"sounds") { binary(f, searches, pCompare, kChecked); continue; }
                if (w == u"like") { binary(f, searches, pCompare, kLike, false, TextOp::Like); continue; }
                if (w == u"escape") { binary(f, searches, pCompare + 1, kFree, false, TextOp::Left); continue; }
                if (w == u"regexp" || w == u"rlike") { binary(f, searches, pCompare, kRegexp); continue; }
                if (w == u"between") {
                    if (!f.expectOperand) ++f.betweens;
                    binary(f, searches, pBetween, kChecked);
                    continue;
                }
                if (w == u"div") { binary(f, searches, pMultiply, kArithmetic); continue; }
                if (w == u"mod") { binary(f, searches, pMultiply, kChecked); continue; }
                if (w == u"collate") { binary(f, searches, pCollate, kChecked, false, TextOp::Left); continue; }
                if (w == u"binary" && f.expectOperand && !called) { unary(f, pCollate, kChecked, TextOp::Left); continue; }
                if ((w == u"leading" || w == u"trailing" || w == u"both") && !called) {
                    if (w == u"leading" && f.kind == FrameKind::Call) f.trimsEnd = false;
                    operand(f, Weight{});
                    continue;
                }
                if (w == u"interval" || w == u"any" || w == u"some" || w == u"all" || w == u"exists") {
                    if (!called || w != u"exists") continue;
                }
                if (w == u"case") {
                    frames.push_back({FrameKind::Case, kChecked});
                    continue;
                }
                if (w == u"when" || w == u"then" || w == u"else") {
                    endExpression(f, searches);
                    continue;
                }
                if (w == u"end") {
                    if (f.kind == FrameKind::Case) close();
                    else endExpression(f, searches);
                    continue;
                }
                if (ends(w)) {
                    endExpression(f, searches);
                    if (!called) continue;
                    open(last + 1, std::nullopt);
                    k = last + 1;
                    continue;
                }
            }
            k = last;
            if (called) {
                const auto cost = functionCosts().constFind(w.toString());
                open(k + 1, qualified || t.kind == ServerKind::Name || cost == functionCosts().cend()
                                ? kUnmeasured
                                : *cost);
                ++k;  // the bracket
                continue;
            }
            qint64 chars = 0;
            if (searches) {
                // A reserved word names nothing (NULL, TRUE), nor does a
                // character set's (USING latin1, _latin1'…').
                const bool named = !(keyword && reservedWord(w, Dialect::MariaDb)) && !word(k - 1, u"using") &&
                                   !(keyword && w.startsWith(u'_') && k + 1 < n && toks[k + 1].kind == ServerKind::Text);
                chars = named ? searches->nameChars(w) : 0;
            }
            operand(f, Weight{}, chars);
            continue;
        }
        if (t.kind != ServerKind::Punct) {
            const bool literal = t.kind == ServerKind::Text || t.kind == ServerKind::Number;
            operand(f, Weight{}, !searches ? 0 : literal ? searches->literalChars(qint32(k)) : searches->cap(),
                    literal ? qint32(k) : -1);
            continue;
        }
        const char16_t c = char16_t(t.word);
        // Operators of two or three characters, their characters touching.
        const auto next = [&](size_t at, char16_t d) {
            return at < n && isPunct(sql, toks[at], d) && toks[at].begin == toks[at - 1].end;
        };
        if (c == u'(') {
            open(k, std::nullopt);
            continue;
        }
        if (c == u')') {
            while (frames.size() > 1 && frames.back().kind == FrameKind::Case) close();
            if (frames.size() > 1) close();
            continue;
        }
        if (c == u',') {
            endExpression(f, searches);
            ++f.commas;
            continue;
        }
        if (c == u';') {
            endExpression(f, searches);
            continue;
        }
        if ((c == u'<' && next(k + 1, u'=') && next(k + 2, u'>'))) {
            k += 2;
            binary(f, searches, pCompare, kChecked);
        } else if ((c == u'<' || c == u'>') && next(k + 1, c)) {
            ++k;
            binary(f, searches, pShift, kChecked);
        } else if (c == u'|' && next(k + 1, u'|')) {
            ++k;
            binary(f, searches, pOr, kChecked, true, TextOp::Joined);
        } else if (c == u'&' && next(k + 1, u'&')) {
            ++k;
            binary(f, searches, pAnd, kChecked, true);
        } else if (((c == u'<' || c == u'>' || c == u'!' || c == u':') && next(k + 1, u'=')) ||
                   (c == u'<' && next(k + 1, u'>'))) {
            ++k;
            binary(f, searches, pCompare, kChecked);
        } else if (c == u'=' || c == u'<' || c == u'>') {
            binary(f, searches, pCompare, kChecked);
        } else if (c == u'|') {
            binary(f, searches, pBitOr, kChecked);
        } else if (c == u'&') {
            binary(f, searches, pBitAnd, kChecked, false, TextOp::Joined);
        } else if (c == u'^') {
            binary(f, searches, pBitXor, kChecked);
        } else if (c == u'+' || c == u'-') {
            if (!f.expectOperand) binary(f, searches, pAdd, kArithmetic);
            else if (c == u'-') unary(f, pUnary, kChecked);
        } else if (c == u'*') {
            if (f.expectOperand) operand(f, Weight{});
            else binary(f, searches, pMultiply, kArithmetic);
        } else if (c == u'/') {
            binary(f, searches, pMultiply, kArithmetic);
        } else if (c == u'%') {
            binary(f, searches, pMultiply, kChecked);
        } else if (c == u'~') {
            unary(f, pUnary, kChecked);
        } else if (c == u'!') {
            unary(f, pBang, kChecked);
        }
    }
    while (frames.size() > 1) close();
    endExpression(frames.back(), searches);
    const Weight& w = frames.back().done;
    ExpressionDepth out;
    const qint64 unchecked = w.unchecked.bytes < 0 ? -1 : kUncheckedBase + w.unchecked.bytes;
    const qint64 checked = w.checked.bytes < 0 ? -1 : kCheckedBase + w.checked.bytes;
    const Track& path = checked > unchecked ? w.checked : w.unchecked;
    if (path.bytes > 0) out = {path.levels, path.bytes, checked > unchecked ? kCheckedBase : kUncheckedBase};
    return {out, searches ? searches->dearest : TextSearch{}};
}

}  // namespace

TextSearch textSearch(const Scan& scan, const TextSizes& sizes, const TextLimits& limits) {
    if (!scan.tokens) return {};
    const std::vector<ServerToken>& toks = scan.tokens->tokens(false);
    TextPass pass(scan.tokens->text.size(), limits);
    pass.step(qsizetype(toks.size()));
    const bool searching = std::any_of(toks.cbegin(), toks.cend(), [](const ServerToken& t) {
        return t.kind == ServerKind::Word &&
               sqltext::oneOf(t.ident(), {u"locate", u"instr", u"position", u"like", u"replace", u"substring_index",
                                          u"trim"});
    });
    if (!searching) return {};
    Searches searches{sizes, scan.tokens->text, toks, scan.tokens->backslash};
    return walk(scan, &searches, pass).search;
}

}  // namespace pellavo::db::reportsql
