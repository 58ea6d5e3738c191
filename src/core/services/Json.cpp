/*
 * Parses JSON text by recursive descent into immutable value trees, and cuts cloud replies into
 * records that are parsed one by one. Faults come in two grades: a structural error stops the
 * parse and each open container returns what it has read, while a bad escape or number is only
 * noted and reading goes on. Both grades add to one error text per thread, which the next
 * Json_Leer on that thread clears, so it must be read before parsing again. Lookups that find
 * nothing return shared empty objects, so calls can be chained without checks.
 */
#include "core/services/Json.h"

#include <QtCore/QLocale>
#include <QtCore/QSet>

#include <algorithm>
#include <charconv>

namespace pellavo {

// Defined here because a list of members needs the complete JsonValue. Values hold it through a
// shared pointer to const, so copying a JsonValue shares its children instead of duplicating the
// tree.
struct JsonValue::Children {
    QList<Member> members;
    QList<JsonValue> elements;
};

namespace {

// The accessors return references, so a missing member needs an object that outlives the call.
const JsonValue& emptyValue() {
    static const JsonValue empty;
    return empty;
}

const QList<JsonValue::Member>& noMembers() {
    static const QList<JsonValue::Member> none;
    return none;
}

const QList<JsonValue>& noElements() {
    static const QList<JsonValue> none;
    return none;
}

thread_local QString t_errors;

// Member names repeat from one record to the next: share their text.
QString internName(QString name) {
    // Strings are implicitly shared, so a reply with a thousand records keeps one copy of each
    // name's text.
    thread_local QSet<QString> names;
    if (const auto it = names.constFind(name); it != names.cend()) return *it;
    // Bounds the memory held by the set. Names already handed out keep their own reference to the
    // text and stay valid.
    if (names.size() >= 4096) names.clear();
    names.insert(name);
    return name;
}

// Limits the recursion between parseValue and the two container methods, and so the stack used.
// The outermost container is checked at depth 0, so 512 nested levels are read and the 513th is an
// error.
constexpr int kMaxDepth = 512;

class Parser {
public:
    explicit Parser(QStringView s) : m_s(s) {}

    JsonValue parseTop() {
        skip();
        // On any other first character the position stays on it, and that is what Json_Leer
        // reports as the end.
        if (m_i < m_s.size() && (m_s[m_i] == u'{' || m_s[m_i] == u'[')) return parseValue(0);
        error(QStringLiteral("Invalid JSON"));
        return {};
    }

    qsizetype position() const { return m_i; }

private:
    QStringView m_s;
    qsizetype m_i = 0;
    // Set by error() but not by note(). The containers test it after each child, so a failure deep
    // inside unwinds every level while the partial values are kept: {"a":[1,2 gives an object
    // whose member a is [1,2].
    bool m_failed = false;

    bool atEnd() const { return m_i >= m_s.size(); }
    // The null character returned at the end equals none of the expected signs, so running out of
    // text falls into the callers' error branches.
    QChar peek() const { return atEnd() ? QChar() : m_s[m_i]; }

    // Records the error; parsing then stops and returns what it has.
    void error(const QString& message) {
        m_failed = true;
        note(message);
    }
    // Positions in messages count from 1, at the start of the view given to Json_Leer.
    void errorAt(const QString& what) { error(what + QStringLiteral(" at position ") + QString::number(m_i + 1)); }
    // Records a fault that parsing can go on past.
    static void note(const QString& message) {
        if (!t_errors.isEmpty()) t_errors += u'\n';
        t_errors += message;
    }
    static void noteAt(const QString& what, qsizetype index) {
        note(what + QStringLiteral(" at position ") + QString::number(index + 1));
    }

    // Blanks, tabs, line ends, parentheses and comments.
    void skip() {
        while (!atEnd()) {
            const QChar c = m_s[m_i];
            if (c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == u'(' || c == u')') {
                ++m_i;
            } else if (c == u'/' && m_i + 1 < m_s.size() && m_s[m_i + 1] == u'/') {
                m_i += 2;
                while (!atEnd() && m_s[m_i] != u'\n' && m_s[m_i] != u'\r') ++m_i;
            } else if (c == u'/' && m_i + 1 < m_s.size() && m_s[m_i + 1] == u'*') {
                const qsizetype close = m_s.indexOf(u"*/", m_i + 2);
                // A block comment that is never closed swallows the rest of the text.
                m_i = close < 0 ? m_s.size() : close + 2;
            } else {
                break;
            }
        }
    }

