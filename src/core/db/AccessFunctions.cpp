#include "core/db/AccessFunctions.h"

#include <QtCore/QDateTime>
#include <QtCore/QHash>
#include <QtCore/QRegularExpression>

#include <array>
#include <cmath>
#include <cstring>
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
using sqltext::Token;

// Calls that write an argument more than once or in another place, nested
// in one another, at most.
constexpr int kMaxCopyingDepth = 64;
// Stand for a composed call's arguments in the words it writes around them
// (composed() is given these in place of its arguments).
constexpr char16_t kArgument = 0xFDE0;
constexpr int kMostArguments = 3;


// The calls written anew whole, as a template of their arguments (composed).
enum class Fn : unsigned char {
    Plain,
    DateAdd,
    DatePartWeek,  // 'ww'
    DateSerial,
    InStr,
    Plus,  // vbplus(a, b): + beside a text (see rewriteAccessDates)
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

// ---------------------------------------------------------------------------
// Access's conversions of a value, in the server's words. Each is written as
// a template with kValue where the value goes: its words, charged as they
// are recorded, and the value written again there as often as the template
// holds it, each copy charged as it is written (Rewrite::valueInto).

// Stands for the value in a template; a second one for a second value.
constexpr QChar kValue(0xFDD1);
constexpr QChar kOther(0xFDD2);

// What a value is, as far as the text tells: a quoted text, a number, Null,
// a date (a function giving one, or a CAST to DATETIME, which the date
// rewrite writes around the dates it knows), or untold (a column, an
// expression), which the server tells apart as it reads the statement
// (COERCIBILITY is below 5 for a text and 5 for a number or a date, whose
// text begins with its year).
enum class Kind : unsigned char { Untold, Null, Number, Text, Date };

QString v() { return QStringLiteral("(%1)").arg(kValue); }

// Blanks as Access's conversions pass over them: a space, a tab, a
// no-break space.
const QString kBlank = QStringLiteral("[ \t\u00A0]");

QString typedError(int number, const char* castTo) { return mySqlAccessError(number, QString::fromLatin1(castTo)); }

// The server's functions that build a text of a length their arguments
// give: its name as written anew, or nothing.
std::optional<QStringView> builtText(QStringView name) {
    if (is(name, u"repeat")) return QStringView(u"REPEAT");
    if (is(name, u"lpad")) return QStringView(u"LPAD");
    if (is(name, u"rpad")) return QStringView(u"RPAD");
    return {};
}

// Whether the value (told only as the server reads it) is a date: a number
// or a date (COERCIBILITY 5) whose text begins with a year.
QString untoldIsDate() {
    return QStringLiteral("(COERCIBILITY(%1) = 5 AND CAST(%1 AS CHAR) REGEXP '^[0-9]{4}-[0-9]{2}-[0-9]{2}')").arg(v());
}

// A number the server read of a text, `number` (written twice): past the
// Double's range the server gives the largest Double, where CDbl and Val
// overflow (error 6). Null passes.
QString finiteNumber(const QString& number) {
    return QStringLiteral("IF(ABS(%1) >= 1.7976931348623157e308, %2, %1)")
        .arg(number, mySqlAccessError(err::Overflow));
}

// The forms of a text CDbl reads, as the server's regular expression.
QString numberForm() {
    const QChar dm = decimalMark(), gm = groupMark();
    const QString b = QStringLiteral("\\h*");
    const QString dollar = QStringLiteral("(\\$%1)?").arg(b);
    // (?1): a number and the blanks after it.
    const QString number = QStringLiteral("(?(DEFINE)(([0-9][0-9%1]*(%2[0-9]*)?|%2[0-9]+)([eE][-+]?[0-9]+)?%3))")
                               .arg(QStringLiteral("\\") + gm, QStringLiteral("\\") + dm, b);
    // One "$" at most, before or after anything; then without a sign or
    // brackets (a "-" may follow), with a sign, in brackets.
    return QStringLiteral("%1^(?!.*\\$.*\\$)%2%3([-+]%2%3(?1)|\\(%2%3(?1)\\)%2|(?1)(-%2)?)%3$")
        .arg(number, b, dollar);
}

// A text as CDbl reads it (parseLocaleNumber): blanks, a sign, a "$",
// brackets for a negative number, grouping marks in the whole part, the
// decimal mark, an exponent; anything else is error 13 ("&H…" and "&O…"
// too: the server's reading of them would write the value nine times more,
// at every term of a report's arithmetic). Null passes. The
// value is written three times (a report may read a text so at every term
// of its arithmetic): the number is one subpattern the forms call, a blank
// \h and a sign or a bracket one character each (written with the
// statement's backslashes, Rewrite::words). `bounded`: a number past the
// Double's range is error 6 (the value written once more).
QString textNumber(bool bounded = false) {
    const QChar dm = decimalMark(), gm = groupMark();
    const QString full = numberForm();
    // What is left of a valid text but its figures, its decimal mark and
    // its exponent: blanks, "$", brackets, signs but the exponent's, and
    // grouping marks.
    const QString strip = QStringLiteral("[\\h$()+\\%1]|(?<![eE])-").arg(gm);
    QString digits = QStringLiteral("REGEXP_REPLACE(%1, '%2', '')").arg(v(), strip);
    if (dm != u'.') digits = QStringLiteral("REPLACE(%1, '%2', '.')").arg(digits, QString(dm));
    if (bounded) digits = finiteNumber(digits);
    // Null is no text that fails the forms: it passes.
    return QStringLiteral("IF(%1 NOT REGEXP '%2', %4, IF(%1 REGEXP '(?<![eE])-|\\(', -1, 1) * %3)")
        .arg(v(), full, digits, typedError(err::TypeMismatch, ""));
}

// A date's seconds as Access counts them, plus the server's count at
// 30/12/1899 (TO_SECONDS's): Access keeps a date before that day as its
// days back with the time of the day counted back too (-1,25 is 29/12/1899
// 06:00), where the server counts the time forwards. Null passes.
QString accessSeconds() {
    // The time of a day before 30/12/1899 (LEAST gives that day's midnight,
    // of no seconds, for a later date) counted back instead of forwards.
    return QStringLiteral("(TO_SECONDS(%1) - 2 * TIME_TO_SEC(LEAST(%1, TIMESTAMP'1899-12-30 00:00:00')))").arg(v());
}

// The date at a count of whole seconds since 30/12/1899 as Access counts
// them (before that day, the time of the day counted back).
QString dateOfAccessSeconds() {
    return QStringLiteral("(TIMESTAMP'1899-12-30 00:00:00' + INTERVAL (%1 - 2 * LEAST(0, MOD(%1, 86400))) SECOND)")
        .arg(v());
}

// A date's day number, as Access's arithmetic reads it.
QString dayNumber() { return QStringLiteral("((%1 - 59958057600) / 86400e0)").arg(accessSeconds()); }

// A value as Access's arithmetic reads it: a text as CDbl reads it, a date
// as its day number; Null passes. `bounded`: see textNumber.
QString numberOf(Kind k, bool bounded = false) {
    switch (k) {
    case Kind::Number: return v();
    case Kind::Null: return QStringLiteral("NULL");
    case Kind::Text: return textNumber(bounded);
    case Kind::Date: return dayNumber();
    case Kind::Untold: break;
    }
    return QStringLiteral("IF(COERCIBILITY(%1) < 5, %2, IF(%3, %4, %1))")
        .arg(v(), textNumber(bounded), untoldIsDate(), dayNumber());
}

// The forms of a text CDate reads, as the server's regular expression.
QString dateForm() {
    const QString b = kBlank;
    const QString dd = QStringLiteral("[0-9]{1,2}"), year = QStringLiteral("([0-9]{1,2}|[0-9]{4})");
    QStringList days;
    for (const QString& sep : {QStringLiteral("/"), QStringLiteral("-"), QStringLiteral("[.]")}) {
        days << dd + sep + dd + sep + year;
        days << QStringLiteral("[0-9]{4}") + sep + dd + sep + dd;
    }
    const QString time = QStringLiteral("[0-9]{1,2}:[0-9]{1,2}(:[0-9]{1,2})?(%1*[AaPp][Mm])?").arg(b);
    return QStringLiteral("^%1*((%2)((T%1*|%1+)%3)?|%3)%1*$").arg(b, days.join(u'|'), time);
}

// The date of a text of one of those forms; Null for a day that is no date.
QString textDateValue() {
    const QString b = kBlank;
    const QString timeAlone = QStringLiteral("^%1*[0-9]{1,2}:").arg(b);
    // STR_TO_DATE reads the day as the pattern says, the year of two digits
    // as 2000 to 2069 and 1970 to 1999 (30 to 69 are a century back in
    // Access), and writes a day that is no date, which "+ INTERVAL 0 SECOND"
    // makes Null.
    const QString text = QStringLiteral("CONCAT(IF(%1 REGEXP '%2', '30/12/1899 ', ''), "
                                        "REPLACE(REPLACE(REPLACE(%1, '-', '/'), '.', '/'), 'T', ' '))")
                             .arg(v(), timeAlone);
    // Day first; a text that is no date so (its second number 13 or more,
    // where a month would be) month first, as VBA reads it.
    const QString pattern =
        QStringLiteral("CONCAT(IF(%1 REGEXP '^%2*[0-9]{4}', '%Y/%m/%d', IF(%1 REGEXP "
                       "'^%2*[0-9]{1,2}[-/.](1[3-9]|[2-9][0-9])[-/.]', '%m/%d/%Y', '%d/%m/%Y')), "
                       "IF(%1 REGEXP '[AaPp][Mm]%2*$', IF(%1 REGEXP ':[0-9]{1,2}:', ' %h:%i:%s %p', ' %h:%i %p'), "
                       "' %H:%i:%s'))")
            .arg(v(), b);
    const QString century =
        QStringLiteral("%1 REGEXP '^%2*[0-9]{1,2}[-/.][0-9]{1,2}[-/.][3-6][0-9]([^0-9]|$)'").arg(v(), b);
    return QStringLiteral("STR_TO_DATE(%1, %2) - INTERVAL 100 * (%3) YEAR + INTERVAL 0 SECOND")
        .arg(text, pattern, century);
}

// A text as CDate reads it (parseDateText): day/month/year (or
// year-month-day; "/", "-" or "." between, a year of one or two digits
// read as 2000 to 2029 and 1930 to 1999), with a time after it (a blank or
// a T between) or a time alone (on 30/12/1899), hours, minutes and seconds
// of one or two digits, with or without AM/PM; a text that is no date day
// first read month first; anything else, and a day that is not a date, is
// error 13. Null passes.
QString textDate() {
    const QString error = typedError(err::TypeMismatch, "DATETIME");
    return QStringLiteral("IF(%1 REGEXP '%2', COALESCE(%3, %4), IF(%1 IS NULL, NULL, %4))")
        .arg(v(), dateForm(), textDateValue(), error);
}

// A value as CDate reads it: a text as a date's text, a number as a day
// number; Null passes.
QString dateOf(Kind k) {
    switch (k) {
    case Kind::Date: return v();
    case Kind::Null: return QStringLiteral("NULL");
    case Kind::Text: return textDate();
    case Kind::Number: return mySqlDateOfDayNumber(v(), true);
    case Kind::Untold: break;
    }
    return QStringLiteral("IF(COERCIBILITY(%1) < 5, %2, IF(%3, CAST(%1 AS DATETIME), %4))")
        .arg(v(), textDate(), untoldIsDate(), mySqlDateOfDayNumber(v(), true));
}

// A date as CStr writes it: day/month/year, the time after it but at
// midnight, the time alone on 30/12/1899 (00:00:00 at its midnight).
QString dateText() {
    return QStringLiteral("TRIM(TRAILING ' 00:00:00' FROM TRIM(LEADING '30/12/1899 ' FROM DATE_FORMAT(%1, "
                          "'%d/%m/%Y %H:%i:%s')))")
        .arg(v());
}

// A value as CStr writes it (a number as the server writes it); Null passes.
QString textOf(Kind k) {
    switch (k) {
    case Kind::Text: return v();
    case Kind::Null: return QStringLiteral("NULL");
    case Kind::Number: return QStringLiteral("CAST(%1 AS CHAR)").arg(v());
    case Kind::Date: return dateText();
    case Kind::Untold: break;
    }
    return QStringLiteral("IF(%1, %2, CAST(%3 AS CHAR))").arg(untoldIsDate(), dateText(), v());
}

// A whole number as CLng (Integer: CInt) makes it of `number` (Null
// passing): halves to even (ROUND of a DOUBLE), then an error past the
// range: x + 0.5 times 2^(1024 - 15) passes the largest DOUBLE exactly when
// x is outside -32768 to 32767 (2^(1024 - 31): a Long's range). The product
// and the quotient are exact, and `number` is written once.
QString wholeOf(const QString& number, bool integer) {
    return QStringLiteral("CAST((ROUND(%1 + 0e0) + 0.5) * POW(2, %2) / POW(2, %2) - 0.5 AS SIGNED)")
        .arg(number, integer ? QStringLiteral("1009") : QStringLiteral("993"));
}

// An argument of Access's function `k` is, converted as the function
// declares it (ArgKind), in the server's words; empty when it is written as
// it is. A typed Double, Long or Integer is read as CDbl reads it, and
// Null is error 94 (COALESCE raises it only on a row whose value is Null,
// the value written once); a Long or Integer is rounded as CLng and CInt
// round it, past its range error 6. A Variant read as a number or a date
// is read so, Null passing. A String, and a Variant kept, as the engine
// reads it.
QString declaredArgument(ArgKind declared, Kind k) {
    const QString notNull =
        QStringLiteral("COALESCE(%1, %2)").arg(numberOf(k), typedError(err::InvalidUseOfNull, ""));
    switch (declared) {
    case ArgKind::Double: return QStringLiteral("(%1 + 0e0)").arg(notNull);
    case ArgKind::Long: return wholeOf(notNull, false);
    case ArgKind::Integer: return wholeOf(notNull, true);
    case ArgKind::Number: return k == Kind::Number ? QString() : numberOf(k);
    case ArgKind::Date: return k == Kind::Date ? QString() : dateOf(k);
    default: return {};
    }
}

// Val(x) in the server's words. A text "&H…" or "&O…" is a hexadecimal or
// octal number as VB reads those literals: up to &HFFFF an Integer (&HFFFF
// is -1), up to &HFFFFFFFF a Long, past that an overflow. Otherwise blanks
// anywhere are left out and the leading number read, with an exponent of E
// or D.
QString radixOf() {
    const QString lead = QStringLiteral("^[ \t\n\r]*&");
    const QString digits = QStringLiteral("REGEXP_REPLACE(REGEXP_SUBSTR(%1, '%2([Hh][0-9A-Fa-f]*|[Oo][0-7]*)'), '%2.', '')")
                               .arg(v(), lead);
    // Past &HFFFFFFFF: x times 2^992 passes the largest DOUBLE exactly from
    // 2^32 on (the product and the quotient are exact below it).
    const QString whole =
        QStringLiteral("(COALESCE(CONV(%1, IF(%2 REGEXP '%3[Hh]', 16, 8), 10), 0) * POW(2, 992) / POW(2, 992))")
            .arg(digits, v(), lead);
    return QStringLiteral("(%1 - 65536 * (%1 BETWEEN 32768 AND 65535) - 4294967296 * (%1 >= 2147483648))").arg(whole);
}

QString valOf() {
    const QString lead = QStringLiteral("^[ \t\n\r]*&");
    const QString radix = radixOf();
    const QString number = finiteNumber(
        QStringLiteral("(0e0 + REPLACE(REPLACE(REGEXP_SUBSTR(REGEXP_REPLACE(%1, '[ \\t\\n\\r]', ''), "
                       "'^[-+]?([0-9]+[.]?[0-9]*|[.][0-9]+)([eEdD][-+]?[0-9]+)?'), 'd', 'e'), 'D', 'e'))")
            .arg(v()));
    return QStringLiteral("IF(%1 REGEXP '%2[HhOo]', %3, %4)").arg(v(), lead, radix, number);
}

// a + b where one of them is a text: two texts are joined, a text beside a
// number is read as CDbl reads it (error 13 when it is no number), and
// Null beside either is Null (kValue is a, kOther b).
QString textPlus(Kind ka, Kind kb) {
    const QString a = QStringLiteral("(%1)").arg(kValue), b = QStringLiteral("(%1)").arg(kOther);
    QString numberB = numberOf(kb);
    numberB.replace(kValue, kOther);
    const QString sum =
        QStringLiteral("IF(%1 IS NULL OR %2 IS NULL, NULL, %3 + %4)").arg(a, b, numberOf(ka), numberB);
    if (ka == Kind::Text && kb == Kind::Text) return QStringLiteral("CONCAT(%1, %2)").arg(a, b);
    if ((ka != Kind::Text && ka != Kind::Untold) || (kb != Kind::Text && kb != Kind::Untold)) return sum;
    return QStringLiteral("IF(COERCIBILITY(%1) < 5 AND COERCIBILITY(%2) < 5, CONCAT(%1, %2), %3)").arg(a, b, sum);
}


// The calls the date rewrite writes on the server for this rewrite to put
// in the server's words (vbplus, vbnumber, vbtextnumber, vbseconds,
// vbdate): the only
// words of the program it reads.
bool writtenForFunctions(QStringView name) {
    return sqltext::oneOf(name, {u"vbplus", u"vbnumber", u"vbtextnumber", u"vbseconds", u"vbdate"});
}

// Access's functions in the server's words (and IsNull on the local file),
// as one rewrite of the statement's tokens: only a call as typed is read as
// Access's, never the program's words (a ROUND( the date rewrite wrote).
// Each call read records its edits (PlaceEdits): its words in place of its
// name, brackets and commas, or the whole call written as a template of its
// arguments, where each argument is a span of the statement written again
// (with the calls inside it written anew) wherever the template puts it.
// Written when the statement is read: each copy charged as it is written.
class Rewrite {
public:
    Rewrite(sqltext::Statement& st, bool mysql)
        : m_st(st), m_mysql(mysql), m_backslash(st.backslash()), m_pass(st.pass()), m_toks(st.tokens()),
          m_edits(st) {}

