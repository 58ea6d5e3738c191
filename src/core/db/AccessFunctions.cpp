#include "core/db/AccessFunctions.h"

#include <array>
#include <cmath>
#include <optional>
#include <utility>
#include <vector>

#include "core/db/ReadOnly.h"
#include "core/db/SqlText.h"
#include "core/db/TextBounds.h"
#include "core/vb/Format.h"
#include "core/vb/VbError.h"

namespace pellavo::db {

namespace {

using sqltext::is;
using sqltext::Tok;
using Token = sqltext::Span;

// Calls that write an argument more than once or in another place, nested
// in one another, at most.
constexpr int kMaxCopyingDepth = 64;
// Stand for a composed call's arguments in the words it writes around them
// (composed() is given these in place of its arguments).
constexpr char16_t kArgument = 0xFDE0;
constexpr int kMostArguments = 3;


enum class Fn : unsigned char {
    Plain,    // a bracket of its own, or a call written as it is
    Written,  // a call written from its prefix, closed with a text of its own
    IsNull,
    Round,
    Val,
    CDbl,
    CInt,
    CLng,
    CStr,
    CDate,
    DateAdd,
    DateDiff,
    DatePart,      // a part with a function of its own: YEAR(d)
    DatePartWeek,  // 'ww'
    DateSerial,
    InStr,
};

// What an interval of DateAdd, DateDiff and DatePart is to the server.
// DateDiff(i, d1, d2) counts the boundaries of i crossed from d1 to d2, as
// Access does: written as `diff`, d1 and then d2 between its three pieces.
struct Interval {
    const char16_t* access;
    const char16_t* unit;  // TIMESTAMPADD's
    const char16_t* diff[3];
    const char16_t* part;  // DatePart's function; none for 'ww'
};
#define PELLAVO_TRUNCATED(UNIT, START)                                                          \
    {u"TIMESTAMPDIFF(" UNIT ", DATE_FORMAT(", u", '" START "'), DATE_FORMAT(", u", '" START "'))"}
const Interval kIntervals[] = {
    {u"yyyy", u"YEAR", PELLAVO_TRUNCATED(u"YEAR", u"%Y-01-01"), u"YEAR"},
    // Quarters since 1900, each a whole number of months.
    {u"q",
     u"QUARTER",
     {u"(0 - (FLOOR(TIMESTAMPDIFF(MONTH, '1900-01-01', DATE_FORMAT(",
      u", '%Y-%m-01')) / 3) - FLOOR(TIMESTAMPDIFF(MONTH, '1900-01-01', DATE_FORMAT(", u", '%Y-%m-01')) / 3)))"},
     u"QUARTER"},
    {u"m", u"MONTH", PELLAVO_TRUNCATED(u"MONTH", u"%Y-%m-01"), u"MONTH"},
    {u"y", u"DAY", PELLAVO_TRUNCATED(u"DAY", u"%Y-%m-%d"), u"DAYOFYEAR"},
    {u"d", u"DAY", PELLAVO_TRUNCATED(u"DAY", u"%Y-%m-%d"), u"DAYOFMONTH"},
    {u"w",
     u"DAY",
     {u"(TIMESTAMPDIFF(DAY, DATE_FORMAT(", u", '%Y-%m-%d'), DATE_FORMAT(", u", '%Y-%m-%d')) DIV 7)"},
     u"DAYOFWEEK"},
    // The weeks' first days crossed: see weeksCrossed.
    {u"ww", u"WEEK", {u"", u"", u""}, nullptr},
    {u"h", u"HOUR", PELLAVO_TRUNCATED(u"HOUR", u"%Y-%m-%d %H:00:00"), u"HOUR"},
    {u"n", u"MINUTE", PELLAVO_TRUNCATED(u"MINUTE", u"%Y-%m-%d %H:%i:00"), u"MINUTE"},
    {u"s", u"SECOND", {u"TIMESTAMPDIFF(SECOND, ", u", ", u")"}, u"SECOND"},
};
#undef PELLAVO_TRUNCATED

// TO_DAYS is 1 on a Sunday: (TO_DAYS(d) - f) DIV 7 counts the weeks that
// begin on day f of the week (1 Sunday .. 7 Saturday), as DAYOFWEEK numbers
// the days.
int firstDayNumber(const VbWeeks& weeks) { return weeks.firstDay + 1; }

// DateDiff's 'ww' as pieces around its two dates: the weeks' first days
// after the first date up to the second.
std::array<QString, 3> weeksCrossed(const VbWeeks& weeks) {
    const int f = firstDayNumber(weeks);
    return {QStringLiteral("(0 - ((TO_DAYS("), QStringLiteral(") - %1) DIV 7 - (TO_DAYS(").arg(f),
            QStringLiteral(") - %1) DIV 7))").arg(f)};
}

// DatePart's 'ww' of `date` (written several times).
QString weekOfYear(const QString& date, const VbWeeks& weeks) {
    const int f = firstDayNumber(weeks);
    if (weeks.firstWeek == 1) {
        // Counted from the week of 1 January.
        return QStringLiteral("((TO_DAYS(%1) - %2) DIV 7 - (TO_DAYS(MAKEDATE(YEAR(%1), 1)) - %2) DIV 7 + 1)")
            .arg(date, QString::number(f));
    }
    // A week belongs to the year holding its fourth day (the first week with
    // four days) or its first day (the first whole week), and is counted from
    // that year's first.
    const QString owner = QStringLiteral("(TO_DAYS(%1) - (TO_DAYS(%1) - %2) MOD 7 + %3)")
                              .arg(date, QString::number(f), QString::number(weeks.firstWeek == 2 ? 3 : 0));
    return QStringLiteral("((%1 - TO_DAYS(MAKEDATE(YEAR(FROM_DAYS(%1)), 1))) DIV 7 + 1)").arg(owner);
}

const Interval* intervalOf(const QString& text) {
    const QString t = text.trimmed();
    for (const Interval& i : kIntervals)
        if (is(t, QStringView(i.access))) return &i;
    return nullptr;
}

// Access's functions in the server's words (and IsNull on the local file),
// over the statement's text as written (`s`, its tokens at `toks`): only a
// call as typed is read as Access's, never the program's words (a ROUND( the
// date rewrite wrote). What it writes is charged to the statement's pass as
// it is written; `written` says which characters of the text written are
// the program's, so the passes after it read them as such.
class Rewrite {
public:
    Rewrite(QStringView s, std::vector<Token> toks, bool mysql, TextPass& pass, bool backslash)
        : m_s(s), m_mysql(mysql), m_backslash(backslash), m_pass(pass), m_toks(std::move(toks)) {}