    // Looks at the prefix only. In [truex] the value true is read, and the array then reports the
    // x where it expects a comma or bracket.
    bool startsWithWord(QStringView word) const { return m_s.mid(m_i).startsWith(word); }

    // Returns an Empty value only after recording an error, since a written null has its own kind.
    // The containers rely on this to tell "nothing read" from a value worth keeping.
    JsonValue parseValue(int depth) {
        skip();
        if (atEnd()) {
            errorAt(QStringLiteral("Expecting a value"));
            return {};
        }
        const QChar c = m_s[m_i];
        if (c == u'{' || c == u'[') {
            if (depth >= kMaxDepth) {
                errorAt(QStringLiteral("Nesting too deep"));
                return {};
            }
            return c == u'{' ? parseObject(depth + 1) : parseArray(depth + 1);
        }
        if (c == u'"') return JsonValue::text(parseString());
        if (c == u'-' || c == u'+' || c == u'.' || (c >= u'0' && c <= u'9')) return parseNumber();
        if (startsWithWord(u"true")) {
            m_i += 4;
            return JsonValue::boolean(true);
        }
        if (startsWithWord(u"false")) {
            m_i += 5;
            return JsonValue::boolean(false);
        }
        if (startsWithWord(u"null")) {
            m_i += 4;
            return JsonValue::null();
        }
        errorAt(QStringLiteral("Invalid value"));
        return {};
    }

    JsonValue parseObject(int depth) {
        ++m_i;  // {
        QList<JsonValue::Member> members;
        // Moves the list out, so it may run only once, as the last act of the method.
        auto finish = [&members] { return JsonValue::object(std::move(members)); };
        skip();
        if (peek() == u'}') {
            ++m_i;
            return finish();
        }
        for (;;) {
            skip();
            if (peek() != u'"') {
                errorAt(QStringLiteral("Expecting '\"'"));
                return finish();
            }
            QString name = internName(parseString());
            // A name cut short by the end of the text is dropped, as it has no value to go with
            // it.
            if (m_failed) return finish();
            skip();
            if (peek() != u':') {
                errorAt(QStringLiteral("Expecting ':'"));
                return finish();
            }
            ++m_i;
            JsonValue value = parseValue(depth);
            if (value.isEmpty()) return finish();
            // A repeated name keeps its first place but takes the last value: {"a":1,"b":2,"a":3}
            // gives a=3, b=2. Names therefore stay unique within an object, which lets item() stop
            // at its first match.
            auto same = std::find_if(members.begin(), members.end(),
                                     [&name](const JsonValue::Member& m) { return m.first == name; });
            if (same != members.end())
                same->second = std::move(value);
            else
                members.append({std::move(name), std::move(value)});
            // Tested after the value is stored, so that a partly read child is not lost.
            if (m_failed) return finish();
            skip();
            const QChar c = peek();
            if (c == u'}') {
                ++m_i;
                return finish();
            }
            if (c != u',') {
                errorAt(QStringLiteral("Expecting ',' or '}'"));
                return finish();
            }
            ++m_i;
            skip();
            if (peek() == u'}') {  // trailing comma
                ++m_i;
                return finish();
            }
        }
    }

    JsonValue parseArray(int depth) {
        ++m_i;  // [
        QList<JsonValue> elements;
        auto finish = [&elements] { return JsonValue::array(std::move(elements)); };
        skip();
        if (peek() == u']') {
            ++m_i;
            return finish();
        }
        for (;;) {
            JsonValue value = parseValue(depth);
            // Nothing was read, so nothing is appended: [1,,2] records an error at the second
            // comma and gives [1].
            if (value.isEmpty()) return finish();
            elements.append(std::move(value));
            if (m_failed) return finish();
            skip();
            const QChar c = peek();
            if (c == u']') {
                ++m_i;
                return finish();
            }
            if (c != u',') {
                errorAt(QStringLiteral("Expecting ',' or ']'"));
                return finish();
            }
            ++m_i;
            skip();
            if (peek() == u']') {  // trailing comma
                ++m_i;
                return finish();
            }
        }
    }

    static int hexDigit(QChar c) {
        const char16_t u = c.unicode();
        if (u >= u'0' && u <= u'9') return u - u'0';
        if (u >= u'a' && u <= u'f') return u - u'a' + 10;
        if (u >= u'A' && u <= u'F') return u - u'A' + 10;
        return -1;
    }