    void render() {
        // Brackets left open: the engine says so of the text as written.
        m_brackets = sqltext::brackets(m_toks);
        const qsizetype n = qsizetype(m_toks.size());
        m_pass.step(n);
        if (!m_brackets.allClosed) return;
        for (qsizetype k = 0; k < n; ++k) {
            m_pass.step();
            // Arguments left out, up to the call's bracket.
            if (const auto skip = m_skips.constFind(k); skip != m_skips.cend()) {
                k = skip.value() - 1;
                continue;
            }
            const Token& t = m_toks[size_t(k)];
            // A function of a schema, or a procedure CALL names, is no
            // function of Access's; the program's words are the engine's but
            // for the date rewrite's calls written for this rewrite.
            if (t.kind == Tok::Word && (!t.written || writtenForFunctions(text(k))) && k + 1 < n &&
                m_toks[size_t(k + 1)].kind == Tok::Open &&
                !(k > 0 && (text(k - 1) == u"." || is(text(k - 1), u"call")))) {
                const qsizetype next = call(k);
                if (next >= 0) {
                    k = next;
                    continue;
                }
            }
            if (m_mysql && !m_backslash && t.kind == Tok::Text && k > 0 && likePattern(k)) {
                // The server's LIKE takes a backslash as its escape even when
                // its texts do not: doubled, it is the character, as in Access.
                m_edits.edit(beforeToken(k), beforeGap(k + 1)).words(text(k), u'\\');
            }
        }
        if (m_edits.empty()) return;
        sqltext::TokenWriter out(m_st);
        sqltext::writeEdited(out, m_edits);
        out.finish();
    }

private:
    static constexpr qsizetype beforeGap(qsizetype k) { return sqltext::beforeGap(k); }
    static constexpr qsizetype beforeToken(qsizetype k) { return sqltext::beforeToken(k); }