    // The text written, empty when it is the text read.
    QString render() {
        // Brackets left open: the engine says so of the text as written.
        m_brackets = sqltext::brackets(m_toks);
        if (!m_brackets.allClosed) return {};
        m_out.reserve(m_s.size() + 64);
        m_written.reserve(size_t(m_s.size() + 64));
        const qsizetype n = qsizetype(m_toks.size());
        qsizetype at = 0;  // text before `at` is written, or passed over
        for (qsizetype k = 0; k < n; ++k) {
            m_pass.step();
            const Token& t = m_toks[size_t(k)];
            if (m_skipUntil >= 0) {  // arguments left out, up to the call's bracket
                if (k < m_skipUntil) continue;
                m_skipUntil = -1;
                at = t.begin;
            }
            put(m_s.mid(at, t.begin - at), false);
            at = t.end;
            if (t.kind == Tok::Word && !t.written && k + 1 < n && m_toks[size_t(k + 1)].kind == Tok::Open &&
                !(k > 0 && text(k - 1) == u".")) {
                const qsizetype next = call(k);
                if (next >= 0) {
                    // Past an interval left out, its blanks too.
                    const bool leftOut = next > k + 1 && next + 1 < n;
                    k = next;
                    at = leftOut ? m_toks[size_t(k + 1)].begin : m_toks[size_t(k)].end;
                    continue;
                }
            }
            if (m_mysql && !m_backslash && t.kind == Tok::Text && k > 0 && likePattern(k)) {
                // The server's LIKE takes a backslash as its escape even when
                // its texts do not: doubled, it is the character, as in Access.
                const QString doubled = text(k).toString().replace(u'\\', QStringLiteral("\\\\"));
                m_pass.charge(doubled.size() - text(k).size());
                put(doubled, true);
                continue;
            }
            switch (t.kind) {
            case Tok::Open:
                begin(Fn::Plain, {});
                put(text(k), t.written);
                break;
            case Tok::Comma: comma(k); break;
            case Tok::Close: close(); break;
            default: put(text(k), t.written);
            }
        }
        if (m_skipUntil < 0) put(m_s.mid(at), false);
        return m_out;
    }