    // At the opening quote; leaves the position past the closing one.
    QString parseString() {
        ++m_i;
        QString out;
        for (;;) {
            // Copies plain text in whole runs up to the next quote or backslash. Raw line ends and
            // other control characters inside a string are accepted as they are.
            qsizetype run = m_i;
            while (run < m_s.size() && m_s[run] != u'"' && m_s[run] != u'\\') ++run;
            out.append(m_s.mid(m_i, run - m_i));
            m_i = run;
            if (atEnd()) {
                errorAt(QStringLiteral("Unterminated string"));
                return out;
            }
            if (m_s[m_i] == u'"') {
                ++m_i;
                return out;
            }
            // Backslash escape.
            ++m_i;
            if (atEnd()) {
                errorAt(QStringLiteral("Unterminated string"));
                return out;
            }
            const QChar e = m_s[m_i++];
            switch (e.unicode()) {
            case u'"': out += u'"'; break;
            case u'\\': out += u'\\'; break;
            case u'/': out += u'/'; break;
            case u'b': out += u'\b'; break;
            case u'f': out += u'\f'; break;
            case u'n': out += u'\n'; break;
            case u'r': out += u'\r'; break;
            case u't': out += u'\t'; break;
            case u'u': {
                int code = 0;
                int digits = 0;
                while (digits < 4 && m_i + digits < m_s.size()) {
                    const int d = hexDigit(m_s[m_i + digits]);
                    if (d < 0) break;
                    code = code * 16 + d;
                    ++digits;
                }
                if (digits < 4) {
                    noteAt(QStringLiteral("Invalid \\u escape"), m_i - 2);
                    out += e;
                } else {
                    out += QChar(char16_t(code));  // surrogate halves pair up by themselves
                    m_i += 4;
                }
                break;
            }
            default:
                noteAt(QStringLiteral("Invalid escape"), m_i - 2);
                out += e;
                break;
            }
        }
    }