    // A call being read: what it is, and the template each of its
    // arguments is written into (empty: as it is).
    struct Call {
        Fn fn = Fn::Plain;
        qsizetype name = 0, open = 0, close = 0;
        const Interval* interval = nullptr;
        VbWeeks weeks;            // DatePart's 'ww'
        std::array<Kind, 3> kinds{};  // vbplus: what its arguments are
        std::array<QString, 3> into;
        qsizetype first = 0;      // the first argument written (1 past an interval)
        qsizetype leftOut = -1;   // the arguments from this one on are left out
    };

    QStringView text(qsizetype k) const { return m_toks[size_t(k)].text(); }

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
    // Calls of Access's functions with a count they do not take were
    // refused before (checkAccessFunctionCalls); a text rewritten without
    // that check is refused here alike.
    static void arity(QStringView name, qsizetype args, std::initializer_list<qsizetype> allowed) {
        for (qsizetype a : allowed)
            if (a == args) return;
        const AccessFunction* f = accessFunction(name);
        const int fewest = f ? f->fewest : int(*allowed.begin()), most = f ? f->most : int(*std::prev(allowed.end()));
        raise(err::ReadOnlyRefused,
              argumentCountRefusedText(f ? QString::fromUtf16(f->name) : name.toString(), args, fewest, most));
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

    // Argument `i` of the call is written into the template of its date
    // (see dateOf), unless it is a date already.
    void intoDate(Call& c, const Arguments& arguments, size_t i) const {
        const Kind k = dateKindOf(arguments[i]);
        if (k != Kind::Date) c.into[i] = dateOf(k);
    }

    // Each argument of the call of Access's function `name` written into
    // the template of its declaration (declaredArgument).
    void declared(Call& c, const Arguments& arguments, QStringView name) const {
        const AccessFunction* f = accessFunction(name);
        const qsizetype count = qsizetype(arguments.size());
        for (qsizetype i = 0; f && i < count && i < qsizetype(c.into.size()); ++i) {
            const ArgKind kind = argumentKind(*f, i, count);
            if (!takenAsWritten(arguments[size_t(i)], kind))
                c.into[size_t(i)] = declaredArgument(kind, kindOf(arguments[size_t(i)]));
        }
    }
    // Argument i, a whole number as its declaration reads it, is error 5
    // below `least` (a number written as one is checked here).
    void atLeast(Call& c, const Arguments& args, size_t i, int least) const {
        if (i >= c.into.size() || i >= args.size()) return;
        if (c.into[i].isEmpty() && args[i].second == args[i].first + 1 &&
            m_toks[size_t(args[i].first)].kind == Tok::Number) {
            bool ok = false;
            const double written = text(args[i].first).toDouble(&ok);
            if (ok && written >= least) return;
        }
        const QString x = c.into[i].isEmpty() ? v() : QStringLiteral("(%1)").arg(c.into[i]);
        c.into[i] = QStringLiteral("IF(%1 < %2, %3, %1)").arg(x, QString::number(least),
                                                               mySqlAccessError(err::InvalidProcedureCall));
    }
    // Whether the argument is a number written as one (with a sign or
    // none) that its declaration takes as it is: any, for a Double or a
    // Variant read as a number; a whole one in range, for a Long or an
    // Integer.
    bool takenAsWritten(const std::pair<qsizetype, qsizetype>& arg, ArgKind declared) const {
        auto [from, to] = arg;
        bool negative = false;
        if (to == from + 2 && m_toks[size_t(from)].kind == Tok::Other && (text(from) == u"-" || text(from) == u"+")) {
            negative = text(from) == u"-";
            ++from;
        }
        if (to != from + 1 || m_toks[size_t(from)].kind != Tok::Number) return false;
        if (declared == ArgKind::Double || declared == ArgKind::Number) return true;
        if (declared != ArgKind::Long && declared != ArgKind::Integer) return false;
        bool ok = false;
        const double x = text(from).toDouble(&ok);
        const double most = declared == ArgKind::Integer ? 32767 : 2147483647;
        return ok && x == std::trunc(x) && x <= most + (negative ? 1 : 0);
    }

    // What argument `arg` of a call is, as far as its tokens tell.
    Kind kindOf(const std::pair<qsizetype, qsizetype>& arg) const {
        const auto [from, to] = arg;
        const auto kindAt = [&](qsizetype k) { return m_toks[size_t(k)].kind; };
        if (to == from + 1) {
            if (kindAt(from) == Tok::Text) return Kind::Text;
            if (kindAt(from) == Tok::Number) return Kind::Number;
            if (kindAt(from) == Tok::Word && is(text(from), u"null")) return Kind::Null;
            return Kind::Untold;
        }
        if (to == from + 2 && kindAt(from) == Tok::Other && (text(from) == u"-" || text(from) == u"+") &&
            kindAt(from + 1) == Tok::Number)
            return Kind::Number;
        // (0e0 + x): a number, as the date rewrite writes the numbers it
        // knows where a function reads what its argument is.
        if (kindAt(from) == Tok::Open && m_brackets.closing[size_t(from)] == to - 1 && to > from + 3 &&
            text(from + 1) == u"0e0" && text(from + 2) == u"+")
            return Kind::Number;
        // Access's & at its level gives a text, the engine's arithmetic a
        // number (the rewrite before this one wrote + of texts otherwise).
        bool arithmetic = false;
        for (qsizetype k = from; k < to; ++k) {
            if (kindAt(k) == Tok::Amp) return Kind::Text;
            if (kindAt(k) == Tok::Open && m_brackets.closing[size_t(k)] > k) {
                k = m_brackets.closing[size_t(k)];
                continue;
            }
            arithmetic = arithmetic || (k > from && ((kindAt(k) == Tok::Other && sqltext::arithOp(text(k)) != sqltext::ArithOp::None) ||
                                                     (kindAt(k) == Tok::Word && sqltext::oneOf(text(k), {u"div", u"mod"}))));
        }
        if (arithmetic) return Kind::Number;
        if (kindAt(from) != Tok::Word || to < from + 3 || kindAt(from + 1) != Tok::Open ||
            m_brackets.closing[size_t(from + 1)] != to - 1)
            return Kind::Untold;
        // A call spanning the argument.
        const QStringView name = text(from);
        if (is(name, u"cast"))
            return to >= from + 6 && is(text(to - 2), u"datetime") && is(text(to - 3), u"as") ? Kind::Date
                                                                                              : Kind::Untold;
        if (sqltext::oneOf(name, {u"cdate", u"datevalue", u"dateadd", u"dateserial", u"now", u"curdate", u"vbdate"}))
            return Kind::Date;
        if (sqltext::oneOf(name, {u"cstr", u"left", u"right", u"mid", u"ucase", u"lcase", u"trim", u"ltrim", u"rtrim",
                                  u"format", u"concat", u"upper", u"lower", u"replace", u"substring", u"date_format",
                                  u"space", u"oct", u"string", u"strconv", u"repeat", u"lpad", u"rpad"}))
            return Kind::Text;
        if (sqltext::oneOf(name, {u"cdbl", u"cint", u"clng", u"val", u"len", u"year", u"month", u"day", u"hour",
                                  u"minute", u"second", u"weekday", u"datepart", u"datediff", u"instr", u"round",
                                  u"abs", u"sgn", u"log", u"count", u"char_length", u"length", u"locate",
                                  u"isnumeric", u"isdate", u"isempty", u"strcomp", u"timer",
                                  u"vbnumber", u"vbtextnumber", u"vbseconds"}))
            return Kind::Number;
        return Kind::Untold;
    }

    // What an argument is when a function reads a date of it: a text
    // written as the program writes Access's #…# literals (year-month-day,
    // and a time) is read by the server as the date it is.
    Kind dateKindOf(const std::pair<qsizetype, qsizetype>& arg) const {
        const Kind k = kindOf(arg);
        if (k != Kind::Text || arg.second != arg.first + 1) return k;
        static const QRegularExpression kIso(QStringLiteral("^'[0-9]{4}-[0-9]{2}-[0-9]{2}( [0-9]{2}:[0-9]{2}:[0-9]{2})?'$"));
        const QStringView written = text(arg.first);
        if (!kIso.match(written).hasMatch()) return k;
        // Only a day and a time that are one: '2024-02-30' is a text CDate
        // does not read.
        const QDate day = QDate::fromString(written.mid(1, 10).toString(), QStringLiteral("yyyy-MM-dd"));
        const QTime time = written.size() > 12 ? QTime::fromString(written.mid(12, 8).toString(), QStringLiteral("HH:mm:ss"))
                                               : QTime(0, 0);
        return day.isValid() && day.year() >= 100 && time.isValid() ? Kind::Date : k;
    }

    // ------------------------------------------------------------ edits

    // The call's name and bracket written as `words`; through `to` (the
    // place its first argument written begins) when an interval goes too.
    void opening(const Call& c, QStringView words, qsizetype to = -1) {
        m_edits.edit(beforeToken(c.name), to >= 0 ? to : beforeGap(c.open + 1)).words(words);
    }
    // Token k (a comma or the closing bracket) written as `words`.
    void instead(qsizetype k, QStringView words) { m_edits.edit(beforeToken(k), beforeGap(k + 1)).words(words); }

    // A template's backslashes (its patterns' \h, \$…) doubled where the
    // session reads a backslash in a text as an escape.
    QChar templateBackslash() const { return m_backslash ? QChar(u'\\') : QChar(); }

    // Writes `pattern`: its words, and in place of kValue (the value) the
    // argument's span, written again at each.
    void valueInto(QStringView pattern, qsizetype from, qsizetype to) {
        qsizetype at = 0;
        for (qsizetype i = 0; i <= pattern.size(); ++i) {
            if (i < pattern.size() && pattern[i] != kValue) continue;
            m_edits.words(pattern.mid(at, i - at), templateBackslash());
            at = i + 1;
            if (i < pattern.size()) m_edits.span(from, to);
        }
    }
    // Argument i (its place in the call) as written: into its template, if
    // it has one.
    void argument(const Call& c, const Arguments& args, size_t i) {
        const auto [first, past] = args[i];
        const qsizetype from = beforeToken(first), to = beforeGap(past);
        if (i < c.into.size() && !c.into[i].isEmpty()) valueInto(c.into[i], from, to);
        else m_edits.span(from, to);
    }
    // The arguments that have templates, each written so in its place.
    void templates(const Call& c, const Arguments& args) {
        const size_t end = c.leftOut >= 0 ? size_t(c.leftOut) : args.size();
        for (size_t i = size_t(c.first); i < end && i < c.into.size(); ++i) {
            if (c.into[i].isEmpty()) continue;
            const auto [first, past] = args[i];
            m_edits.edit(beforeToken(first), beforeGap(past));
            argument(c, args, i);
        }
    }
    // The arguments from `i` on are left out, the comma before them and the
    // blanks before the call's bracket too, and not read.
    void leaveOut(Call& c, const Arguments& args, size_t i) {
        c.leftOut = qsizetype(i);
        const qsizetype comma = args[i].first - 1;
        m_edits.edit(beforeToken(comma), beforeToken(c.close));
        m_skips.insert(comma, c.close);
    }

    // A call that writes its arguments elsewhere or more than once, written
    // anew whole: its words, and its arguments where they go (marks
    // kArgument + i, or kValue and kOther for its first and second).
    void compose(const Call& c, const Arguments& args) {
        QStringList marks;
        for (int i = 0; i < kMostArguments; ++i) marks << QString(QChar(char16_t(kArgument + i)));
        const QString pattern = composed(c, marks);
        const size_t end = c.leftOut >= 0 ? size_t(c.leftOut) : args.size();
        const auto which = [](QChar ch) {
            if (ch == kValue) return 0;
            if (ch == kOther) return 1;
            const int i = ch.unicode() - kArgument;
            return i >= 0 && i < kMostArguments ? i : -1;
        };
        m_edits.edit(beforeToken(c.name), beforeGap(c.close + 1));
        qsizetype at = 0;
        for (qsizetype i = 0; i <= pattern.size(); ++i) {
            const int arg = i < pattern.size() ? which(pattern[i]) : -1;
            if (i < pattern.size() && arg < 0) continue;
            m_edits.words(QStringView(pattern).mid(at, i - at), templateBackslash());
            at = i + 1;
            const size_t place = size_t(c.first) + size_t(std::max(arg, 0));
            if (arg >= 0 && place < end) argument(c, args, place);
        }
    }

    // Calls that write their arguments more than once or elsewhere, nested
    // in one another: the closing brackets of those around token k.
    void copyingCall(qsizetype k, qsizetype close) {
        while (!m_copying.empty() && m_copying.back() < k) m_copying.pop_back();
        m_copying.push_back(close);
        if (qsizetype(m_copying.size()) > kMaxCopyingDepth) tooDeep();
    }

    // The call whose name is token k, when it is one of Access's functions
    // to write otherwise: its edits recorded, and the token to go on after
    // (its bracket, or the comma after its interval); else -1.
    qsizetype call(qsizetype k) {
        const QStringView name = text(k);
        const qsizetype open = k + 1;
        const Arguments arguments = m_brackets.arguments(open);
        const qsizetype args = qsizetype(arguments.size());
        Call c;
        c.name = k;
        c.open = open;
        c.close = m_brackets.closing[size_t(open)];
        if (!m_mysql) {
            if (!is(name, u"isnull")) return -1;
            opening(c, u"vbisnull(");
            return open;
        }
        static const std::pair<const char16_t*, const char16_t*> kRenamed[] = {
            {u"ucase", u"UPPER("}, {u"lcase", u"LOWER("},
        };
        for (const auto& [access, server] : kRenamed) {
            if (!is(name, QStringView(access))) continue;
            arity(name, args, {1});
            opening(c, QStringView(server));
            return open;
        }
        // Jet's spreads, a Double: of a sample (Null below two values) or
        // of the whole (Null with none), of the values that are not Null.
        static const std::pair<const char16_t*, const char16_t*> kSpreads[] = {
            {u"stdev", u"(STDDEV_SAMP("}, {u"stdevp", u"(STDDEV_POP("}, {u"var", u"(VAR_SAMP("}, {u"varp", u"(VAR_POP("},
        };
        for (const auto& [access, server] : kSpreads) {
            if (!is(name, QStringView(access))) continue;
            arity(name, args, {1});
            opening(c, QStringView(server));
            instead(c.close, u") + 0e0)");
            return open;
        }
        if (const std::optional<QStringView> built = builtText(name); built && args >= 2) {
            textBuilt(c, arguments, *built);
            return open;
        }
        if (is(name, u"isnull")) {
            arity(name, args, {1});
            opening(c, u"(-ISNULL(");
            instead(c.close, u"))");
            return open;
        }
        // Calls written as a template of their one argument: Access's
        // conversions, and the parts of a date, whose argument the server
        // reads as Access does (a text as a date's text, a number as a day
        // number) unless it is a date already.
        const auto converted = [&](const QString& pattern) {
            m_edits.edit(beforeToken(k), beforeGap(c.close + 1));
            const auto [first, past] = arguments[0];
            valueInto(pattern, beforeToken(first), beforeGap(past));
            return open;
        };
        if (const std::optional<QString> number = numeric(name, arguments)) return converted(*number);
        static const std::pair<const char16_t*, const char16_t*> kParts[] = {
            {u"year", u"YEAR"},   {u"month", u"MONTH"},   {u"day", u"DAYOFMONTH"},
            {u"hour", u"HOUR"},   {u"minute", u"MINUTE"}, {u"second", u"SECOND"},
        };
        for (const auto& [access, server] : kParts) {
            if (!is(name, QStringView(access))) continue;
            arity(name, args, {1});
            const Kind kind = dateKindOf(arguments[0]);
            if (kind == Kind::Date) return -1;
            return converted(QStringLiteral("%1(%2)").arg(QStringView(server), dateOf(kind)));
        }
        if (const std::optional<QString> pattern = conversion(name, arguments)) {
            arity(name, args, {1});
            return converted(*pattern);
        }
        if (is(name, u"dateserial")) {
            arity(name, args, {3});
            declared(c, arguments, name);
            c.fn = Fn::DateSerial;
            copyingCall(k, c.close);
            compose(c, arguments);
            return open;
        }
        if (is(name, u"vbplus") && args == 2) {
            c.fn = Fn::Plus;
            copyingCall(k, c.close);
            c.kinds = {kindOf(arguments[0]), kindOf(arguments[1]), Kind::Untold};
            compose(c, arguments);
            return open;
        }
        if (is(name, u"weekday")) {
            arity(name, args, {1, 2});
            const VbWeeks weeks = weeksArgument(name, arguments, 1);
            intoDate(c, arguments, 0);
            if (args > 1) leaveOut(c, arguments, 1);
            weekday(c, weeks, beforeGap(open + 1));
            templates(c, arguments);
            return open;
        }
        if (is(name, u"time")) {
            if (args != 0) return -1;  // the server's TIME(x)
            // Access's time is a date: that time on 30/12/1899.
            opening(c, u"TIMESTAMP('1899-12-30', CURTIME(");
            instead(c.close, u"))");
            return open;
        }
        if (is(name, u"switch") || is(name, u"choose")) {
            switchOrChoose(c, arguments, is(name, u"choose"));
            return open;
        }
        if (const std::optional<QString> pattern = inquiry(name, arguments)) return converted(*pattern);
        if (is(name, u"cvar")) {
            arity(name, args, {1});
            opening(c, u"(");
            return open;
        }
        if (is(name, u"timer")) {
            arity(name, args, {0});
            // The server's time, to the hundredth of a second.
            opening(c, u"(TIME_TO_SEC(CURTIME(2)) + 0e0");
            return open;
        }
        if (is(name, u"strcomp")) {
            arity(name, args, {2, 3});
            strComp(c, arguments);
            return open;
        }
        if (is(name, u"strconv")) {
            arity(name, args, {2, 3});
            strConv(c, arguments);
            return open;
        }
        if (is(name, u"string")) {
            arity(name, args, {2});
            string(c, arguments);
            return open;
        }
        if (is(name, u"round")) {
            arity(name, args, {1, 2});
            opening(c, u"ROUND((");
            if (const Kind kind = kindOf(arguments[0]); kind != Kind::Number) c.into[0] = numberOf(kind);
            // Decimals a Long; below 0, error 5, as in Access.
            if (args == 2)
                c.into[1] = QStringLiteral("IF(%1 < 0, %2, %1)")
                                .arg(declaredArgument(ArgKind::Long, kindOf(arguments[1])),
                                     mySqlAccessError(err::InvalidProcedureCall));
            templates(c, arguments);
            if (args == 2) instead(arguments[1].first - 1, u") + 0e0,");
            instead(c.close, args == 2 ? QStringView(u")") : QStringView(u") + 0e0)"));
            return open;
        }
        if (is(name, u"instr")) {
            // A fourth argument compares as the server's collation does not.
            if (args == 4) refuse(QStringLiteral("InStr con 4 argumentos"));
            arity(name, args, {2, 3});
            if (args == 2) return -1;  // the server's INSTR(text, part)
            declared(c, arguments, name);
            atLeast(c, arguments, 0, 1);
            c.fn = Fn::InStr;
            copyingCall(k, c.close);
            compose(c, arguments);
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
            // The interval and its comma are not written.
            c.interval = interval;
            c.first = 1;
            if (add) {
                c.into[1] = declaredArgument(ArgKind::Double, kindOf(arguments[1]));
            } else if (diff) {
                intoDate(c, arguments, 2);
            }
            intoDate(c, arguments, add ? 2 : 1);
            if (args > fixed) leaveOut(c, arguments, size_t(fixed));
            // Where the arguments written begin: past the interval, its comma
            // and the blanks after it.
            const qsizetype after = beforeToken(arguments[1].first);
            if (add) {
                c.fn = Fn::DateAdd;
                copyingCall(k, c.close);
                compose(c, arguments);
            } else if (diff) {
                const std::array<QString, 3> pieces =
                    byWeeks ? weeksCrossed(weeks)
                            : std::array<QString, 3>{QString::fromUtf16(interval->diff[0]),
                                                     QString::fromUtf16(interval->diff[1]),
                                                     QString::fromUtf16(interval->diff[2])};
                opening(c, pieces[0], after);
                templates(c, arguments);
                instead(arguments[2].first - 1, pieces[1]);
                instead(c.close, pieces[2]);
            } else if (QStringView(interval->access) == u"w") {
                weekday(c, weeks, after);
                templates(c, arguments);
            } else if (interval->part) {
                opening(c, QString(QString::fromUtf16(interval->part) + u'('), after);
                templates(c, arguments);
                instead(c.close, u")");
            } else {
                c.fn = Fn::DatePartWeek;
                c.weeks = weeks;
                copyingCall(k, c.close);
                compose(c, arguments);
            }
            return open + 2;
        }
        // The engine's own functions of Access's names, each argument
        // converted as Access's function declares it.
        if (sqltext::oneOf(name, {u"left", u"right", u"mid", u"abs", u"exp", u"sin", u"cos", u"tan"})) {
            const AccessFunction* f = accessFunction(name);
            arity(name, args, {f->fewest, f->most});
            declared(c, arguments, name);
            // A start below 1 or a length below 0 is error 5, as in Access
            // (the server counts a start below 1 from the end, or gives an
            // empty text).
            if (is(name, u"mid")) {
                atLeast(c, arguments, 1, 1);
                if (args == 3) atLeast(c, arguments, 2, 0);
            } else if (is(name, u"left") || is(name, u"right")) {
                atLeast(c, arguments, 1, 0);
            }
            templates(c, arguments);
            return open;
        }
        if (is(name, u"format") && (args == 0 || args > 4)) arity(name, args, {1, 2, 3, 4});
        if (is(name, u"format") && args == 2 && kindOf(arguments[1]) == Kind::Null) {
            // A Null pattern writes the value as CStr does: the value as it
            // is, which the program writes so (the server's FORMAT would
            // give Null).
            opening(c, u"(");
            leaveOut(c, arguments, 1);
            return open;
        }
        if (is(name, u"format") && (args == 3 || args == 4)) {
            const std::optional<QString> pattern = textArgument(arguments, 1);
            if (!pattern) return -1;  // the server's FORMAT(x, decimals, locale), or refused as it stands
            if (formatUsesWeeks(*pattern)) raise(err::ReadOnlyRefused, formatRefusedText(*pattern));
            // Only weeks read the last arguments: Format(x, pattern), as
            // typed, which MySQL's words for Format read (rewriteAccessSql).
            leaveOut(c, arguments, 2);
            return open;
        }
        return -1;
    }

    // Argument i written as it is, in brackets.
    void bracketed(const Arguments& args, size_t i) {
        m_edits.words(u"(");
        m_edits.span(beforeToken(args[i].first), beforeGap(args[i].second));
        m_edits.words(u")");
    }
    // Argument i written into `pattern` (kValue where it goes).
    void into(QStringView pattern, const Arguments& args, size_t i) {
        valueInto(pattern, beforeToken(args[i].first), beforeGap(args[i].second));
    }

    // Switch(condition, value, …) and Choose(index, choice, …): every
    // argument is worked out, as VBA does, before the one chosen is given
    // (the length of their texts joined, never below 0, makes the server
    // work out each). Switch gives the value after the first condition that
    // is true (a text as CDbl reads it), Null when none is, and a count that
    // is not of pairs is error 5; Choose the choice its index names (a
    // Double, rounded to the nearest whole number, halves to even), Null
    // outside its choices.
    void switchOrChoose(const Call& c, const Arguments& args, bool choose) {
        copyingCall(c.name, c.close);
        m_edits.edit(beforeToken(c.name), beforeGap(c.close + 1));
        m_edits.words(u"(CASE WHEN CHAR_LENGTH(CONCAT_WS(''");
        for (size_t i = choose ? 1 : 0; i < args.size(); ++i) {
            m_edits.words(u", ");
            bracketed(args, i);
        }
        m_edits.words(u")) < 0 THEN NULL");
        if (choose) {
            m_edits.words(u" ELSE CASE ROUND(");
            if (takenAsWritten(args[0], ArgKind::Double)) bracketed(args, 0);
            else into(declaredArgument(ArgKind::Double, kindOf(args[0])), args, 0);
            m_edits.words(u" + 0e0)");
            for (size_t i = 1; i < args.size(); ++i) {
                m_edits.words(QStringLiteral(" WHEN %1 THEN ").arg(i));
                bracketed(args, i);
            }
            m_edits.words(u" END");
        } else if (args.size() % 2 != 0) {
            m_edits.words(u" ELSE ").words(mySqlAccessError(err::InvalidProcedureCall));
        } else {
            for (size_t i = 0; i < args.size(); i += 2) {
                m_edits.words(u" WHEN ");
                const Kind k = kindOf(args[i]);
                if (k == Kind::Text) into(numberOf(k), args, i);
                else bracketed(args, i);
                m_edits.words(u" THEN ");
                bracketed(args, i + 1);
            }
        }
        m_edits.words(u" END)");
    }

    // IsNumeric, IsDate and IsEmpty of one argument, worked out whatever it
    // is: True (-1) or False (0). A text is a number or a date as CDbl and
    // CDate read it; Null is neither; a value read from a query is never
    // Empty (the server's own IsEmpty, of a geometry, never runs).
    std::optional<QString> inquiry(QStringView name, const Arguments& arguments) const {
        const bool numeric = is(name, u"isnumeric"), date = is(name, u"isdate"), empty = is(name, u"isempty");
        if (!(numeric || date || empty)) return {};
        arity(name, qsizetype(arguments.size()), {1});
        const QString worked = QStringLiteral("(0 * CHAR_LENGTH(CONCAT_WS('', %1)))").arg(v());
        const QString given = QStringLiteral("IF(%1 IS NULL, 0, -1)").arg(v());
        if (empty) return worked;
        const Kind k = numeric ? kindOf(arguments[0]) : dateKindOf(arguments[0]);
        const QString text = numeric ? QStringLiteral("COALESCE(-(%1 REGEXP '%2'), 0)").arg(v(), numberForm())
                                     : QStringLiteral("COALESCE(-(%1 REGEXP '%2' AND (%3) IS NOT NULL), 0)")
                                           .arg(v(), dateForm(), textDateValue());
        switch (k) {
        case Kind::Null: return QStringLiteral("0");
        case Kind::Text: return text;
        case Kind::Number: return numeric ? given : worked;
        case Kind::Date: return numeric ? worked : given;
        case Kind::Untold: break;
        }
        const QString other = numeric ? QStringLiteral("IF(%1, 0, %2)").arg(untoldIsDate(), given)
                                      : QStringLiteral("-COALESCE(%1, 0)").arg(untoldIsDate());
        return QStringLiteral("IF(COERCIBILITY(%1) < 5, %2, %3)").arg(v(), text, other);
    }

    // StrComp(a, b[, compare]): the server's STRCMP of the two texts as
    // CStr writes them, compared by their characters' codes (0) or without
    // regard to case (1, 2, and none); another compare is error 5, Null
    // error 94.
    void strComp(const Call& c, const Arguments& args) {
        copyingCall(c.name, c.close);
        m_edits.edit(beforeToken(c.name), beforeGap(c.close + 1));
        const auto compared = [&](bool binary) {
            m_edits.words(u"STRCMP(");
            for (size_t i = 0; i < 2; ++i) {
                if (i > 0) m_edits.words(u", ");
                const QString text = QStringLiteral("CONVERT(%1 USING utf8mb4)").arg(textOf(kindOf(args[i])));
                into(QStringLiteral("%1 COLLATE utf8mb4_bin").arg(binary ? text : QStringLiteral("LOWER(%1)").arg(text)),
                     args, i);
            }
            m_edits.words(u")");
        };
        bool ok = args.size() == 2;
        const qint64 compare = args.size() == 2 ? 1 : wholeLiteral(args[2], &ok);
        if (ok && compare >= 0 && compare <= 2) {
            compared(compare == 0);
            return;
        }
        m_edits.words(u"(CASE ");
        if (ok) m_edits.words(QString::number(compare));
        else into(declaredArgument(ArgKind::Long, kindOf(args[2])), args, 2);
        m_edits.words(u" WHEN 0 THEN ");
        compared(true);
        m_edits.words(u" WHEN 1 THEN ");
        compared(false);
        m_edits.words(u" WHEN 2 THEN ");
        compared(false);
        m_edits.words(u" ELSE ").words(mySqlAccessError(err::InvalidProcedureCall)).words(u" END)");
    }

    // A whole number written as one, with a sign or none.
    qint64 wholeLiteral(const std::pair<qsizetype, qsizetype>& arg, bool* ok) const {
        auto [from, to] = arg;
        bool negative = false;
        if (to == from + 2 && m_toks[size_t(from)].kind == Tok::Other && (text(from) == u"-" || text(from) == u"+")) {
            negative = text(from) == u"-";
            ++from;
        }
        *ok = to == from + 1 && m_toks[size_t(from)].kind == Tok::Number;
        const qint64 n = *ok ? text(from).toLongLong(ok) : 0;
        return negative ? -n : n;
    }

    // StrConv(text, conversion[, locale]): 1 the server's UPPER, 2 its
    // LOWER; any other number written is error 5 (Null passing). The
    // server writes no capital at each word's beginning alone: 3, and a
    // conversion not written as a number, are refused by name. The locale,
    // a Long, is worked out and left aside.
    void strConv(const Call& c, const Arguments& args) {
        bool ok = false;
        const qint64 conversion = wholeLiteral(args[1], &ok);
        if (!ok) refuse(QStringLiteral("StrConv con una conversión que no está escrita como un número entero (1 o 2)"));
        if (conversion == 3) refuse(QStringLiteral("StrConv con la conversión 3 (cada palabra con mayúscula inicial)"));
        if (args.size() == 3) copyingCall(c.name, c.close);
        m_edits.edit(beforeToken(c.name), beforeGap(c.close + 1));
        if (args.size() == 3) {
            m_edits.words(u"IF(");
            if (takenAsWritten(args[2], ArgKind::Long)) bracketed(args, 2);
            else into(declaredArgument(ArgKind::Long, kindOf(args[2])), args, 2);
            m_edits.words(u" IS NULL, NULL, ");
        }
        const QString text = textOf(kindOf(args[0]));
        if (conversion == 1 || conversion == 2)
            into(QStringLiteral("%1(%2)").arg(conversion == 1 ? u"UPPER" : u"LOWER", text), args, 0);
        else
            into(QStringLiteral("IF(%1 IS NULL, NULL, %2)").arg(v(), typedError(err::InvalidProcedureCall, "CHAR")),
                 args, 0);
        if (args.size() == 3) m_edits.words(u")");
    }

    // String(n, character): n times a text's first character or the
    // character of a code (its remainder by 256, in the Windows code page
    // Chr counts in, which the server calls latin1); Null in either gives
    // Null; fewer than none, an empty text or a code below 0 is error 5,
    // past a Long or 1,000,000 characters error 6.
    void string(const Call& c, const Arguments& args) {
        copyingCall(c.name, c.close);
        m_edits.edit(beforeToken(c.name), beforeGap(c.close + 1));
        const Kind kc = kindOf(args[1]);
        const QString code = QStringLiteral("(%1 MOD 256)").arg(wholeOf(numberOf(kc), false));
        const QString ofCode = QStringLiteral("IF(%1 < 0, %2, CONVERT(CHAR(%1 USING latin1) USING utf8mb4))")
                                   .arg(code, typedError(err::InvalidProcedureCall, "CHAR"));
        const QString ofText = QStringLiteral("IF(CHAR_LENGTH(%1) = 0, %2, LEFT(%1, 1))")
                                   .arg(v(), typedError(err::InvalidProcedureCall, "CHAR"));
        QString character;
        switch (kc) {
        case Kind::Text: character = ofText; break;
        case Kind::Null: character = QStringLiteral("NULL"); break;
        case Kind::Number:
        case Kind::Date: character = ofCode; break;
        case Kind::Untold: character = QStringLiteral("IF(COERCIBILITY(%1) < 5, %2, %3)").arg(v(), ofText, ofCode); break;
        }
        // The count's errors outside REPEAT, which works out a count written
        // as a constant as it reads the statement.
        const QString whole = wholeOf(numberOf(kindOf(args[0])), false);
        m_edits.words(u"IF(");
        bracketed(args, 1);
        m_edits.words(u" IS NULL, NULL, ");
        into(QStringLiteral("IF(%1 < 0, %2, IF(%1 > 1000000, %3, ")
                 .arg(whole, typedError(err::InvalidProcedureCall, "CHAR"), typedError(err::Overflow, "CHAR")),
             args, 0);
        m_edits.words(u"REPEAT(");
        into(character, args, 1);
        m_edits.words(u", ");
        into(whole, args, 0);
        m_edits.words(u"))))");
    }

    // The server's own text-building functions, REPEAT(text, count),
    // LPAD and RPAD(text, length[, padding]), bounded as String and Space
    // are: a text of more than 1,000,000 characters is error 6 before the
    // server builds it (it does not stop the work on such texts when asked
    // to). Null and counts below 1 give what the server's function gives.
    void textBuilt(const Call& c, const Arguments& args, QStringView server) {
        copyingCall(c.name, c.close);
        m_edits.edit(beforeToken(c.name), beforeGap(c.close + 1));
        const bool repeat = server == u"REPEAT";
        m_edits.words(repeat ? u"IF(CHAR_LENGTH(" : u"IF(ROUND(");
        bracketed(args, repeat ? 0 : 1);
        if (repeat) {
            m_edits.words(u") * ROUND(");
            bracketed(args, 1);
        }
        m_edits.words(u") > 1000000, ").words(typedError(err::Overflow, "CHAR")).words(u", ").words(server).words(u"(");
        for (size_t i = 0; i < args.size(); ++i) {
            if (i > 0) m_edits.words(u", ");
            bracketed(args, i);
        }
        m_edits.words(u"))");
    }

    // DAYOFWEEK of Access's Weekday, the week beginning on its first day, in
    // place of the call's name and bracket (through `to`).
    void weekday(const Call& c, const VbWeeks& weeks, qsizetype to) {
        const int f = firstDayNumber(weeks);
        if (f == 1) {
            opening(c, u"DAYOFWEEK(", to);
            return;
        }
        opening(c, u"((DAYOFWEEK(", to);
        instead(c.close, QStringLiteral(") + %1) MOD 7 + 1)").arg(7 - f));
    }

    // Calls of one argument the server reads as a number, written as a
    // template of it: Sgn, Log and Space, with Access's errors (Log of 0 or
    // less and Space of less than 0 error 5, Space of Null error 94, past
    // the 1,000,000 blanks the local file writes error 6), and what the
    // date rewrite writes in Access's words: a value as Access's
    // arithmetic reads it (vbnumber, Null passing; vbtextnumber of a text
    // the statement tells is one), a date's seconds as
    // Access counts them (vbseconds), and the date of such seconds (vbdate).
    std::optional<QString> numeric(QStringView name, const Arguments& arguments) const {
        if (arguments.size() != 1) return {};
        const Kind k = kindOf(arguments[0]);
        const QString n = numberOf(k);
        if (is(name, u"sgn")) return QStringLiteral("SIGN(%1)").arg(n);
        // Oct: the whole number as CLng makes it, a negative one as its 32
        // bits.
        if (is(name, u"oct")) return QStringLiteral("CONV((%1 + 4294967296) MOD 4294967296, 10, 8)").arg(wholeOf(n, false));
        // Log's is a Double; the server's LN of 0 or less is Null.
        if (is(name, u"log"))
            return QStringLiteral("COALESCE(LN(%1), %2)")
                .arg(declaredArgument(ArgKind::Double, k), mySqlAccessError(err::InvalidProcedureCall));
        if (is(name, u"space")) {
            const QString whole = QStringLiteral("ROUND(%1 + 0e0)").arg(n);
            return QStringLiteral("IF(%1 IS NULL, %2, IF(%3 < 0, %4, IF(%3 > 1000000, %5, SPACE(%3))))")
                .arg(n, typedError(err::InvalidUseOfNull, "CHAR"), whole,
                     typedError(err::InvalidProcedureCall, "CHAR"), typedError(err::Overflow, "CHAR"));
        }
        if (is(name, u"vbnumber")) return n;
        if (is(name, u"vbtextnumber")) return textNumber();
        if (is(name, u"vbseconds")) return accessSeconds();
        if (is(name, u"vbdate")) return dateOfAccessSeconds();
        return {};
    }

    // The template of Access's conversion `name` of one argument, in the
    // server's words (see the templates above): Null is error 94 for CDbl,
    // CInt, CLng, CStr and CDate, a text that is no number or date error 13.
    std::optional<QString> conversion(QStringView name, const Arguments& arguments) const {
        const bool cdbl = is(name, u"cdbl"), cint = is(name, u"cint"), clng = is(name, u"clng"),
                   cstr = is(name, u"cstr"), cdate = is(name, u"cdate"), len = is(name, u"len"),
                   datevalue = is(name, u"datevalue"), val = is(name, u"val");
        if (!(cdbl || cint || clng || cstr || cdate || len || datevalue || val) || arguments.size() != 1) return {};
        const Kind k = kindOf(arguments[0]);
        const auto notNull = [&](const QString& value, const char* type) {
            const QString null = mySqlAccessError(err::InvalidUseOfNull, QString::fromLatin1(type));
            if (k == Kind::Null) return null;
            return QStringLiteral("IF(%1 IS NULL, %2, %3)").arg(v(), null, value);
        };
        if (len) return QStringLiteral("CHAR_LENGTH(%1)").arg(textOf(k));
        if (datevalue) return QStringLiteral("DATE(%1)").arg(dateOf(dateKindOf(arguments[0])));
        // Val's is a String: Null is error 94 (valOf gives Null only for it).
        if (val) return QStringLiteral("COALESCE(%1, %2)").arg(valOf(), typedError(err::InvalidUseOfNull, ""));
        if (cstr) return notNull(textOf(k), "CHAR");
        if (cdate) return notNull(dateOf(k), "DATETIME");
        const QString number = notNull(numberOf(k, cdbl), "");
        if (cdbl) return QStringLiteral("(%1 + 0e0)").arg(number);
        return wholeOf(number, cint);
    }

    // The words of a call that writes its arguments elsewhere or more than
    // once, around its arguments `a` (or kValue and kOther, its first and
    // second).
    QString composed(const Call& f, const QStringList& a) {
        switch (f.fn) {
        case Fn::InStr: return QStringLiteral("LOCATE(%1, %2, %3)").arg(a.value(2), a.value(1), a.value(0));
        case Fn::DateSerial: {
            // Years 0 to 29 are 2000 to 2029, 30 to 99 are 1930 to 1999 (the
            // year written twice).
            const QString y = QStringLiteral("(%1)").arg(a.value(0));
            const QString year =
                QStringLiteral("%1 + CASE INTERVAL(%1, 0, 30, 100) WHEN 1 THEN 2000 WHEN 2 THEN 1900 ELSE 0 END").arg(y);
            // Its arguments are Integers (declaredArgument); a day the
            // server cannot hold (past 31/12/9999, a year below 0) is Null
            // there: error 5, as in Access.
            return QStringLiteral("COALESCE(MAKEDATE(%1, 1) + INTERVAL (%2) - 1 MONTH + INTERVAL (%3) - 1 DAY, %4)")
                .arg(year, a.value(1), a.value(2), mySqlAccessError(err::InvalidProcedureCall, u"DATETIME"));
        }
        case Fn::DatePartWeek: return weekOfYear(QStringLiteral("(%1)").arg(a.value(0)), f.weeks);
        case Fn::DateAdd: {
            // Past Access's dates (1/1/100 to 31/12/9999, where the server
            // gives Null or a date before 100): error 5, as in Access.
            const QString date = QStringLiteral("TIMESTAMPADD(%1, TRUNCATE(%2, 0), CAST(%3 AS DATETIME))")
                                     .arg(QStringView(f.interval->unit), QStringLiteral("(%1)").arg(kValue),
                                          QStringLiteral("(%1)").arg(kOther));
            const QString pattern =
                QStringLiteral("IF(YEAR(%1) BETWEEN 100 AND 9999, %1, IF((%2) IS NULL OR (%3) IS NULL, NULL, %4))")
                    .arg(date, QString(kValue), QString(kOther),
                         mySqlAccessError(err::InvalidProcedureCall, u"DATETIME"));
            return pattern;  // kValue the count, kOther the date
        }
        case Fn::Plus: return textPlus(f.kinds[0], f.kinds[1]);
        default: return {};
        }
    }

    sqltext::Statement& m_st;
    bool m_mysql;
    bool m_backslash;
    TextPass& m_pass;
    const std::vector<Token>& m_toks;  // the statement's, as read
    sqltext::PlaceEdits m_edits;
    sqltext::Brackets m_brackets;
    std::vector<qsizetype> m_copying;    // see copyingCall
    QHash<qsizetype, qsizetype> m_skips;  // arguments left out: their comma -> the call's bracket
};

// Access's functions, their counts of arguments, which engine gives
// Access's value, and how each reads its arguments (see ArgKind: D Double,
// L Long, I Integer, S String, n number, d date, t text, k kept, o own).
// Replace takes three arguments on both engines (their own); its start,
// count and comparison are refused (checkAccessFunctionCalls). VBA's
// functions a query run through Jet does not call (InStrRev, StrReverse,
// WeekdayName, the Format… functions, CDec) and the financial functions
// are refused by name on both engines.
const std::vector<AccessFunction> kAccessFunctions = {
    {u"Abs", 1, 1, true, true, "n"},           {u"Asc", 1, 1, true, false, "S"},
    {u"Atn", 1, 1, false, false, "D"},         {u"Avg", 1, 1, true, true, "o"},
    {u"CBool", 1, 1, false, false, "o"},       {u"CByte", 1, 1, false, false, "o"},
    {u"CCur", 1, 1, true, false, "o"},         {u"CDate", 1, 1, true, true, "o"},
    {u"CDbl", 1, 1, true, true, "o"},          {u"CDec", 1, 1, false, false, "o"},
    {u"Choose", 2, 127, true, true, "Dk"},     {u"Chr", 1, 1, true, false, "L"},
    {u"CInt", 1, 1, true, true, "o"},          {u"CLng", 1, 1, true, true, "o"},
    {u"Cos", 1, 1, true, true, "D"},           {u"Count", 1, 1, true, true, "o"},
    {u"CSng", 1, 1, false, false, "o"},        {u"CStr", 1, 1, true, true, "o"},
    {u"CVar", 1, 1, true, true, "k"},          {u"CVDate", 1, 1, false, false, "o"},
    {u"DateAdd", 3, 3, true, true, "SDd"},     {u"DateDiff", 3, 5, true, true, "SddLL"},
    {u"DatePart", 2, 4, true, true, "SdLL"},   {u"DateSerial", 3, 3, true, true, "III"},
    {u"DateValue", 1, 1, true, true, "o"},     {u"Day", 1, 1, true, true, "d"},
    {u"DDB", 4, 5, false, false, "k"},         {u"Exp", 1, 1, true, true, "D"},
    {u"First", 1, 1, true, false, "o"},        {u"Fix", 1, 1, true, false, "n"},
    {u"Format", 1, 4, true, true, "tkLL"},     {u"FormatCurrency", 1, 5, false, false, "k"},
    {u"FormatDateTime", 1, 2, false, false, "k"}, {u"FormatNumber", 1, 5, false, false, "k"},
    {u"FormatPercent", 1, 5, false, false, "k"}, {u"FV", 3, 5, false, false, "k"},
    {u"Hex", 1, 1, true, false, "n"},          {u"Hour", 1, 1, true, true, "d"},
    {u"IIf", 3, 3, true, true, "k"},           {u"InStr", 2, 4, true, true, "LttL"},
    {u"InStrRev", 2, 4, false, false, "k"},    {u"Int", 1, 1, true, false, "n"},
    {u"IPmt", 4, 6, false, false, "k"},        {u"IRR", 1, 2, false, false, "k"},
    {u"IsDate", 1, 1, true, true, "k"},        {u"IsEmpty", 1, 1, true, true, "k"},
    {u"IsNull", 1, 1, true, true, "k"},        {u"IsNumeric", 1, 1, true, true, "k"},
    {u"Last", 1, 1, true, false, "o"},         {u"LCase", 1, 1, true, true, "t"},
    {u"Left", 2, 2, true, true, "tL"},         {u"Len", 1, 1, true, true, "t"},
    {u"Log", 1, 2, true, true, "D"},           {u"Mid", 2, 3, true, true, "tLL"},
    {u"Minute", 1, 1, true, true, "d"},        {u"MIRR", 3, 3, false, false, "k"},
    {u"Month", 1, 1, true, true, "d"},         {u"MonthName", 1, 2, true, false, "LD"},
    {u"Now", 0, 0, true, true, ""},            {u"NPer", 3, 5, false, false, "k"},
    {u"NPV", 2, 2, false, false, "k"},         {u"Nz", 1, 2, true, true, "k"},
    {u"Oct", 1, 1, true, true, "n"},           {u"Pmt", 3, 5, false, false, "k"},
    {u"PPmt", 4, 6, false, false, "k"},        {u"PV", 3, 5, false, false, "k"},
    {u"Rate", 3, 6, false, false, "k"},        {u"Replace", 3, 6, true, true, "k"},
    {u"Right", 2, 2, true, true, "tL"},        {u"Rnd", 0, 1, true, false, "k"},
    {u"Round", 1, 2, true, true, "nL"},        {u"Second", 1, 1, true, true, "d"},
    {u"Sgn", 1, 1, true, true, "n"},           {u"Sin", 1, 1, true, true, "D"},
    {u"SLN", 3, 3, false, false, "k"},         {u"Space", 1, 1, true, true, "L"},
    {u"Sqr", 1, 1, true, false, "D"},          {u"StDev", 1, 1, true, true, "o"},
    {u"StDevP", 1, 1, true, true, "o"},        {u"Str", 1, 1, true, false, "n"},
    {u"StrComp", 2, 3, true, true, "ttL"},     {u"StrConv", 2, 3, true, true, "tLL"},
    {u"String", 2, 2, true, true, "nk"},       {u"StrReverse", 1, 1, false, false, "k"},
    {u"Sum", 1, 1, true, true, "o"},           {u"Switch", 1, 126, true, true, "k"},
    {u"SYD", 4, 4, false, false, "k"},         {u"Tan", 1, 1, true, true, "D"},
    {u"Timer", 0, 0, true, true, ""},          {u"TimeSerial", 3, 3, true, false, "III"},
    {u"TimeValue", 1, 1, true, false, "o"},    {u"UCase", 1, 1, true, true, "t"},
    {u"Val", 1, 1, true, true, "S"},           {u"Var", 1, 1, true, true, "o"},
    {u"VarP", 1, 1, true, true, "o"},          {u"Weekday", 1, 2, true, true, "dL"},
    {u"WeekdayName", 1, 3, false, false, "k"}, {u"Year", 1, 1, true, true, "d"},
};

}  // namespace

const AccessFunction* accessFunction(QStringView name) {
    for (const AccessFunction& f : kAccessFunctions)
        if (is(name, QStringView(f.name))) return &f;
    return nullptr;
}

const std::vector<AccessFunction>& accessFunctions() { return kAccessFunctions; }

ArgKind argumentKind(const AccessFunction& f, qsizetype index, qsizetype count) {
    // InStr(text, part): its start left out; Log(base, x) is the engines'
    // own.
    if (is(QStringView(f.name), u"instr") && count < 3) ++index;
    if (is(QStringView(f.name), u"log") && count > 1) return ArgKind::Kept;
    const qsizetype letters = qsizetype(std::strlen(f.args));
    if (letters == 0 || index < 0) return ArgKind::Kept;
    switch (f.args[std::min(index, letters - 1)]) {
    case 'D': return ArgKind::Double;
    case 'L': return ArgKind::Long;
    case 'I': return ArgKind::Integer;
    case 'S': return ArgKind::String;
    case 'n': return ArgKind::Number;
    case 'd': return ArgKind::Date;
    case 't': return ArgKind::Text;
    case 'o': return ArgKind::Own;
    default: return ArgKind::Kept;
    }
}

void checkAccessFunctionCalls(const sqltext::Statement& st, Engine engine) {
    const std::vector<sqltext::Token>& toks = st.tokens();
    TextPass& pass = st.pass();
    const auto call = [&](size_t k) {
        return toks[k].kind == Tok::Word && !toks[k].written && toks[k + 1].kind == Tok::Open;
    };
    if (toks.size() < 2) return;
    const size_t first = size_t(st.find([&](qsizetype k) { return size_t(k) + 1 < toks.size() && call(size_t(k)); }));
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
        if (args < f->fewest || args > f->most)
            raise(err::ReadOnlyRefused, argumentCountRefusedText(name, args, f->fewest, f->most));
        if (is(text(k), u"replace") && args > 3) {
            const QString what = QStringLiteral("Replace con %1 argumentos").arg(args);
            raise(err::ReadOnlyRefused, mysql ? accessFunctionRefusedText(what) : localFunctionRefusedText(what));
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
    // holds a backslash (without backslash escapes); of the program's words,
    // only the date rewrite's calls on the server written for this one.
    const auto wakes = [&](size_t k) {
        const sqltext::Token& t = toks[k];
        if (t.kind == Tok::Word && k + 1 < toks.size() && toks[k + 1].kind == Tok::Open) {
            if (t.written) return mysql && writtenForFunctions(t.text());
            return is(t.text(), u"isnull") ||
                   (mysql && (accessFunction(t.text()) || is(t.text(), u"time") || builtText(t.text())));
        }
        return mysql && !st.backslash() && !t.written && t.kind == Tok::Text && k > 0 &&
               toks[k - 1].isWord(u"like") && t.text().contains(u'\\');
    };
    if (st.find([&](qsizetype k) { return wakes(size_t(k)); }) == st.size()) return;
    Rewrite(st, mysql).render();
}

namespace {
// The words of mySqlAccessError's expression that carry the number, as the
// server writes them back in its error message.
constexpr QStringView kAccessErrorMark = u"error de Access ";
}  // namespace

QString mySqlAccessError(int number, QStringView castTo) {
    // EXP(1000) passes the largest DOUBLE; the text only marks it.
    const QString e = QStringLiteral("EXP(1000 + CHAR_LENGTH('%1%2'))").arg(kAccessErrorMark).arg(number);
    return castTo.isEmpty() ? e : QStringLiteral("CAST(%1 AS %2)").arg(e, castTo);
}

int accessErrorOfServerMessage(QStringView message) {
    // "… out of range in 'exp(1000 + char_length('error de Access 13'))'":
    // the value out of range is the expression itself, not one holding it
    // (an error of a branch the server did not take is written there too).
    const qsizetype mark = message.lastIndexOf(kAccessErrorMark);
    const qsizetype in = message.lastIndexOf(QLatin1String(" in '"), mark);
    if (mark < 0 || in < 0) return err::Overflow;
    QString before;
    for (const QChar c : message.mid(in + 5, mark - in - 5))
        if (c != u' ' && c != u'(' && c != u')') before += c.toLower();
    qsizetype end = mark + kAccessErrorMark.size();
    int number = 0;
    while (end < message.size() && message[end].isDigit() && number < 1000) number = number * 10 + message[end++].digitValue();
    QStringView after = message.mid(end);
    while (!after.isEmpty() && (after.back() == u')' || after.back() == u'\'' || after.back() == u' ')) after.chop(1);
    const bool ours = before == u"exp1000+char_length'" && after.isEmpty() &&
                      (number == err::InvalidProcedureCall || number == err::TypeMismatch ||
                       number == err::InvalidUseOfNull || number == err::Overflow);
    return ours ? number : err::Overflow;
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