    // Per character of render()'s text, whether it is the program's.
    const std::vector<bool>& written() const { return m_written; }

private:
    struct Frame {
        Fn fn = Fn::Plain;
        qsizetype start = 0;  // where the call's text begins in the output
        // Copying calls: where each argument's text begins and ends.
        std::vector<qsizetype> argStart, argEnd;
        const Interval* interval = nullptr;
        qsizetype leaveOutFrom = -1;  // the comma from which the arguments are left out
        qsizetype close = -1;         // the call's closing bracket
        int commas = 0;
        // Written: its closing text; DateDiff: the texts between and after its dates.
        QString between, closing;
        VbWeeks weeks;  // DatePart's 'ww'
    };

    QStringView text(qsizetype k) const {
        const Token& t = m_toks[size_t(k)];
        return m_s.mid(t.begin, t.end - t.begin);
    }

    // Text read (`written`: the program's) or the program's words, which
    // are charged to the pass as they are written.
    void put(QStringView s, bool written) {
        m_out += s;
        m_written.insert(m_written.end(), size_t(s.size()), written);
    }
    void words(QStringView s) {
        m_pass.charge(s.size());
        put(s, true);
    }
    void truncate(qsizetype size) {
        m_out.truncate(size);
        m_written.resize(size_t(size));
    }

    // Whether text token k is the pattern of a LIKE without ESCAPE, and
    // holds a backslash.
    bool likePattern(qsizetype k) const {
        const auto isWord = [&](qsizetype i, QStringView w) {
            return i >= 0 && i < qsizetype(m_toks.size()) && m_toks[size_t(i)].kind == Tok::Word && is(text(i), w);
        };
        return isWord(k - 1, u"like") && !isWord(k + 1, u"escape") && text(k).contains(u'\\');
    }

    // A call's arguments: token ranges between its commas (none for "()").
    using Arguments = std::vector<std::pair<qsizetype, qsizetype>>;

    // Argument `i` when it is one quoted text.
    std::optional<QString> textArgument(const Arguments& args, qsizetype i) const {
        const auto [from, to] = args[size_t(i)];
        if (to != from + 1 || m_toks[size_t(from)].kind != Tok::Text) return std::nullopt;
        return sqltext::textLiteral(text(from), m_backslash);
    }

    [[noreturn]] void refuse(const QString& what) const {
        raise(err::ReadOnlyRefused, accessFunctionRefusedText(what));
    }
    [[noreturn]] static void tooDeep() { raise(err::ReadOnlyRefused, textTooDeepText()); }
    void arity(QStringView name, qsizetype args, std::initializer_list<qsizetype> allowed) const {
        for (qsizetype a : allowed)
            if (a == args) return;
        refuse(QStringLiteral("%1 con %2 argumento%3").arg(name).arg(args).arg(args == 1 ? "" : "s"));
    }

    // Access's first day of the week and first week of the year, arguments
    // `from` on, each written as a whole number: out of Access's range, its
    // error 5, as there.
    VbWeeks weeksArgument(QStringView name, const Arguments& args, qsizetype from) const {
        qint64 values[2] = {0, 0};
        for (qsizetype i = from; i < qsizetype(args.size()); ++i) {
            const auto [first, past] = args[size_t(i)];
            bool ok = past == first + 1 && m_toks[size_t(first)].kind == Tok::Number;
            const double v = ok ? text(first).toDouble(&ok) : 0;
            if (!ok || v != std::trunc(v) || std::abs(v) > 1e6)
                refuse(QStringLiteral("%1 con el primer día de la semana o la primera semana del año escritos de otro "
                                      "modo que como un número (1 a 7, 1 a 3)")
                           .arg(name));
            values[i - from] = qint64(v);
        }
        try {
            return vbWeeks(values[0], values[1]);
        } catch (const VbError& e) {
            raise(e.number(), vbErrorDescription(e.number()));
        }
    }

    // The call opened at `open` is written without its arguments from
    // argument `i` on (from the comma before it).
    void leaveOut(qsizetype open, const Arguments& args, qsizetype i) {
        m_frames.back().leaveOutFrom = args[size_t(i)].first - 1;
        m_frames.back().close = m_brackets.closing[size_t(open)];
    }