    JsonValue parseNumber() {
        const qsizetype start = m_i;
        // Takes every character that can occur in a number, in any order, and leaves the check to
        // the conversion below. This way a malformed number is consumed whole and parsing can go
        // on after it.
        while (!atEnd()) {
            const char16_t c = m_s[m_i].unicode();
            if ((c >= u'0' && c <= u'9') || c == u'-' || c == u'+' || c == u'.' || c == u'e' || c == u'E')
                ++m_i;
            else
                break;
        }
        const QString lexical = m_s.mid(start, m_i - start).toString();
        QByteArray latin = lexical.toLatin1();
        const char* first = latin.constData();
        const char* last = first + latin.size();
        // std::from_chars accepts a leading minus but not a plus. It also ignores the C locale, so
        // the decimal sign is a point whatever the desktop uses.
        if (first != last && *first == '+') ++first;
        double value = 0;
        const auto [ptr, ec] = std::from_chars(first, last, value);
        // Trailing characters keep the part that was read: 1-2 is noted and gives 1. A number out
        // of range, such as 1e999, is noted and gives 0. In both cases the written text is still
        // stored.
        if (ec != std::errc() || ptr != last) {
            noteAt(QStringLiteral("Invalid number '") + lexical + u'\'', start);
            if (ec != std::errc()) value = 0;
        }
        return JsonValue::number(value, lexical);
    }
};

}  // namespace

JsonValue JsonValue::null() {
    JsonValue v;
    v.m_kind = Kind::Null;
    return v;
}

JsonValue JsonValue::boolean(bool value) {
    JsonValue v;
    v.m_kind = Kind::Bool;
    v.m_scalar = value;
    return v;
}

JsonValue JsonValue::number(double value, const QString& lexical) {
    JsonValue v;
    v.m_kind = Kind::Number;
    v.m_scalar = value;
    v.m_lexical = lexical;
    return v;
}

JsonValue JsonValue::text(const QString& value) {
    JsonValue v;
    v.m_kind = Kind::Text;
    v.m_scalar = value;
    return v;
}

JsonValue JsonValue::object(QList<Member> members) {
    JsonValue v;
    v.m_kind = Kind::Object;
    auto children = std::make_shared<Children>();
    children->members = std::move(members);
    v.m_children = std::move(children);
    return v;
}

JsonValue JsonValue::array(QList<JsonValue> elements) {
    JsonValue v;
    v.m_kind = Kind::Array;
    auto children = std::make_shared<Children>();
    children->elements = std::move(elements);
    v.m_children = std::move(children);
    return v;
}

const JsonValue& JsonValue::item(const QString& name) const {
    // A linear search through the members. The reference returned points into the shared children,
    // so it is valid only while some value sharing them lives; do not keep one taken from a
    // temporary.
    for (const Member& m : members())
        if (m.first == name) return m.second;
    return emptyValue();
}

bool JsonValue::exists(const QString& name) const {
    for (const Member& m : members())
        if (m.first == name) return true;
    return false;
}

const QList<JsonValue::Member>& JsonValue::members() const {
    // m_children is set only by object() and array(), so the kind must be tested before it is
    // followed.
    return m_kind == Kind::Object ? m_children->members : noMembers();
}

QStringList JsonValue::keys() const {
    QStringList names;
    for (const Member& m : members()) names.append(m.first);
    return names;
}

const JsonValue& JsonValue::at(qsizetype index) const {
    const QList<JsonValue>& list = elements();
    return index >= 0 && index < list.size() ? list.at(index) : emptyValue();
}

const QList<JsonValue>& JsonValue::elements() const {
    return m_kind == Kind::Array ? m_children->elements : noElements();
}

qsizetype JsonValue::count() const {
    if (m_kind == Kind::Object) return m_children->members.size();
    if (m_kind == Kind::Array) return m_children->elements.size();
    return 0;
}

QVariant JsonValue::toVariant() const {
    switch (m_kind) {
    case Kind::Empty: return QString();
    case Kind::Null: return {};
    case Kind::Bool:
    case Kind::Number:
    case Kind::Text: return m_scalar;
    case Kind::Object: {
        QVariantMap map;
        // QVariantMap sorts by key, so the written order of the members is lost here; use
        // members() where it matters.
        for (const Member& m : m_children->members) map.insert(m.first, m.second.toVariant());
        return map;
    }
    case Kind::Array: {
        QVariantList list;
        list.reserve(m_children->elements.size());
        for (const JsonValue& e : m_children->elements) list.append(e.toVariant());
        return list;
    }
    }
    return {};
}

QString JsonValue::toString() const {
    switch (m_kind) {
    case Kind::Text: return m_scalar.toString();
    // The written text rather than the double, so 12.50 keeps its final zero.
    case Kind::Number: return m_lexical;
    case Kind::Bool: return m_scalar.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    default: return {};
    }
}

double JsonValue::toDouble() const {
    if (m_kind == Kind::Number) return m_scalar.toDouble();
    // True counts as -1, its numeric value in Visual Basic, and not as 1.
    if (m_kind == Kind::Bool) return m_scalar.toBool() ? -1 : 0;
    // Text that is not a number gives 0, the same result as Null, Empty and the containers.
    if (m_kind == Kind::Text) return QLocale::c().toDouble(m_scalar.toString().trimmed());
    return 0;
}

bool JsonValue::toBool() const {
    if (m_kind == Kind::Bool) return m_scalar.toBool();
    if (m_kind == Kind::Number) return m_scalar.toDouble() != 0;
    // Text is never converted: the string "true" reads as false.
    return false;
}

JsonValue Json_Leer(QStringView text, qsizetype* end) {
    // Must come before the parser runs, as it only appends to the error text.
    t_errors.clear();
    Parser p(text);
    JsonValue v = p.parseTop();
    if (end) *end = p.position();
    return v;
}

JsonValue Json_Leer(const QString& text) { return Json_Leer(QStringView(text), nullptr); }

QString Json_Errores() { return t_errors; }

QString jsonRecordsText(const QString& reply) {
    const qsizetype first = reply.indexOf(u'{');
    if (first < 0) return {};
    // For [{"a":1}] the first brace is at 1 and the size is 9, so 7 characters are taken: {"a":1},
    // without the closing bracket.
    return reply.mid(first, reply.size() - first - 1);
}

bool nextJsonRecord(QString& text) {
    // Starts at 1 to pass over the current record's own brace. The search looks at characters and
    // not at structure, so a nested object is also stopped at, after the one that holds it.
    const qsizetype next = text.indexOf(u'{', 1);
    if (next < 0) {
        text.clear();
        return false;
    }
    text.remove(0, next);
    return true;
}

QList<JsonValue> jsonRecords(const QString& reply) {
    QList<JsonValue> records;
    qsizetype start = reply.indexOf(u'{');
    if (start < 0) return records;
    // A view, so no text is copied for each record; the parsed values hold their own strings and
    // can outlive the reply. A brace was found above, so the size is at least 1 and the length
    // cannot go negative.
    const QStringView work = QStringView(reply).left(reply.size() - 1);
    while (start < work.size()) {
        // Each call clears the error text, so after the loop Json_Errores() tells only of the last
        // record.
        records.append(Json_Leer(work.mid(start), nullptr));
        // Continues from the character after this record's opening brace, not from where the parse
        // ended, to match nextJsonRecord().
        start = work.indexOf(u'{', start + 1);
        if (start < 0) break;
    }
    return records;
}

}  // namespace pellavo
