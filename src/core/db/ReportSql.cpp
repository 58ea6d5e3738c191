#include "core/db/ReportSql.h"

#include <QtCore/QSet>
#include <algorithm>
#include <initializer_list>
#include <optional>

#include "core/db/ReadOnly.h"
#include "core/db/SqlText.h"

namespace pellavo::db::reportsql {

namespace {

enum class K : unsigned char { Word, Name, Text, Number, Variable, Punct };

struct T {
    qsizetype begin, end;
    K kind;
    QString ident;  // Word and Name: the name, lower case, unquoted
};

// A name as the server compares it, without regard to case: each letter by
// its simple case mapping, and a letter whose upper or lower case is a plain
// letter as that letter ("USUARİO" names the table usuario).
QString fold(QStringView name) {
    QString out(name.size(), Qt::Uninitialized);
    for (qsizetype k = 0; k < name.size(); ++k) {
        const char32_t c = name[k].unicode();
        const char32_t up = QChar::toUpper(c);
        const char32_t low = c == 0x130 ? U'i' : QChar::toLower(c);  // İ, whose full lower case is two letters
        char32_t f = low;
        if (up < 0x80) f = QChar::toLower(up);
        out[k] = QChar(char16_t(f < 0x10000 ? f : c));
    }
    return out;
}

bool wordChar(QChar c) { return c.isLetterOrNumber() || c == u'_' || c == u'$' || c.unicode() >= 0x80; }

qsizetype lineEnd(QStringView s, qsizetype i) {
    const qsizetype e = s.indexOf(u'\n', i);
    return e < 0 ? s.size() : e + 1;
}

// The statement's tokens as MySQL reads them: "#" and "-- " (a blank or
// control character after the dashes) comment to the end of the line,
// "--x" is two minus signs, /*! … */ and /*M! … */ hold code the server
// runs (taken as code whatever their version), other /* … */ are comments.
std::vector<T> lex(QStringView s, bool backslash, bool ansiQuotes) {
    std::vector<T> out;
    const qsizetype n = s.size();
    bool inCode = false;  // inside an executable comment
    qsizetype i = 0;
    auto at = [&](qsizetype k) { return k < n ? s[k] : QChar(); };
    while (i < n) {
        const QChar c = s[i];
        const qsizetype b = i;
        if (c.isSpace()) {
            ++i;
            continue;
        }
        if (c == u'#') {
            i = lineEnd(s, i);
            continue;
        }
        if (c == u'-' && at(i + 1) == u'-' && (i + 2 >= n || s[i + 2].unicode() <= u' ')) {
            i = lineEnd(s, i);
            continue;
        }
        if (c == u'/' && at(i + 1) == u'*') {
            qsizetype k = -1;
            if (at(i + 2) == u'!') k = i + 3;
            else if ((at(i + 2) == u'M' || at(i + 2) == u'm') && at(i + 3) == u'!') k = i + 4;
            if (k >= 0) {
                while (k < n && s[k].isDigit()) ++k;
                inCode = true;
                i = k;
            } else {
                const qsizetype e = s.indexOf(QStringView(u"*/"), i + 2);
                i = e < 0 ? n : e + 2;
            }
            continue;
        }
        if (inCode && c == u'*' && at(i + 1) == u'/') {
            inCode = false;
            i += 2;
            continue;
        }
        if (c == u'\'' || (c == u'"' && !ansiQuotes)) {
            const qsizetype e = sqltext::quotedEnd(s, i, c, backslash);
            i = e < 0 ? n : e;
            out.push_back({b, i, K::Text, {}});
            continue;
        }
        if (c == u'`' || c == u'"') {
            const qsizetype e = sqltext::quotedEnd(s, i, c, false);
            i = e < 0 ? n : e;
            const qsizetype bodyEnd = e < 0 ? n : e - 1;
            QString name = s.mid(b + 1, bodyEnd - b - 1).toString();
            name.replace(QString(2, c), QString(c));
            out.push_back({b, i, K::Name, fold(name)});
            continue;
        }
        if (c == u'@') {
            while (i < n && s[i] == u'@') ++i;
            if (i < n && (s[i] == u'\'' || s[i] == u'"' || s[i] == u'`')) {
                const qsizetype e = sqltext::quotedEnd(s, i, s[i], backslash && s[i] != u'`');
                i = e < 0 ? n : e;
            } else {
                while (i < n && wordChar(s[i])) ++i;
            }
            out.push_back({b, i, K::Variable, {}});
            continue;
        }
        if (wordChar(c)) {
            bool digits = true;
            for (; i < n && wordChar(s[i]); ++i) digits = digits && s[i].isDigit();
            if (digits) out.push_back({b, i, K::Number, {}});
            else out.push_back({b, i, K::Word, fold(s.mid(b, i - b))});
            continue;
        }
        ++i;
        out.push_back({b, i, K::Punct, {}});
    }
    return out;
}

bool isPunct(QStringView s, const T& t, char16_t c) { return t.kind == K::Punct && s[t.begin] == QChar(c); }
bool isName(const T& t) { return t.kind == K::Word || t.kind == K::Name; }
bool isKeyword(const T& t, std::initializer_list<const char16_t*> words) {
    if (t.kind != K::Word) return false;
    return std::any_of(words.begin(), words.end(), [&](const char16_t* w) { return t.ident == QStringView(w); });
}

// Words after a table name that are not its alias.
bool endsTableName(const T& t) {
    return isKeyword(t, {u"on", u"using", u"where", u"join", u"inner", u"cross", u"left", u"right", u"natural",
                         u"straight_join", u"full", u"outer", u"group", u"order", u"limit", u"having", u"union",
                         u"except", u"intersect", u"window", u"for", u"lock", u"partition", u"use", u"ignore",
                         u"force", u"into", u"procedure", u"returning", u"as", u"select", u"from", u"set"});
}

// Words after which "*" is every column of the select.
bool beforeStar(const T& t) {
    return isKeyword(t, {u"select", u"distinct", u"distinctrow", u"all", u"high_priority", u"straight_join",
                         u"sql_small_result", u"sql_big_result", u"sql_buffer_result", u"sql_cache",
                         u"sql_no_cache", u"sql_calc_found_rows"});
}

// Clauses that end a FROM list.
bool endsFrom(const T& t) {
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

struct Reading {
    bool tabletPasswords = false;
    bool clave = false;
    QSet<int> usersSelects;       // selects with usuario in their FROM
    QSet<QString> usersNames;     // usuario and its aliases
    QSet<int> starSelects;        // selects with a bare *
    QStringList qualifiedStars;   // x of every x.*
    std::vector<TableName> tables;
};

Reading read(QStringView s, const std::vector<T>& toks) {
    Reading r;
    std::vector<Level> levels(1);
    int selects = 0;
    const size_t n = toks.size();
    for (const T& t : toks) {
        if (!isName(t)) continue;
        if (t.ident == QLatin1String(kTabletPasswords)) r.tabletPasswords = true;
        for (const SecretColumn& c : kSecretColumns) r.clave = r.clave || t.ident == QLatin1String(c.column);
    }
    for (size_t i = 0; i < n; ++i) {
        const T& t = toks[i];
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
            const T* prev = i > 0 ? &toks[i - 1] : nullptr;
            if (prev && isPunct(s, *prev, u'.')) {
                if (i > 1 && isName(toks[i - 2])) r.qualifiedStars << toks[i - 2].ident;
            } else if (prev && (beforeStar(*prev) || isPunct(s, *prev, u','))) {
                r.starSelects.insert(lv.select);
            }
            lv.expectTable = false;
            continue;
        }
        if (lv.expectTable && isName(t)) {
            // A table: [schema .] name, then maybe [AS] alias.
            QStringList parts{t.ident};
            while (i + 2 < n && isPunct(s, toks[i + 1], u'.') && isName(toks[i + 2])) {
                parts << toks[i + 2].ident;
                i += 2;
            }
            TableName name{parts.size() > 1 ? parts[parts.size() - 2] : QString(), parts.last()};
            if (name.table == QLatin1String(kUsers)) {
                r.usersSelects.insert(lv.select);
                r.usersNames.insert(name.table);
                size_t a = i + 1;
                if (a < n && isKeyword(toks[a], {u"as"})) ++a;
                if (a < n && isName(toks[a]) && !endsTableName(toks[a])) r.usersNames.insert(toks[a].ident);
            }
            r.tables.push_back(std::move(name));
            lv.expectTable = false;
            continue;
        }
        lv.expectTable = false;
    }
    return r;
}

void judge(const Reading& r, Scan& out) {
    if (r.tabletPasswords) {
        out.refusal = tabletPasswordsRefusedText();
        return;
    }
    if (r.usersSelects.isEmpty()) return;
    bool reads = r.clave || r.usersSelects.intersects(r.starSelects);
    for (const QString& q : r.qualifiedStars) reads = reads || r.usersNames.contains(q);
    if (reads) out.refusal = userPasswordsRefusedText();
}

// The body of a quoted text token with its doubled quotes (and, with
// `backslash`, its escapes) read; nothing when it is not closed.
std::optional<QString> textBody(QStringView s, const T& t, bool backslash) {
    const QChar q = s[t.begin];
    if (t.end - t.begin < 2 || s[t.end - 1] != q) return std::nullopt;
    const QStringView body = s.mid(t.begin + 1, t.end - t.begin - 2);
    QString out;
    for (qsizetype k = 0; k < body.size(); ++k) {
        const QChar c = body[k];
        if (backslash && c == u'\\' && k + 1 < body.size()) {
            out += body[++k];
        } else {
            out += c;
            if (c == q) ++k;  // doubled
        }
    }
    return out;
}

bool plainNumberPattern(const QString& p) {
    return !p.isEmpty() && std::all_of(p.begin(), p.end(), [](QChar c) {
        return c == u'0' || c == u'#' || c == u',' || c == u'.';
    });
}

}  // namespace

Scan scanMySql(QStringView sql, bool backslash) {
    Scan out;
    // Double quotes hold text, or a name under ANSI_QUOTES: both readings.
    for (bool ansi : {false, true}) {
        const std::vector<T> toks = lex(sql, backslash, ansi);
        Reading r = read(sql, toks);
        if (out.refusal.isEmpty()) judge(r, out);
        for (TableName& t : r.tables) out.tables.push_back(std::move(t));
    }
    return out;
}

QString secretResultColumn(QStringView orgTable, QStringView orgName) {
    if (orgTable.compare(QLatin1String(kTabletPasswords), Qt::CaseInsensitive) == 0)
        return tabletPasswordsRefusedText();
    for (const SecretColumn& c : kSecretColumns)
        if (orgTable.compare(QLatin1String(c.table), Qt::CaseInsensitive) == 0 &&
            orgName.compare(QLatin1String(c.column), Qt::CaseInsensitive) == 0)
            return userPasswordsRefusedText();
    return {};
}

std::optional<QString> untranslatedFormat(QStringView sql, bool backslash) {
    const std::vector<T> toks = lex(sql, backslash, false);
    const size_t n = toks.size();
    for (size_t i = 0; i + 1 < n; ++i) {
        if (!isKeyword(toks[i], {u"format"}) || !isPunct(sql, toks[i + 1], u'(')) continue;
        if (i > 0 && isPunct(sql, toks[i - 1], u'.')) continue;
        // The arguments at the call's own level.
        std::vector<std::pair<size_t, size_t>> args;
        size_t from = i + 2;
        int depth = 1;
        size_t k = i + 2;
        for (; k < n && depth > 0; ++k) {
            if (isPunct(sql, toks[k], u'(')) ++depth;
            else if (isPunct(sql, toks[k], u')') && --depth == 0) break;
            else if (depth == 1 && isPunct(sql, toks[k], u',')) {
                args.emplace_back(from, k);
                from = k + 1;
            }
        }
        args.emplace_back(from, k);
        if (args.size() != 2 || args[1].second != args[1].first + 1) continue;
        const T& pattern = toks[args[1].first];
        if (pattern.kind != K::Text) continue;
        const std::optional<QString> body = textBody(sql, pattern, backslash);
        if (!body) return sql.mid(pattern.begin, pattern.end - pattern.begin).toString();
        if (!plainNumberPattern(*body)) return *body;
    }
    return std::nullopt;
}

}  // namespace pellavo::db::reportsql