    // DAYOFWEEK of Access's Weekday, the week beginning on its first day.
    void weekday(const VbWeeks& weeks) {
        const int f = firstDayNumber(weeks);
        if (f == 1) {
            begin(Fn::Plain, QStringLiteral("DAYOFWEEK("));
            return;
        }
        begin(Fn::Written, QStringLiteral("((DAYOFWEEK("));
        m_frames.back().closing = QStringLiteral(") + %1) MOD 7 + 1)").arg(7 - f);
    }

    // How many times a call that writes its arguments elsewhere or more than
    // once (composed) writes the one it writes most; 0 for the others.
    static int copies(Fn fn) {
        switch (fn) {
        case Fn::CDate: return 5;  // mySqlDateOfDayNumber
        case Fn::DateSerial:       // the year
        case Fn::DatePartWeek: return 4;  // the date (weekOfYear)
        case Fn::InStr: return 1;
        default: return 0;
        }
    }
    static bool copying(Fn fn) { return copies(fn) > 0; }

    // A bracket opens: a call of `fn` written from `prefix` on (a copying
    // call is written when it closes).
    void begin(Fn fn, const QString& prefix, const Interval* interval = nullptr) {
        Frame& f = m_frames.emplace_back();
        f.fn = fn;
        f.start = m_out.size();
        f.interval = interval;
        if (copying(fn)) {
            if (++m_copyingDepth > kMaxCopyingDepth) tooDeep();
            m_frames.back().argStart.push_back(m_out.size());
        } else {
            words(prefix);
        }
    }

    // The call whose name is token k, when it is one of Access's functions
    // to write otherwise: begun in the server's words, and the token to go
    // on after (its bracket, or the comma after its interval); else -1.
    qsizetype call(qsizetype k) {
        const QStringView name = text(k);
        const qsizetype open = k + 1;
        const Arguments arguments = m_brackets.arguments(open);
        const qsizetype args = qsizetype(arguments.size());
        if (!m_mysql) {
            if (!is(name, u"isnull")) return -1;
            begin(Fn::Plain, QStringLiteral("vbisnull("));
            return open;
        }
        static const std::pair<const char16_t*, const char16_t*> kRenamed[] = {
            {u"len", u"CHAR_LENGTH("}, {u"ucase", u"UPPER("}, {u"lcase", u"LOWER("}, {u"datevalue", u"DATE("},
            {u"sgn", u"SIGN("},
        };
        for (const auto& [access, server] : kRenamed) {
            if (!is(name, QStringView(access))) continue;
            arity(name, args, {1});
            begin(Fn::Plain, QString::fromUtf16(server));
            return open;
        }
        static const struct {
            const char16_t* name;
            Fn fn;
            qsizetype args;
        } kCalls[] = {
            {u"isnull", Fn::IsNull, 1}, {u"val", Fn::Val, 1},     {u"cdbl", Fn::CDbl, 1},
            {u"cint", Fn::CInt, 1},     {u"clng", Fn::CLng, 1},   {u"cstr", Fn::CStr, 1},
            {u"cdate", Fn::CDate, 1},   {u"dateserial", Fn::DateSerial, 3},
        };
        for (const auto& c : kCalls) {
            if (!is(name, QStringView(c.name))) continue;
            arity(name, args, {c.args});
            begin(c.fn, prefix(c.fn));
            return open;
        }
        if (is(name, u"weekday")) {
            arity(name, args, {1, 2});
            weekday(weeksArgument(name, arguments, 1));
            if (args > 1) leaveOut(open, arguments, 1);
            return open;
        }
        if (is(name, u"time")) {
            if (args != 0) return -1;  // the server's TIME(x)
            begin(Fn::Plain, QStringLiteral("CURTIME("));
            return open;
        }
        if (is(name, u"round")) {
            arity(name, args, {1, 2});
            begin(Fn::Round, prefix(Fn::Round));
            return open;
        }
        if (is(name, u"instr")) {
            arity(name, args, {2, 3});
            if (args == 2) return -1;  // the server's INSTR(text, part)
            begin(Fn::InStr, {});
            return open;
        }
        const bool add = is(name, u"dateadd"), diff = is(name, u"datediff"), part = is(name, u"datepart");
        if (add || diff || part) {
            // The arguments before Access's optional weeks.
            const qsizetype fixed = part ? 2 : 3;
            if (add) arity(name, args, {3});
            else if (diff) arity(name, args, {3, 4, 5});
            else arity(name, args, {2, 3, 4});
            const std::optional<QString> written = textArgument(arguments, 0);
            if (!written)
                refuse(QStringLiteral("%1 con un intervalo que no está escrito entre comillas ('d', 'm', 'yyyy'…)")
                           .arg(name));
            const Interval* interval = intervalOf(*written);
            if (!interval) refuse(QStringLiteral("%1 con el intervalo '%2'").arg(name, *written));
            const VbWeeks weeks = weeksArgument(name, arguments, fixed);
            const bool byWeeks = QStringView(interval->access) == u"ww";
            if (add) {
                begin(Fn::DateAdd, QStringLiteral("TIMESTAMPADD(%1, TRUNCATE(").arg(QStringView(interval->unit)),
                      interval);
            } else if (diff) {
                const std::array<QString, 3> pieces =
                    byWeeks ? weeksCrossed(weeks)
                            : std::array<QString, 3>{QString::fromUtf16(interval->diff[0]),
                                                     QString::fromUtf16(interval->diff[1]),
                                                     QString::fromUtf16(interval->diff[2])};
                begin(Fn::DateDiff, pieces[0], interval);
                m_frames.back().between = pieces[1];
                m_frames.back().closing = pieces[2];
            } else if (QStringView(interval->access) == u"w") {
                weekday(weeks);
            } else if (interval->part) {
                begin(Fn::DatePart, QString::fromUtf16(interval->part) + u'(', interval);
            } else {
                begin(Fn::DatePartWeek, {}, interval);
                m_frames.back().weeks = weeks;
            }
            if (args > fixed) leaveOut(open, arguments, fixed);
            return open + 2;  // the interval and its comma are not written
        }
        if (is(name, u"format") && (args == 0 || args > 4)) arity(name, args, {1, 2, 3, 4});
        if (is(name, u"format") && (args == 3 || args == 4)) {
            const std::optional<QString> pattern = textArgument(arguments, 1);
            if (!pattern) return -1;  // the server's FORMAT(x, decimals, locale), or refused as it stands
            if (formatUsesWeeks(*pattern)) raise(err::ReadOnlyRefused, formatRefusedText(*pattern));
            // Only weeks read the last arguments: Format(x, pattern), as
            // typed, which MySQL's words for Format read (rewriteAccessSql).
            begin(Fn::Plain, {});
            put(name, false);
            put(text(open), false);
            leaveOut(open, arguments, 2);
            return open;
        }
        return -1;
    }

    static QString prefix(Fn fn) {
        switch (fn) {
        case Fn::IsNull: return QStringLiteral("(-ISNULL(");
        case Fn::Round: return QStringLiteral("ROUND((");
        case Fn::Val: return QStringLiteral("(0e0 + REPLACE(REPLACE(REGEXP_SUBSTR(REGEXP_REPLACE(");
        case Fn::CDbl: return decimalMark() == u',' ? QStringLiteral("(0e0 + REPLACE(") : QStringLiteral("(0e0 + (");
        case Fn::CInt:
        case Fn::CLng: return QStringLiteral("CAST((ROUND((");
        case Fn::CStr: return QStringLiteral("CAST(");
        default: return {};
        }
    }

    void comma(qsizetype k) {
        if (m_frames.empty()) {
            put(u",", false);
            return;
        }
        Frame& f = m_frames.back();
        if (f.leaveOutFrom == k) {
            m_skipUntil = f.close;
            return;
        }
        ++f.commas;
        if (copying(f.fn)) {
            f.argEnd.push_back(m_out.size());
            f.argStart.push_back(m_out.size());
            return;
        }
        switch (f.fn) {
        case Fn::Round: words(u") + 0e0,"); return;
        case Fn::DateAdd: words(u", 0), CAST("); return;  // a date, also from a text
        case Fn::DateDiff: words(f.between); return;
        default: put(u",", false);
        }
    }

    void close() {
        if (m_frames.empty()) {
            put(u")", false);
            return;
        }
        Frame f = std::move(m_frames.back());
        m_frames.pop_back();
        if (copying(f.fn)) {
            f.argEnd.push_back(m_out.size());
            --m_copyingDepth;
            compose(f);
            return;
        }
        switch (f.fn) {
        case Fn::IsNull: words(u"))"); return;
        case Fn::Round: words(f.commas == 0 ? QStringView(u") + 0e0)") : QStringView(u")")); return;
        case Fn::Val:
            // Blanks anywhere are left out; then the leading number, with
            // an exponent of E or D.
            words(u", '[ \\t\\n\\r]', ''), '^[-+]?([0-9]+[.]?[0-9]*|[.][0-9]+)([eEdD][-+]?[0-9]+)?'), "
                  u"'d', 'e'), 'D', 'e'))");
            return;
        case Fn::CDbl: words(decimalMark() == u',' ? QStringView(u", ',', '.'))") : QStringView(u"))")); return;
        // Halves to even (ROUND of a DOUBLE), then an error past the range:
        // x + 0.5 times 2^(1024 - 15) passes the largest DOUBLE exactly when
        // x is outside -32768 to 32767 (2^(1024 - 31): a Long's range). The
        // product and the quotient are exact.
        case Fn::CInt:
        case Fn::CLng: {
            const int power = f.fn == Fn::CInt ? 1009 : 993;
            words(QStringLiteral(") + 0e0) + 0.5) * POW(2, %1) / POW(2, %1) - 0.5 AS SIGNED)").arg(power));
            return;
        }
        case Fn::CStr: words(u" AS CHAR)"); return;
        case Fn::Written:
        case Fn::DateDiff: words(f.closing); return;
        case Fn::DateAdd: words(u" AS DATETIME))"); return;
        case Fn::Plain: put(u")", false); return;  // a bracket as typed, or a call's
        default: words(u")");  // Round(x, n), DatePart
        }
    }

    // A call that writes its arguments elsewhere or more than once (`f`,
    // its arguments written from f.start on) written anew: its words, and
    // its arguments where they go, each charged as it is written but for
    // the first copy of each, which was written already.
    void compose(const Frame& f) {
        QStringList marks;
        for (int i = 0; i < kMostArguments; ++i) marks << QString(QChar(char16_t(kArgument + i)));
        const QString pattern = composed(f, marks);
        struct Argument {
            QString text;
            std::vector<bool> written;
            bool put = false;
        };
        std::vector<Argument> args;
        for (size_t i = 0; i < f.argStart.size() && i < size_t(kMostArguments); ++i) {
            // Without the blanks around it.
            qsizetype from = f.argStart[i], to = f.argEnd[i];
            while (from < to && m_out[from].isSpace()) ++from;
            while (to > from && m_out[to - 1].isSpace()) --to;
            args.push_back({m_out.mid(from, to - from),
                            std::vector<bool>(m_written.begin() + from, m_written.begin() + to)});
        }
        truncate(f.start);
        qsizetype at = 0;
        for (qsizetype i = 0; i <= pattern.size(); ++i) {
            const int arg = i < pattern.size() ? pattern[i].unicode() - kArgument : -1;
            if (i < pattern.size() && (arg < 0 || arg >= kMostArguments)) continue;
            words(QStringView(pattern).mid(at, i - at));
            at = i + 1;
            if (i == pattern.size() || size_t(arg) >= args.size()) continue;
            Argument& a = args[size_t(arg)];
            if (a.put) m_pass.charge(a.text.size());
            a.put = true;
            m_out += a.text;
            m_written.insert(m_written.end(), a.written.begin(), a.written.end());
        }
    }

    // The words of a call that writes its arguments elsewhere or more than
    // once, around its arguments `a`.
    static QString composed(const Frame& f, const QStringList& a) {
        switch (f.fn) {
        case Fn::CDate: return mySqlDateOfDayNumber(a.value(0), true);
        case Fn::InStr: return QStringLiteral("LOCATE(%1, %2, %3)").arg(a.value(2), a.value(1), a.value(0));
        case Fn::DateSerial: {
            // Years 0 to 29 are 2000 to 2029, 30 to 99 are 1930 to 1999.
            const QString y = QStringLiteral("(%1)").arg(a.value(0));
            const QString year = QStringLiteral("IF(%1 BETWEEN 0 AND 99, %1 + IF(%1 < 30, 2000, 1900), %1)").arg(y);
            return QStringLiteral("(MAKEDATE(%1, 1) + INTERVAL TRUNCATE(%2, 0) - 1 MONTH + INTERVAL TRUNCATE(%3, 0) "
                                  "- 1 DAY)")
                .arg(year, a.value(1), a.value(2));
        }
        case Fn::DatePartWeek: return weekOfYear(QStringLiteral("(%1)").arg(a.value(0)), f.weeks);
        default: return {};
        }
    }

    QStringView m_s;
    bool m_mysql;
    bool m_backslash;
    TextPass& m_pass;
    std::vector<Token> m_toks;
    sqltext::Brackets m_brackets;
    std::vector<Frame> m_frames;
    int m_copyingDepth = 0;
    QString m_out;
    std::vector<bool> m_written;
    qsizetype m_skipUntil = -1;
};

// Access's functions, their counts of arguments, and which engine gives
// Access's value (see accessFunction).
const std::vector<AccessFunction> kAccessFunctions = {
    {u"Abs", 1, 1, true, true},        {u"Asc", 1, 1, true, false},        {u"Atn", 1, 1, false, false},
    {u"Avg", 1, 1, true, true},        {u"CBool", 1, 1, false, false},     {u"CByte", 1, 1, false, false},
    {u"CCur", 1, 1, true, false},      {u"CDate", 1, 1, true, true},       {u"CDbl", 1, 1, true, true},
    {u"Chr", 1, 1, true, false},       {u"CInt", 1, 1, true, true},        {u"CLng", 1, 1, true, true},
    {u"Count", 1, 1, true, true},      {u"CSng", 1, 1, false, false},      {u"CStr", 1, 1, true, true},
    {u"CVDate", 1, 1, false, false},   {u"DateAdd", 3, 3, true, true},     {u"DateDiff", 3, 5, true, true},
    {u"DatePart", 2, 4, true, true},   {u"DateSerial", 3, 3, true, true},  {u"DateValue", 1, 1, true, true},
    {u"Day", 1, 1, true, true},        {u"First", 1, 1, true, false},      {u"Fix", 1, 1, true, false},
    {u"Format", 1, 4, true, true},     {u"Hex", 1, 1, true, false},        {u"Hour", 1, 1, true, true},
    {u"IIf", 3, 3, true, true},        {u"InStr", 2, 4, true, true},       {u"Int", 1, 1, true, false},
    {u"IsNull", 1, 1, true, true},     {u"Last", 1, 1, true, false},       {u"LCase", 1, 1, true, true},
    {u"Left", 2, 2, true, true},       {u"Len", 1, 1, true, true},         {u"Log", 1, 2, true, true},
    {u"Mid", 2, 3, true, true},        {u"Minute", 1, 1, true, true},      {u"Month", 1, 1, true, true},
    {u"MonthName", 1, 2, true, false},  {u"Now", 0, 0, true, true},         {u"Nz", 1, 2, true, true},
    {u"Right", 2, 2, true, true},      {u"Rnd", 0, 1, true, false},         {u"Round", 1, 2, true, true},
    {u"Second", 1, 1, true, true},     {u"Sgn", 1, 1, true, true},         {u"Space", 1, 1, true, true},
    {u"Sqr", 1, 1, true, false},       {u"Str", 1, 1, true, false},        {u"Sum", 1, 1, true, true},
    {u"TimeSerial", 3, 3, true, false}, {u"TimeValue", 1, 1, true, false}, {u"UCase", 1, 1, true, true},
    {u"Val", 1, 1, true, true},        {u"Weekday", 1, 2, true, true},     {u"Year", 1, 1, true, true},
};

}  // namespace

const AccessFunction* accessFunction(QStringView name) {
    for (const AccessFunction& f : kAccessFunctions)
        if (is(name, QStringView(f.name))) return &f;
    return nullptr;
}

const std::vector<AccessFunction>& accessFunctions() { return kAccessFunctions; }

void checkAccessFunctionCalls(const sqltext::Statement& st, Engine engine) {
    const std::vector<sqltext::Token>& toks = st.tokens();
    TextPass& pass = st.pass();
    const auto call = [&](size_t k) {
        return toks[k].kind == Tok::Word && !toks[k].written && toks[k + 1].kind == Tok::Open;
    };
    size_t first = 0;
    while (first + 1 < toks.size() && !call(first)) ++first;
    if (first + 1 >= toks.size()) return;
    const bool mysql = engine == Engine::MySql;
    const sqltext::Brackets brackets = sqltext::brackets(toks);
    const auto text = [&](size_t k) { return toks[k].text(); };
    for (size_t k = first; k + 1 < toks.size(); ++k) {
        pass.step();
        if (!call(k)) continue;
        if (k > 0 && text(k - 1) == u".") continue;  // a function of a schema
        if (k > 0 && toks[k - 1].kind == Tok::Word && is(text(k - 1), u"call")) continue;  // a procedure's name
        const AccessFunction* f = accessFunction(text(k));
        if (!f) continue;
        if (brackets.closing[k + 1] < 0) continue;  // not closed: the engine says so
        const qsizetype args = qsizetype(brackets.arguments(qsizetype(k + 1)).size());
        const QString name = QString::fromUtf16(f->name);
        if (args < f->fewest || args > f->most) {
            if (!mysql) raise(err::InvalidProcedureCall, vbErrorDescription(err::InvalidProcedureCall));
            raise(err::ReadOnlyRefused,
                  accessFunctionRefusedText(QStringLiteral("%1 con %2 argumento%3").arg(name).arg(args).arg(args == 1 ? "" : "s")));
        }
        if (mysql && !f->server) {
            // Int and Fix keep their own refusal (a date for a date).
            if (is(text(k), u"int") || is(text(k), u"fix")) continue;
            raise(err::ReadOnlyRefused, accessFunctionRefusedText(name));
        }
        if (!mysql && !f->local) raise(err::ReadOnlyRefused, localFunctionRefusedText(name));
    }
}

void rewriteAccessFunctions(sqltext::Statement& st, Engine engine) {
    const bool mysql = engine == Engine::MySql;
    const std::vector<sqltext::Token>& toks = st.tokens();
    // Woken only by what it rewrites, as typed: a call of IsNull (the local
    // file has every other function under Access's name), a call of another
    // of Access's functions on the server, or there a text after LIKE that
    // holds a backslash (without backslash escapes).
    const auto wakes = [&](size_t k) {
        const sqltext::Token& t = toks[k];
        if (t.written) return false;
        if (t.kind == Tok::Word && k + 1 < toks.size() && toks[k + 1].kind == Tok::Open)
            return is(t.text(), u"isnull") || (mysql && (accessFunction(t.text()) || is(t.text(), u"time")));
        return mysql && !st.backslash() && t.kind == Tok::Text && k > 0 && toks[k - 1].isWord(u"like") &&
               t.text().contains(u'\\');
    };
    size_t k = 0;
    while (k < toks.size() && !wakes(k)) ++k;
    if (k == toks.size()) return;
    std::vector<Token> places;
    const QString text = st.text(places);
    Rewrite rewrite(text, std::move(places), mysql, st.pass(), st.backslash());
    const QString out = rewrite.render();
    if (!out.isNull() && out != text) st.readAgain(out, rewrite.written());
}

QString mySqlExactDouble(const QString& value) {
    return QStringLiteral("(%1) * POW(2, 971) / POW(2, 971)").arg(value);
}

QString mySqlDateOfDayNumber(const QString& value, bool cast) {
    const QString v = QStringLiteral("(%1)").arg(value);
    const QString text = QStringLiteral("CAST(%1 AS CHAR)").arg(v);
    const QString seconds = QStringLiteral("ROUND(%1 * 86400)").arg(text);
    // Days outside Access's dates: EXP(1000) passes the largest DOUBLE.
    const QString days =
        QStringLiteral("IF(%1 DIV 86400 BETWEEN -657434 AND 2958465, %1 DIV 86400, EXP(1000))").arg(seconds);
    return QStringLiteral("IF(%1 REGEXP '^[-+]?[0-9]*[.]?[0-9]+(e[-+]?[0-9]+)?$', CAST('1899-12-30' AS DATETIME) + "
                          "INTERVAL %2 DAY + INTERVAL ABS(%3 MOD 86400) SECOND, %4)")
        .arg(text, days, seconds, cast ? QStringLiteral("CAST(%1 AS DATETIME)").arg(v) : v);
}

}  // namespace pellavo::db
