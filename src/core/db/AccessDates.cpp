#include "core/db/AccessDates.h"

#include <sqlite3.h>

#include <QtCore/QDateTime>
#include <QtCore/QHash>
#include <QtCore/QStringList>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

#include "core/db/AccessFunctions.h"
#include "core/db/AccessSql.h"
#include "core/db/ReadOnly.h"
#include "core/db/RecordsetBase.h"
#include "core/db/SqlText.h"
#include "core/db/SqliteFunctions.h"
#include "core/db/TextBounds.h"
#include "core/vb/Format.h"
#include "core/vb/VbError.h"

namespace pellavo::db {

namespace {

using sqltext::oneOf;
using sqltext::Tok;
using sqltext::Token;

using Op = sqltext::ArithOp;
using sqltext::kSignPrecedence;
int precedence(Op op) { return sqltext::arithPrecedence(op); }

// Words that are values, not columns.
bool valueWord(QStringView w) {
    return oneOf(w, {u"null", u"true", u"false", u"unknown", u"default", u"current_date", u"current_time",
                     u"current_timestamp", u"localtime", u"localtimestamp", u"utc_date", u"utc_time",
                     u"utc_timestamp"});
}

// The engine's day numbers: TO_SECONDS('1899-12-30'), the server's count
// of seconds at Access's day 0.
const QString kDayZeroSeconds = QStringLiteral("59958057600");

// The terms of one call of a Currency's run of + and - (vbcurrencysum).
constexpr int kMostCurrencyTerms = 60;

// Operations of one kind, which a run (a + b - c, a * b / c) chains
// without brackets.
bool additive(Op op) { return op == Op::Add || op == Op::Sub; }
bool multiplicative(Op op) { return op == Op::Mul || op == Op::Div; }

// What a part of an expression is: a value of its own, or one that takes
// its kind from others (a column the engine is asked about, a bracket, a
// call passing its arguments on, an operation).
struct Node {
    // Total: Sum of its argument (a), a Currency when that is one.
    enum Kind : unsigned char { Value, Text, Date, Today, Column, Link, Pass, Total, Sign, Binary } kind = Value;
    Op op = Op::Add;
    bool needed = false;  // whether its being a date matters
    bool date = false;
    bool text = false;  // a text: a quoted text, a function giving one, + of texts
    bool someText = false;  // Pass: one of the values it may give is a text
    bool number = false;    // a column the engine holds as a number
    bool currency = false;  // a Currency column, or Sum, Min, Max, … of one
    bool null = false;      // Null written as such
    bool chained = false;   // server: days counted on from it by the date ± n around it
    bool count = false;     // an operation in LIMIT's or OFFSET's count
    bool finite = false;    // local file: a call whose result may pass the Double's range (Exp, Sum, Avg)
    bool inner = false;     // Binary: an operand of the operation of its kind around it (a + b in a + b + c)
    bool item = false;      // a select item whole
    int terms = 2;          // Binary: the terms of a run of a Currency's + and - it ends
    unsigned char role = 0;
    int scope = -1;       // Column: the SELECT whose FROM clause it is read with
    int a = -1, b = -1;   // Sign: a; Binary: a, b; Link: a (or none); Pass: links [a, a + b); Column: b, its place
    qsizetype begin = 0, end = 0;  // its tokens, [begin, end)
    qsizetype opAt = 0;            // Sign, Binary: the operator's token
};
constexpr unsigned char kJoined = 1;     // an operand of &
constexpr unsigned char kFormatted = 2;  // the value of a Format
constexpr unsigned char kCounted = 4;    // the value of a Format with a number pattern
constexpr unsigned char kRead = 8;       // an argument of a function that reads what it is (server: CStr, Year…; local file: Len)
constexpr unsigned char kShown = 16;     // a #…# literal shown as a value (a select item, passed on by Nz, IIf, Max…)
constexpr unsigned char kText = 32;      // read as a text (Left's, Like's…): a date as CStr writes it

// A SELECT (where its clauses are is the statement's map's): its first
// column, its items' expressions, and the columns its arithmetic reads.
struct Scope {
    int firstItem = -1;
    std::vector<int> items;  // per select item: its one expression's node, or -1
    std::vector<std::pair<qsizetype, qsizetype>> columns;  // the tokens of each column asked about
    QHash<QString, int> columnIndex;  // lower case -> place in columns
    std::vector<ColumnKind> kinds;
};

// One level of brackets (or the statement's own) while it is read.
struct Frame {
    enum Kind : unsigned char { Top, Bracket, Call } kind = Top;
    enum Fn : unsigned char { Plain, DateFn, TodayFn, TextFn, Pass, IIf, Choose, Switch, NullIf, Format, Total } fn = Plain;
    enum Clause : unsigned char { None, List, From, Rest } clause = None;
    bool expectOperand = true;
    bool ownScope = false;   // a SELECT of its own
    bool joined = false;     // the next expression is an operand of &
    bool skipCount = false;  // the next expression is TOP's count
    bool count = false;      // in LIMIT's or OFFSET's count, worked out as on the local file
    int scope = -1;
    int pendingOps = 0;  // operators read since the last operand
    int roots = 0;       // expressions read
    int lastRoot = -1;
    int item = 0, itemExprs = 0, itemFirst = -1;  // the select list's item being read
    size_t operandBase = 0, opBase = 0, partBase = 0;
    qsizetype begin = 0;  // Bracket: its "("; Call: the function's name (tokens)
    bool named = false;       // Call: a function by its own name (not schema.function)
    bool finite = false;      // Call: its result may pass the Double's range (local file)
};

struct PendingOp {
    Op op;
    bool sign;
    qsizetype at;  // its token
};

Frame::Fn functionOf(QStringView w) {
    if (w.compare(u"date", Qt::CaseInsensitive) == 0) return Frame::TodayFn;
    if (oneOf(w, {u"now", u"time", u"dateadd", u"dateserial", u"datevalue", u"cdate", u"cvdate", u"timeserial",
                  u"timevalue", u"datetime"}))
        return Frame::DateFn;
    if (oneOf(w, {u"min", u"max", u"first", u"last", u"nz", u"int", u"fix", u"coalesce", u"ifnull", u"cvar"}))
        return Frame::Pass;
    if (w.compare(u"iif", Qt::CaseInsensitive) == 0) return Frame::IIf;
    if (w.compare(u"choose", Qt::CaseInsensitive) == 0) return Frame::Choose;
    if (w.compare(u"switch", Qt::CaseInsensitive) == 0) return Frame::Switch;
    if (w.compare(u"nullif", Qt::CaseInsensitive) == 0) return Frame::NullIf;
    if (w.compare(u"format", Qt::CaseInsensitive) == 0) return Frame::Format;
    if (w.compare(u"sum", Qt::CaseInsensitive) == 0) return Frame::Total;
    if (oneOf(w, {u"cstr", u"left", u"right", u"mid", u"ucase", u"lcase", u"trim", u"ltrim", u"rtrim", u"chr",
                  u"str", u"space", u"hex", u"oct", u"string", u"strconv", u"monthname"}))
        return Frame::TextFn;
    return Frame::Plain;
}

// The arguments (bits) of a call of Access's function `w` with `count`
// arguments that the server reads as Access does only when it is told what
// they are: those the function converts (typed, or a Variant read as a
// number or a date: see ArgKind), the value of a conversion, and Len's,
// which writes a date as CStr does (see rewriteAccessFunctions).
unsigned char argumentsRead(QStringView w, size_t count) {
    const AccessFunction* f = accessFunction(w);
    if (!f) return 0;
    unsigned char bits = 0;
    for (size_t i = 0; i < count && i < 8; ++i) {
        const ArgKind k = argumentKind(*f, qsizetype(i), qsizetype(count));
        if (typedKind(k) || k == ArgKind::Number || k == ArgKind::Date || k == ArgKind::Own)
            bits |= static_cast<unsigned char>(1u << i);
    }
    // Aggregates read their rows, not a value told.
    if (oneOf(w, {u"sum", u"avg", u"count", u"first", u"last", u"stdev", u"stdevp", u"var", u"varp"})) return 0;
    if (w.compare(u"len", Qt::CaseInsensitive) == 0) bits |= 1;
    return bits;
}

// The arguments (bits) of a call of `w` with `count` arguments that are
// read as texts, where a date is the text CStr writes for it
// ("01/03/2024 06:00:00", "00:00:00" for 30/12/1899), not the engine's ISO
// text: the texts of Access's text functions (Left's, InStr's, StrComp's…),
// Trim's and Replace's. Format reads its value as a date.
unsigned char textRead(QStringView w, size_t count) {
    if (oneOf(w, {u"trim", u"ltrim", u"rtrim"})) return 1;
    if (w.compare(u"replace", Qt::CaseInsensitive) == 0) return 7;
    if (w.compare(u"format", Qt::CaseInsensitive) == 0) return 0;
    const AccessFunction* f = accessFunction(w);
    if (!f) return 0;
    unsigned char bits = 0;
    for (size_t i = 0; i < count && i < 8; ++i)
        if (argumentKind(*f, qsizetype(i), qsizetype(count)) == ArgKind::Text)
            bits |= static_cast<unsigned char>(1u << i);
    return bits;
}

// On the local file, the functions whose result may pass the Double's range
// (SQLite gives an infinity, and Null for what is worked out of one): their
// result is checked, as the server checks it (error 6).
bool mayOverflow(QStringView w) { return oneOf(w, {u"exp", u"sum", u"avg"}); }

class Dates {
public:
    Dates(sqltext::Statement& st, bool mysql, TextPass& pass)
        : m_st(st), m_mysql(mysql), m_backslash(st.backslash()), m_pass(pass), m_edits(st) {}

    void rewrite(const DateColumnsProbe& probe) {
        // A text left open is read otherwise than the engine reads it.
        if (sqltext::leftOpen(m_st.tokens(), m_backslash)) return;
        m_map = sqltext::selectMap(m_st.tokens(), m_pass);
        m_scopes.resize(m_map.selects.size());
        for (size_t i = 0; i < m_scopes.size(); ++i) m_scopes[i].items.assign(m_map.selects[i].items.size(), -1);
        read();
        markNeeded();
        if (probe) askEngine(probe);
        write();
        apply();
    }

private:
    qsizetype size() const { return m_st.size(); }
    const Token& tok(qsizetype k) const { return m_st[k]; }
    QStringView text(qsizetype k) const { return m_st.text(k); }
    bool isOther(qsizetype k, QStringView w) const { return k < size() && tok(k).kind == Tok::Other && text(k) == w; }
    Frame& top() { return m_frames.back(); }

    int leaf(Node::Kind kind, qsizetype begin, qsizetype end) {
        Node x;
        x.kind = kind;
        x.begin = begin;
        x.end = end;
        m_nodes.push_back(x);
        return int(m_nodes.size()) - 1;
    }
    int link(int to, qsizetype begin, qsizetype end) {
        const int n = leaf(Node::Link, begin, end);
        m_nodes[size_t(n)].a = to;
        return n;
    }

    // ------------------------------------------------------------ reading

    void read() {
        m_frames.push_back(Frame{});
        m_parts.push_back(-1);
        for (qsizetype k = 0; k < size(); ++k) {
            m_pass.step();
            const Token& t = tok(k);
            switch (t.kind) {
            case Tok::Word:
                k = word(k);
                break;
            case Tok::Name:
                k = column(k);
                break;
            case Tok::Number:
                k = number(k);
                break;
            case Tok::Text:
                operand(leaf(Node::Text, k, k + 1));
                break;
            case Tok::Date:
                operand(leaf(Node::Date, k, k + 1));
                break;
            case Tok::Param:
                operand(leaf(Node::Value, k, k + 1));
                break;
            case Tok::Open:
                open(Frame::Bracket, Frame::Plain, k);
                break;
            case Tok::Close:
                if (m_frames.size() > 1) close(k + 1);
                else boundary();
                break;
            case Tok::Comma:
                comma();
                break;
            case Tok::Semicolon:
                boundary();
                endFrom();
                break;
            case Tok::Amp:
                joined();
                break;
            case Tok::Compare:
                boundary();
                compoundItem();
                break;
            case Tok::Other:
                k = other(k);
                break;
            default:
                boundary();
            }
        }
        while (m_frames.size() > 1) close(size());
        boundary();
        endFrom();
    }

    qsizetype word(qsizetype k) {
        const QStringView w = text(k);
        const bool call = k + 1 < size() && tok(k + 1).kind == Tok::Open;
        if (w.compare(u"mod", Qt::CaseInsensitive) == 0) {
            if (!top().expectOperand) {
                binary(Op::Mod, k);
                return k;
            }
            if (!call) {
                boundary();
                return k;
            }
        }
        // What Like reads is a text: a date as CStr writes it.
        const auto like = [&](qsizetype j) { return j < size() && tok(j).kind == Tok::Word && oneOf(text(j), {u"like"}); };
        if (like(k) || (w.compare(u"not", Qt::CaseInsensitive) == 0 && like(k + 1)))
            if (const int root = finish(); root >= 0) m_nodes[size_t(root)].role |= kText;
        if (sqltext::endsExpression(w) && !(call && oneOf(w, {u"left", u"right", u"asc"}))) {
            keyword(k, w);
            return k;
        }
        if (call) {
            open(Frame::Call, functionOf(w), k);
            top().named = true;
            top().finite = !m_mysql && mayOverflow(w);
            return k + 1;
        }
        if (valueWord(w)) {
            const int n = leaf(Node::Value, k, k + 1);
            m_nodes[size_t(n)].null = w.compare(u"null", Qt::CaseInsensitive) == 0;
            operand(n);
            return k;
        }
        return column(k);
    }

    // Clause words: the SELECT a level reads, and which of its clauses (the
    // statement's map says where each begins and ends).
    void keyword(qsizetype k, QStringView w) {
        boundary();
        Frame& f = top();
        // A word inside a select's list makes its item more than one
        // expression; one ending the list (UNION, or WHERE with no FROM
        // before it) leaves the item as it is.
        const bool endsList =
            f.ownScope && f.clause == Frame::List && k >= m_map.selects[size_t(f.scope)].listEnd;
        if (!oneOf(w, {u"as", u"from"}) && !endsList) compoundItem();
        f.count = oneOf(w, {u"limit", u"offset"});
        if (const int select = m_map.at(k); select >= 0) {
            f.scope = select;
            f.ownScope = true;
            f.clause = Frame::List;
            f.item = f.itemExprs = 0;
            f.itemFirst = -1;
            if (f.kind == Frame::Top && m_firstSelect < 0) m_firstSelect = k;
        } else if (f.ownScope) {
            const sqltext::SelectMap::Select& q = m_map.selects[size_t(f.scope)];
            f.clause = k < q.listEnd ? Frame::List : q.from >= 0 && k < q.fromEnd ? Frame::From : Frame::Rest;
        }
        if (w.compare(u"top", Qt::CaseInsensitive) == 0 && f.clause == Frame::List) f.skipCount = true;
    }

    // The FROM clause of the level's SELECT ends here (a ";", its bracket).
    void endFrom() {
        Frame& f = top();
        if (f.ownScope && f.clause == Frame::From) f.clause = Frame::Rest;
    }

    // A name, names joined by dots, a.* or schema.function( … ).
    qsizetype column(qsizetype k) {
        qsizetype last = k;
        const auto named = [&](qsizetype j) {
            return j < size() && (tok(j).kind == Tok::Word || tok(j).kind == Tok::Name);
        };
        while (isOther(last + 1, u".") && named(last + 2)) last += 2;
        if (isOther(last + 1, u".") && isOther(last + 2, u"*")) {
            operand(leaf(Node::Value, k, last + 3));
            return last + 2;
        }
        if (last > k && last + 1 < size() && tok(last + 1).kind == Tok::Open) {
            open(Frame::Call, Frame::Plain, k);
            return last + 1;
        }
        const qsizetype begin = k, end = last + 1;
        const int scope = top().scope;
        // A name an item of the SELECT takes (the first of that name): that
        // item's expression, once read, but for the item's own name.
        if (last == k && scope >= 0) {
            const sqltext::SelectMap::Select& q = m_map.selects[size_t(scope)];
            const auto it = q.aliases.constFind(sqltext::NoCase{sqltext::unquotedName(tok(k))});
            const int item = it == q.aliases.cend() ? -1 : it.value();
            const bool own = top().clause == Frame::List && item == top().item;
            if (item >= 0 && !own && m_scopes[size_t(scope)].items[size_t(item)] >= 0) {
                operand(link(m_scopes[size_t(scope)].items[size_t(item)], begin, end));
                return last;
            }
        }
        const int n = leaf(Node::Column, begin, end);
        m_nodes[size_t(n)].scope = scope;
        operand(n);
        return last;
    }

    qsizetype number(qsizetype k) {
        // 1e-5 comes as 1e, -, 5.
        const QStringView w = text(k);
        qsizetype last = k;
        if ((w.endsWith(u'e') || w.endsWith(u'E')) && (isOther(k + 1, u"-") || isOther(k + 1, u"+")) &&
            k + 2 < size() && tok(k + 2).kind == Tok::Number &&
            tok(k + 1).gapSize == 0 && tok(k + 2).gapSize == 0)
            last = k + 2;
        operand(leaf(Node::Value, k, last + 1));
        return last;
    }

    qsizetype other(qsizetype k) {
        if (const Op op = sqltext::arithOp(text(k)); op != Op::None) {
            if (!top().expectOperand) {
                binary(op, k);
            } else if (op == Op::Add || op == Op::Sub) {
                m_ops.push_back({op, true, k});
                ++top().pendingOps;
            } else {
                boundary();  // select *, count(*)
            }
            return k;
        }
        // A #…# that holds no date, and everything else.
        boundary();
        return k;
    }

    void operand(int n) {
        if (!top().expectOperand) boundary();  // two terms side by side: a new expression
        m_operands.push_back(n);
        top().expectOperand = false;
        top().pendingOps = 0;
    }

    void binary(Op op, qsizetype k) {
        const int p = precedence(op);
        while (m_ops.size() > top().opBase) {
            const PendingOp& o = m_ops.back();
            if ((o.sign ? kSignPrecedence : precedence(o.op)) < p) break;
            reduce();
        }
        m_ops.push_back({op, false, k});
        top().expectOperand = true;
        top().pendingOps = 1;
    }

    void reduce() {
        const PendingOp o = m_ops.back();
        m_ops.pop_back();
        Node x;
        x.op = o.op;
        x.opAt = o.at;
        x.count = top().count;
        if (o.sign) {
            x.kind = Node::Sign;
            x.a = m_operands.back();
            x.begin = o.at;
            x.end = m_nodes[size_t(x.a)].end;
        } else {
            x.kind = Node::Binary;
            x.b = m_operands.back();
            m_operands.pop_back();
            x.a = m_operands.back();
            x.begin = m_nodes[size_t(x.a)].begin;
            x.end = m_nodes[size_t(x.b)].end;
        }
        m_operands.back() = int(m_nodes.size());
        m_nodes.push_back(x);
    }

    // Ends the expression being read at this level: operators with nothing
    // after them are not part of it.
    int finish() {
        Frame& f = top();
        if (f.expectOperand) m_ops.resize(m_ops.size() - size_t(f.pendingOps));
        while (m_ops.size() > f.opBase) reduce();
        int root = -1;
        if (m_operands.size() > f.operandBase) {
            root = m_operands.back();
            m_operands.resize(f.operandBase);
        }
        f.expectOperand = true;
        f.pendingOps = 0;
        if (root >= 0) expression(root);
        return root;
    }

    // An expression read whole at the level on top.
    void expression(int root) {
        Frame& f = top();
        if (f.skipCount) {
            f.skipCount = false;
            return;
        }
        ++f.roots;
        f.lastRoot = root;
        // A part of several expressions (x & y, a > b, x AS y) is none of them.
        m_parts.back() = m_parts.back() == -1 ? root : -2;
        if (f.joined) m_nodes[size_t(root)].role |= kJoined;
        f.joined = false;
        if (f.clause != Frame::List) return;
        Scope& scope = m_scopes[size_t(f.scope)];
        if (f.itemExprs++ == 0) {
            f.itemFirst = root;
            if (f.item == 0) scope.firstItem = root;
            if (size_t(f.item) < scope.items.size()) scope.items[size_t(f.item)] = root;
        }
    }

    void boundary() {
        finish();
        top().joined = false;
    }

    void joined() {
        const int root = finish();
        if (root >= 0) m_nodes[size_t(root)].role |= kJoined;
        top().joined = true;
        compoundItem();
    }

    // The select item being read is more than one expression (x & y, a > b,
    // x IS NULL): neither the column of a subquery nor what an alias names.
    void compoundItem() {
        Frame& f = top();
        if (f.clause != Frame::List || f.itemExprs == 0) return;
        f.itemFirst = -1;
        Scope& scope = m_scopes[size_t(f.scope)];
        if (f.item == 0) scope.firstItem = -1;
        if (size_t(f.item) < scope.items.size()) scope.items[size_t(f.item)] = -1;
    }

    // A #…# literal that the engine shows as a value (a select item, or
    // what Nz, IIf, Max… pass on): it is written as a date (see
    // shownDate), where its quoted ISO text alone is a text to the engine.
    void shownLiteral(int n) {
        Node& x = m_nodes[size_t(n)];
        if (x.kind == Node::Date && x.end == x.begin + 1 && tok(x.begin).kind == Tok::Date) x.role |= kShown;
    }

    void comma() {
        boundary();
        m_parts.push_back(-1);
        Frame& f = top();
        if (f.clause == Frame::List) {
            ++f.item;
            f.itemExprs = 0;
            f.itemFirst = -1;
        }
    }

    void open(Frame::Kind kind, Frame::Fn fn, qsizetype begin) {
        if (!top().expectOperand) boundary();
        Frame g;
        g.kind = kind;
        g.fn = fn;
        g.scope = top().scope;
        g.count = kind == Frame::Bracket && top().count;
        g.operandBase = m_operands.size();
        g.opBase = m_ops.size();
        g.partBase = m_parts.size();
        g.begin = begin;
        m_parts.push_back(-1);
        m_frames.push_back(g);
    }

    void close(qsizetype closeEnd) {
        boundary();
        endFrom();
        const Frame f = top();
        const auto part = [&](size_t i) { return f.partBase + i < m_parts.size() ? m_parts[f.partBase + i] : -1; };
        const size_t parts = m_parts.size() - f.partBase;
        int n;
        if (f.kind == Frame::Bracket) {
            if (f.ownScope) n = link(m_scopes[size_t(f.scope)].firstItem, f.begin, closeEnd);  // a subquery
            else if (f.roots == 1 && parts == 1) n = link(f.lastRoot, f.begin, closeEnd);
            else n = leaf(Node::Value, f.begin, closeEnd);
        } else {
            switch (f.fn) {
            case Frame::DateFn: n = leaf(Node::Date, f.begin, closeEnd); break;
            case Frame::TextFn: n = leaf(Node::Text, f.begin, closeEnd); break;
            case Frame::TodayFn: n = leaf(f.roots == 0 ? Node::Today : Node::Date, f.begin, closeEnd); break;
            case Frame::Pass:
            case Frame::IIf:
            case Frame::Choose:
            case Frame::Switch:
            case Frame::NullIf: {
                // What it passes on: IIf its two results, Choose its
                // choices, Switch the values after its conditions.
                const size_t from = f.fn == Frame::IIf || f.fn == Frame::Choose || f.fn == Frame::Switch ? 1 : 0;
                const size_t to = f.fn == Frame::IIf ? 3 : f.fn == Frame::NullIf ? 1 : parts;
                const size_t step = f.fn == Frame::Switch ? 2 : 1;
                const int first = int(m_links.size());
                for (size_t i = from; i < to; i += step)
                    if (part(i) >= 0) {
                        m_links.push_back(part(i));
                        if (f.fn != Frame::NullIf) shownLiteral(part(i));
                    }
                n = leaf(Node::Pass, f.begin, closeEnd);
                m_nodes[size_t(n)].a = first;
                m_nodes[size_t(n)].b = int(m_links.size()) - first;
                // On the server whether it passes a date beside a text
                // matters wherever it stands (see mixedPass).
                m_nodes[size_t(n)].needed = m_mysql && f.named && oneOf(text(f.begin), {u"nz", u"iif", u"switch", u"choose"});
                break;
            }
            case Frame::Total:
                n = leaf(Node::Total, f.begin, closeEnd);
                m_nodes[size_t(n)].a = parts == 1 ? part(0) : -1;
                break;
            case Frame::Format:
                if (m_mysql && parts == 2 && part(0) >= 0 && part(1) >= 0 && m_nodes[size_t(part(1))].null) {
                    // A Null pattern: the server writes the value as it is
                    // (rewriteAccessFunctions), a date joined with & as any.
                    n = leaf(Node::Pass, f.begin, closeEnd);
                    m_nodes[size_t(n)].a = int(m_links.size());
                    m_nodes[size_t(n)].b = 1;
                    m_links.push_back(part(0));
                    break;
                }
                if (parts >= 2 && part(0) >= 0) {
                    const std::optional<QString> pattern = part(1) >= 0 ? textOf(part(1)) : std::nullopt;
                    m_nodes[size_t(part(0))].role |=
                        pattern && mySqlNumberPattern(*pattern) ? kCounted : kFormatted;
                }
                n = leaf(Node::Text, f.begin, closeEnd);
                break;
            default: n = leaf(Node::Value, f.begin, closeEnd);
            }
        }
        // The arguments (bits) whose kind the function reads: on the server
        // those it is told (by the call's count), on the local file those it
        // reads as the text they are.
        const bool named = f.kind == Frame::Call && f.named;
        const unsigned char reads = named && m_mysql ? argumentsRead(text(f.begin), parts) : 0;
        const unsigned char texts = named ? textRead(text(f.begin), parts) : 0;
        for (size_t i = 0; i < parts && i < 8; ++i) {
            if ((reads >> i) & 1 && part(i) >= 0) m_nodes[size_t(part(i))].role |= kRead;
            if ((texts >> i) & 1 && part(i) >= 0) m_nodes[size_t(part(i))].role |= kText;
        }
        // A window's call (Sum(x) OVER …) is written with its window.
        m_nodes[size_t(n)].finite =
            f.finite && !(closeEnd < size() && tok(closeEnd).kind == Tok::Word && oneOf(text(closeEnd), {u"over", u"filter"}));
        m_parts.resize(f.partBase);
        m_frames.pop_back();
        operand(n);
    }

    // The text a node is, when it is one quoted text.
    std::optional<QString> textOf(int n) const {
        const Node& x = m_nodes[size_t(n)];
        if (x.end != x.begin + 1 || tok(x.begin).kind != Tok::Text) return std::nullopt;
        return sqltext::textLiteral(text(x.begin), m_backslash);
    }

    // ------------------------------------------------------------ kinds

    // From the outermost expressions in: which parts' being dates matters,
    // and so which columns the engine is asked about.
    void markNeeded() {
        for (size_t i = m_nodes.size(); i-- > 0;) {
            m_pass.step();
            Node& x = m_nodes[i];
            x.needed = x.needed || x.role != 0;
            const bool need = x.needed;
            switch (x.kind) {
            case Node::Binary:
                m_nodes[size_t(x.a)].needed = m_nodes[size_t(x.b)].needed = true;
                break;
            case Node::Sign:
                if (x.op == Op::Sub || need) m_nodes[size_t(x.a)].needed = true;
                break;
            case Node::Link:
            case Node::Total:
                if (need && x.a >= 0) m_nodes[size_t(x.a)].needed = true;
                break;
            case Node::Pass:
                if (need)
                    for (int l = x.a; l < x.a + x.b; ++l) m_nodes[size_t(m_links[size_t(l)])].needed = true;
                break;
            default: break;
            }
        }
        // The columns to ask about, each once, in the order of the text.
        for (Node& x : m_nodes) {
            m_pass.step();
            if (x.kind != Node::Column || !x.needed || x.scope < 0) continue;
            Scope& scope = m_scopes[size_t(x.scope)];
            const QString key = m_st.text(x.begin, x.end).toLower();
            auto it = scope.columnIndex.constFind(key);
            if (it == scope.columnIndex.cend()) {
                it = scope.columnIndex.insert(key, int(scope.columns.size()));
                scope.columns.emplace_back(x.begin, x.end);
            }
            x.b = it.value();
        }
    }

    // Asks the engine which of each SELECT's columns are dates: all of them
    // at once, one by one (a few) when that does not prepare. Each ask is a
    // statement made of the statement's tokens (the columns, the FROM clause,
    // a WITH clause before them) and written by the rewrites after this one,
    // never read from a string; its work is the statement's, under its clock
    // and "Cancelar". What the asks write is bounded (a text of many
    // SELECTs, nested FROM clauses), charged as it is written: past that
    // the statement is refused rather than read with dates untold.
    void askEngine(const DateColumnsProbe& probe) {
        static constexpr int kSingles = 16;
        static constexpr int kAsks = 64;
        TextPass written(m_pass, 16 * qint64(m_st.typed().size()) + 65536, dateColumnsRefusedText);
        int singles = 0, asks = 0;
        const Engine engine = m_mysql ? Engine::MySql : Engine::Sqlite;
        // The statement's WITH clause goes before each ask's SELECT.
        const qsizetype prefix =
            size() > 0 && tok(0).kind == Tok::Word && text(0).compare(u"with", Qt::CaseInsensitive) == 0 &&
                    m_firstSelect > 0
                ? m_firstSelect
                : 0;
        // Tokens [from, to) of the statement, the gap before the first left
        // out.
        const auto put = [&](sqltext::TokenWriter& out, qsizetype from, qsizetype to) {
            for (qsizetype k = from; k < to; ++k) {
                Token t = tok(k);
                if (k == from) t.gapSize = 0;
                out.copy(t);
            }
        };
        const auto begin = [&](sqltext::TokenWriter& out) {
            for (qsizetype k = 0; k < prefix; ++k) out.copy(tok(k));
            if (prefix > 0) out.copyGap(tok(prefix));
        };
        // A SELECT's columns, each `named` on the server, and its FROM
        // clause with the blanks after it.
        const auto select = [&](sqltext::TokenWriter& out, const Scope& scope, qsizetype first, qsizetype last,
                                bool named) {
            out.write(u"SELECT ");
            for (qsizetype c = first; c < last; ++c) {
                if (c > first) out.write(u", ");
                put(out, scope.columns[size_t(c)].first, scope.columns[size_t(c)].second);
                if (named) out.write(QStringLiteral(" AS pellavo_c%1").arg(c));
            }
            const sqltext::SelectMap::Select& q = m_map.selects[size_t(&scope - m_scopes.data())];
            out.write(u" ");
            put(out, q.from, q.fromEnd);
            if (q.fromEnd < size()) out.copyGap(tok(q.fromEnd));
        };
        const auto send = [&](sqltext::Statement& ask) {
            if (++asks > kAsks) raise(err::ReadOnlyRefused, dateColumnsRefusedText());
            rewriteAccessSql(ask, engine);
            return probe(ask.text(), written);
        };
        const auto askable = [&](const Scope& scope) {
            const sqltext::SelectMap::Select& q = m_map.selects[size_t(&scope - m_scopes.data())];
            return !scope.columns.empty() && q.from >= 0 && q.fromEnd >= q.from;
        };
        std::vector<bool> told(m_scopes.size(), false);
        // On the server every ask is a round trip: the SELECTs are asked
        // together, each as a derived table of its columns under names of
        // their own, once per statement. One that does not prepare alone (a
        // column of the query around it) makes them be asked one by one.
        if (m_mysql && std::count_if(m_scopes.begin(), m_scopes.end(), askable) > 1) {
            sqltext::Statement all(m_backslash, written);
            size_t columns = 0;
            {
                sqltext::TokenWriter out(all);
                // Room for what it may hold within the asks' bound, as it
                // holds a token of a few characters at least.
                qsizetype tokens = prefix + 3;
                for (size_t i = 0; i < m_scopes.size(); ++i)
                    if (askable(m_scopes[i]))
                        tokens += 6 + 5 * qsizetype(m_scopes[i].columns.size()) + m_map.selects[i].fromEnd -
                                  m_map.selects[i].from;
                out.reserve(std::min<qsizetype>(tokens, written.outputBound() / 2));
                begin(out);
                out.write(u"SELECT * FROM ");
                bool first = true;
                for (size_t i = 0; i < m_scopes.size(); ++i) {
                    const Scope& scope = m_scopes[i];
                    if (!askable(scope)) continue;
                    out.write(first ? u"(" : u", (");
                    first = false;
                    select(out, scope, 0, qsizetype(scope.columns.size()), true);
                    out.write(QStringLiteral(") AS pellavo_s%1").arg(i));
                    columns += scope.columns.size();
                }
                out.finish(false);
            }
            const std::vector<ColumnKind> kinds = send(all);
            if (kinds.size() == columns) {
                size_t at = 0;
                for (size_t i = 0; i < m_scopes.size(); ++i) {
                    Scope& scope = m_scopes[i];
                    if (!askable(scope)) continue;
                    scope.kinds.assign(kinds.begin() + qsizetype(at), kinds.begin() + qsizetype(at + scope.columns.size()));
                    at += scope.columns.size();
                    told[i] = true;
                }
            }
        }
        for (size_t i = 0; i < m_scopes.size(); ++i) {
            Scope& scope = m_scopes[i];
            m_pass.step();
            if (scope.columns.empty() || told[i]) continue;
            scope.kinds.assign(scope.columns.size(), ColumnKind::Other);
            if (!askable(scope)) continue;
            const auto ask = [&](qsizetype first, qsizetype last) {
                sqltext::Statement one(m_backslash, written);
                {
                    sqltext::TokenWriter out(one);
                    begin(out);
                    select(out, scope, first, last, false);
                    out.finish(false);
                }
                return send(one);
            };
            const std::vector<ColumnKind> kinds = ask(0, qsizetype(scope.columns.size()));
            if (kinds.size() == scope.columns.size()) {
                scope.kinds = kinds;
                continue;
            }
            for (size_t c = 0; c < scope.columns.size() && singles < kSingles; ++c, ++singles) {
                const std::vector<ColumnKind> one = ask(qsizetype(c), qsizetype(c) + 1);
                if (one.size() == 1) scope.kinds[c] = one[0];
            }
        }
    }

    // ------------------------------------------------------------ writing

    // Edits at one place are ordered by the node they belong to and, of one
    // node, by their level: its own pieces inside, the date check of the
    // server around them, then what a function reading it writes around
    // it, then what its role writes (see kRead, kJoined…).
    enum Level : long { Own, Checked, Told, Role };
    static long orderOf(int n, Level level) { return 4L * n + level; }
    // At one place: closings (innermost first), then openings (outermost
    // first), then what replaces tokens.
    enum Rank : qint64 { Closing, Opening, Replacing };
    static qint64 ranked(Rank rank, long order) { return (qint64(rank) << 40) + order; }
    // Before token `at` (after its gap), and after the tokens before `end`.
    void opening(qsizetype at, const QString& text, long order) {
        m_edits.edit(sqltext::beforeToken(at), sqltext::beforeToken(at), ranked(Opening, -order)).words(text);
    }
    void closing(qsizetype end, const QString& text, long order) {
        m_edits.edit(sqltext::beforeGap(end), sqltext::beforeGap(end), ranked(Closing, order)).words(text);
    }
    // In place of tokens [at, end), after the gap of the first; the gaps
    // between them stay.
    void replacing(qsizetype at, qsizetype end, const QString& text) {
        for (qsizetype k = at; k < end; ++k) {
            m_edits.edit(sqltext::beforeToken(k), sqltext::beforeGap(k + 1), ranked(Replacing, 0));
            if (k == at) m_edits.words(text);
        }
    }
    void around(int n, const QString& before, const QString& after, Level level = Role) {
        const Node& x = m_nodes[size_t(n)];
        if (!before.isEmpty()) opening(x.begin, before, orderOf(n, level));
        if (!after.isEmpty()) closing(x.end, after, orderOf(n, level));
    }
    // Node n becomes before + a + between + b + after.
    void operation(int n, const QString& before, const QString& between, const QString& after) {
        const Node& x = m_nodes[size_t(n)];
        if (!before.isEmpty()) opening(x.begin, before, orderOf(n, Own));
        replacing(x.opAt, x.opAt + 1, between);
        if (!after.isEmpty()) closing(x.end, after, orderOf(n, Own));
    }

    void dayNumber(int n) {
        if (m_mysql)
            around(n, QStringLiteral("((") + secondsOf(n), QStringLiteral(") - %1) / 86400e0)").arg(kDayZeroSeconds));
        else
            around(n, QStringLiteral("vbdaynumber("), QStringLiteral(")"));
    }

    // On the server, what opens a date's seconds as Access counts them
    // (plus TO_SECONDS's count at 30/12/1899): before that day Access counts
    // the time of the day back (-1,25 is 29/12/1899 06:00), the server
    // forwards, so the date is read anew (vbseconds, in the server's words
    // in rewriteAccessFunctions) unless it is today or a #…# literal from
    // 30/12/1899 on, whose seconds are the server's.
    QString secondsOf(int n) const {
        const Node& x = m_nodes[size_t(n)];
        bool fromDayZero = x.kind == Node::Today;
        if (x.kind == Node::Date && x.end == x.begin + 1 && tok(x.begin).kind == Tok::Date) {
            const QStringView written = text(x.begin);
            const std::optional<QString> literal = accessDateLiteral(written.mid(1, written.size() - 2));
            fromDayZero = literal && QStringView(*literal).mid(1) >= u"1899-12-30";
        }
        return fromDayZero ? QStringLiteral("TO_SECONDS(") : QStringLiteral("vbseconds(");
    }

    // The node that is item `i` of SELECT `s` whole (its one expression, up
    // to the name it takes), or -1: where the item lies is the statement's
    // map's, which expression it is the reading's.
    int itemNode(size_t s, size_t i) const {
        const int n = m_scopes[s].items[i];
        if (n < 0) return -1;
        const sqltext::SelectMap::Item& item = m_map.selects[s].items[i];
        const Node& x = m_nodes[size_t(n)];
        return x.begin == item.first && x.end == item.end ? n : -1;
    }

    void write() {
        // A #…# literal standing as a select item, named or not, is shown.
        for (size_t s = 0; s < m_scopes.size(); ++s)
            for (size_t i = 0; i < m_scopes[s].items.size(); ++i) {
                m_pass.step();
                if (const int n = itemNode(s, i); n >= 0) {
                    shownLiteral(n);
                    m_nodes[size_t(n)].item = true;
                }
            }
        // What each part is, the inner ones first.
        for (size_t i = 0; i < m_nodes.size(); ++i) {
            m_pass.step();
            kindOf(int(i));
        }
        // On the server, days counted on from a date ± n are counted in its
        // seconds: the date is written once, at the end of the run.
        if (m_mysql) {
            for (Node& x : m_nodes) {
                m_pass.step();
                if (x.kind == Node::Binary && countsDays(x)) m_nodes[size_t(dateOperand(x))].chained = true;
            }
            for (Node& x : m_nodes)
                if (x.chained && !(x.kind == Node::Binary && countsDays(x))) x.chained = false;
        }
        // On the local file an operation's result is checked against the
        // Double's range (vbfinite) where it ends a run of operations of its
        // kind: a run's overflow carries on to its end (an infinity stays one
        // through + and - of numbers, and through * and / by a number other
        // than 0, where SQLite gives Null), and checks nested along the run
        // would nest calls as deep as it is long, past what SQLite's parser
        // reads. A sum of products checks each product. Likewise a run of
        // a Currency's + and - is one call (vbcurrencysum), of at most
        // kMostCurrencyTerms terms (SQLite takes 127 arguments).
        for (Node& x : m_nodes) {
            m_pass.step();
            if (x.kind != Node::Binary) continue;
            for (const int side : {x.a, x.b}) {
                Node& o = m_nodes[size_t(side)];
                if (o.kind != Node::Binary || o.currency != x.currency) continue;
                if (x.currency && additive(x.op) && additive(o.op)) {
                    if (o.terms >= kMostCurrencyTerms) continue;
                    o.inner = true;
                    x.terms = std::max(x.terms, o.terms + 1);
                } else if ((additive(x.op) && additive(o.op)) || (multiplicative(x.op) && multiplicative(o.op))) {
                    o.inner = true;
                }
            }
        }
        for (size_t i = 0; i < m_nodes.size(); ++i) {
            m_pass.step();
            writeNode(int(i));
        }
        nameItems();
    }

    // A select item of one expression and no name that the local file's
    // words now write (vbfinite, a Currency's operation) is named as typed:
    // the engine names it by its text, and the report's grid, totals and
    // stored settings by that name.
    void nameItems() {
        if (m_renamed.empty()) return;
        std::sort(m_renamed.begin(), m_renamed.end());
        m_pass.step(qsizetype(m_renamed.size()));
        for (size_t s = 0; s < m_scopes.size(); ++s)
            for (size_t i = 0; i < m_scopes[s].items.size(); ++i) {
                m_pass.step();
                const int r = m_map.selects[s].items[i].name < 0 ? itemNode(s, i) : -1;
                if (r < 0) continue;
                const Node& x = m_nodes[size_t(r)];
                const auto it = std::lower_bound(m_renamed.begin(), m_renamed.end(), x.begin);
                if (it == m_renamed.end() || *it >= x.end) continue;
                // After every closing there.
                m_edits
                    .edit(sqltext::beforeGap(x.end), sqltext::beforeGap(x.end), ranked(Closing, (qint64(1) << 40) - 1))
                    .words(u" AS ")
                    .name(sqltext::beforeToken(x.begin), sqltext::beforeGap(x.end));
            }
    }

    // On the server, Nz, IIf, Switch or Choose passing on a date beside
    // what is not one (Nz of one value passes an empty text for Null).
    bool mixedPass(const Node& x) const {
        if (!m_mysql || x.kind != Node::Pass || !x.date) return false;
        const QStringView w = text(x.begin);
        if (!oneOf(w, {u"nz", u"iif", u"switch", u"choose"})) return false;
        if (x.b == 1 && w.compare(u"nz", Qt::CaseInsensitive) == 0) return true;
        for (int l = x.a; l < x.a + x.b; ++l) {
            const Node& v = m_nodes[size_t(m_links[size_t(l)])];
            if (!v.date && !v.null) return true;
        }
        return false;
    }

    // A date ± days: a date from a date (or a date + a date).
    bool countsDays(const Node& x) const { return x.kind == Node::Binary && x.date; }
    int dateOperand(const Node& x) const { return m_nodes[size_t(x.a)].date ? x.a : x.b; }

    void kindOf(int n) {
        Node& x = m_nodes[size_t(n)];
        const auto at = [&](int i) -> const Node& { return m_nodes[size_t(i)]; };
        switch (x.kind) {
        case Node::Text: x.text = true; break;
        case Node::Date:
        case Node::Today: x.date = true; break;
        case Node::Column: {
            const bool told = x.needed && x.scope >= 0 && x.b >= 0 &&
                              size_t(x.b) < m_scopes[size_t(x.scope)].kinds.size();
            const ColumnKind k = told ? m_scopes[size_t(x.scope)].kinds[size_t(x.b)] : ColumnKind::Other;
            x.date = k == ColumnKind::Date;
            x.text = k == ColumnKind::Text;
            x.number = k == ColumnKind::Number;
            x.currency = k == ColumnKind::Currency;
            break;
        }
        case Node::Link:
            if (x.a < 0) break;
            x.date = at(x.a).date;
            x.text = at(x.a).text;
            x.number = at(x.a).number;
            x.currency = at(x.a).currency;
            break;
        case Node::Total: x.currency = x.a >= 0 && at(x.a).currency; break;
        case Node::Pass: {
            for (int l = x.a; l < x.a + x.b && !x.date; ++l) x.date = at(m_links[size_t(l)]).date;
            // A text when every value it passes on is one (IIf(c, 'a', 'b')),
            // a Currency when one is and the others are too, or Null or a
            // whole number (Nz(Sum(importe), 0)).
            x.text = x.currency = x.b > 0 && !x.date;
            bool currency = false;
            for (int l = x.a; l < x.a + x.b; ++l) {
                const Node& v = at(m_links[size_t(l)]);
                x.text = x.text && v.text;
                x.someText = x.someText || (v.text && !x.date);
                x.currency = x.currency && (v.currency || v.null || wholeNumber(v));
                currency = currency || v.currency;
            }
            x.currency = x.currency && currency;
            break;
        }
        case Node::Sign:
            x.date = at(x.a).date && x.op == Op::Add;
            x.currency = at(x.a).currency;
            break;
        case Node::Binary: {
            const Node &a = at(x.a), &b = at(x.b);
            if (x.op == Op::Add && a.text && b.text) x.text = true;
            else if ((a.date || b.date) && (x.op == Op::Add || x.op == Op::Sub)) x.date = x.op == Op::Add || !(a.date && b.date);
            else x.currency = !x.count && keepsCurrency(x.op, a, b);
            break;
        }
        default: break;
        }
    }

    // A whole number written as such (2, -2, (2)): Access's Integer or Long,
    // which a Currency keeps its kind beside.
    bool wholeNumber(const Node& node) const {
        const Node* x = &node;
        while (x->kind == Node::Sign || (x->kind == Node::Link && x->a >= 0)) x = &m_nodes[size_t(x->a)];
        if (x->kind != Node::Value || x->end != x->begin + 1 || tok(x->begin).kind != Tok::Number) return false;
        const QStringView digits = text(x->begin);
        return std::all_of(digits.begin(), digits.end(), [](QChar c) { return c.isDigit(); });
    }

    // Whether a op b is a Currency, as Access keeps one: a Currency plus or
    // minus a Currency or a whole number, times a whole number; Null beside
    // it is Null. Anything else (/, a Double, a date, a text) is not.
    bool keepsCurrency(Op op, const Node& a, const Node& b) const {
        if (!a.currency && !b.currency) return false;
        if (a.text || b.text || a.date || b.date) return false;
        const auto whole = [&](const Node& v) { return v.null || wholeNumber(v); };
        if (op == Op::Add || op == Op::Sub) return (a.currency || whole(a)) && (b.currency || whole(b));
        if (op == Op::Mul) return (a.currency && whole(b)) || (b.currency && whole(a));
        return false;
    }

    void writeNode(int n) {
        const Node& x = m_nodes[size_t(n)];
        switch (x.kind) {
        case Node::Today:
            // The server's DATE() takes a value: its current date is CURDATE().
            if (m_mysql) replacing(x.begin, x.end, QStringLiteral("CURDATE()"));
            break;
        case Node::Sign:
            if (m_nodes[size_t(x.a)].date && x.op != Op::Add) dayNumber(x.a);
            if (x.op != Op::Add) readsText(x.a);
            break;
        case Node::Binary: arithmetic(n); break;
        default: break;
        }
        if (x.finite) finite(n);
        if (m_mysql && (x.role & kRead)) told(n);
        else if (x.role & kShown) shownDate(n);
        // A date read as a text is the one CStr writes (the server's Len
        // writes it itself, told it is a date).
        if (mixedPass(x)) {
            // On the server Nz, IIf, Switch and Choose of a date and a text
            // give the server's text of the date: shown, joined or read as a
            // text, each date they pass on is written as CStr writes it, and
            // the other values as they are (Nz(fecha, 0) & '|' is "0|").
            if (x.item || (x.role & (kJoined | kText)))
                for (int l = x.a; l < x.a + x.b; ++l)
                    if (m_nodes[size_t(m_links[size_t(l)])].date) joinedDate(m_links[size_t(l)]);
        } else if (x.date && (x.role & kText) && !(m_mysql && (x.role & kRead))) {
            joinedDate(n);
        } else if (x.date && (x.role & kJoined)) {
            joinedDate(n);
        }
        // Format: the server writes a date under a date pattern, its day
        // number under a number pattern.
        if (x.date && (x.role & kFormatted) && m_mysql)
            around(n, QStringLiteral("CAST(("), QStringLiteral(") AS DATETIME)"));
        if (x.date && (x.role & kCounted) && m_mysql) dayNumber(n);
        // A Currency joined or formatted keeps its four decimals: on the
        // local file its Double is marked as one (vbcurrency); on the server
        // a number pattern writes the DECIMAL it holds as it is, and & its
        // digits as CStr writes a Currency (no zeros after the last
        // decimal, the program's decimal mark).
        if (x.currency && (x.role & (kJoined | kFormatted | kCounted)) && !m_mysql)
            around(n, QStringLiteral("vbcurrency("), QStringLiteral(")"));
        if (x.currency && (x.role & kCounted) && m_mysql)
            around(n, QStringLiteral("CAST(("), QStringLiteral(") AS DECIMAL(65,4))"));
        if (x.currency && (x.role & kJoined) && m_mysql) {
            const QString digits = QStringLiteral("TRIM(TRAILING '.' FROM TRIM(TRAILING '0' FROM CAST((");
            if (decimalMark() == u'.') around(n, digits, QStringLiteral(") AS CHAR)))"));
            else around(n, QStringLiteral("REPLACE(") + digits, QStringLiteral(") AS CHAR))), '.', '%1')").arg(decimalMark()));
        }
    }

    // On the local file, a result past the Double's range is error 6, as on
    // the server: SQLite writes an infinity, and Null for what is worked out
    // of one (infinity less infinity), so each operation checks its own
    // (vbfinite).
    void finite(int n) {
        around(n, QStringLiteral("vbfinite("), QStringLiteral(")"), Checked);
        m_renamed.push_back(m_nodes[size_t(n)].begin);
    }

    // On the server, what a function reads of its argument is written
    // around it where the rewrite knows it (a date as a DATETIME, a text, a
    // number), so the server's words for the function need not tell it
    // apart as they read.
    void told(int n, Level level = Told) {
        const Node& x = m_nodes[size_t(n)];
        if (x.date) around(n, QStringLiteral("CAST(("), QStringLiteral(") AS DATETIME)"), level);
        else if (x.text && x.kind != Node::Text) around(n, QStringLiteral("CONCAT("), QStringLiteral(")"), level);
        else if (x.number || x.currency) around(n, QStringLiteral("(0e0 + "), QStringLiteral(")"), level);
    }

    // An operand of Access's arithmetic (*, /, -, ^, \, Mod, the sign) the
    // statement tells is a text, read as CDbl reads it: '1,5' * 2 is 3,
    // 'abc' * 2 error 13, as in Access; the engine would read its first
    // digits. The local file's vbnumber reads a text so; on the server
    // vbtextnumber tells the function rewrite the value is a text
    // (rewriteAccessFunctions).
    void textNumber(int n) {
        around(n, m_mysql ? QStringLiteral("vbtextnumber(") : QStringLiteral("vbnumber("), QStringLiteral(")"), Own);
    }

    // An operand of Access's arithmetic read as CDbl reads it where the
    // statement tells it is a text (textNumber), and so is the value of
    // CVar, IIf, Choose, Switch or Nz when the one given is a text: '2,5'
    // in IIf(c, '2,5', 0) * 2 is 2,5, and a text not given is not read. The
    // server gives each of their values the one kind: there the texts IIf
    // and Nz may give are each read so (IF and IFNULL work out only the one
    // they give); Choose and Switch work out every choice and are read only
    // when each is a text.
    void readsText(int n) {
        const Node& x = m_nodes[size_t(n)];
        if (x.text || (x.someText && !m_mysql)) {
            textNumber(n);
            return;
        }
        if (!x.someText || x.kind != Node::Pass || !(tok(x.begin).isWord(u"iif") || tok(x.begin).isWord(u"nz")))
            return;
        for (int l = x.a; l < x.a + x.b; ++l)
            if (m_nodes[size_t(m_links[size_t(l)])].text) textNumber(m_links[size_t(l)]);
    }

    // A #…# literal shown as a value is a date: on the server a DATETIME
    // (its column one, also beside a date column in Nz, IIf or a UNION); on
    // the local file in brackets, which the date-column finder reads as a
    // date where a quoted text standing alone is a text.
    void shownDate(int n) {
        if (m_mysql) around(n, QStringLiteral("CAST("), QStringLiteral(" AS DATETIME)"), Told);
        else around(n, QStringLiteral("("), QStringLiteral(")"), Told);
    }

    void arithmetic(int n) {
        const Node& x = m_nodes[size_t(n)];
        const Node &na = m_nodes[size_t(x.a)], &nb = m_nodes[size_t(x.b)];
        // + of two texts joins them, as in Access ('1' + '1' is "11"); Null
        // with either side, as there.
        if (x.text) {
            if (m_mysql) operation(n, QStringLiteral("CONCAT("), QStringLiteral(", "), QStringLiteral(")"));
            else operation(n, QStringLiteral("("), QStringLiteral(" || "), QStringLiteral(")"));
            return;
        }
        // + of a text and what is not known as one: Access joins two texts,
        // reads a text beside a number as CDbl does (error 13 when it is no
        // number), and gives Null beside Null (vbplus, the server's words in
        // rewriteAccessFunctions). Null written as such stays the engine's.
        if (x.op == Op::Add && (na.text || nb.text) && !na.date && !nb.date && !na.null && !nb.null) {
            operation(n, QStringLiteral("vbplus("), QStringLiteral(", "), QStringLiteral(")"));
            if (m_mysql) {
                told(x.a, Own);
                told(x.b, Own);
            } else if (!x.inner) {
                finite(n);
            }
            return;
        }
        // A Currency worked out on the local file: in its ten-thousandths,
        // exact as Access keeps it (the server's DECIMAL is).
        if (x.currency && !m_mysql) {
            if (x.op == Op::Mul) {
                operation(n, QStringLiteral("vbcurrencytimes("), QStringLiteral(", "), QStringLiteral(")"));
            } else {
                // A run a + b - c is one call, vbcurrencysum(a, 1, b, -1, c):
                // its operators become the signs between its terms.
                const QString sign = x.op == Op::Add ? QStringLiteral(", 1, ") : QStringLiteral(", -1, ");
                if (x.inner) replacing(x.opAt, x.opAt + 1, sign);
                else operation(n, QStringLiteral("vbcurrencysum("), sign, QStringLiteral(")"));
            }
            m_renamed.push_back(x.begin);
            return;
        }
        // Access's /, and its other arithmetic, reads a text as CDbl reads
        // it: an operand the statement tells is a text is written so (a
        // text beside a date too: fecha + '0,5' is half a day on).
        if ((x.op != Op::Add || na.date || nb.date) && x.op != Op::Rem)
            for (const int side : {x.a, x.b}) readsText(side);
        // Access's / gives a Double: the server's, of whole numbers or
        // DECIMALs, keeps 4 decimals (51,4286 for 51,4285714285714).
        if (m_mysql && x.op == Op::Div && !x.count) replacing(x.opAt, x.opAt + 1, QStringLiteral("* 1e0 /"));
        const bool a = na.date, b = nb.date;
        // What may pass the Double's range: + and - of numbers, * and / of
        // numbers or day numbers (^, \ and Mod check their own).
        const bool overflows = !m_mysql && !x.count &&
                               (x.op == Op::Mul || x.op == Op::Div || ((x.op == Op::Add || x.op == Op::Sub) && !a && !b));
        if (overflows && !x.inner) finite(n);
        if (!a && !b) return;
        if (x.op != Op::Add && x.op != Op::Sub) {
            if (a) dayNumber(x.a);
            if (b) dayNumber(x.b);
            return;
        }
        if (!m_mysql) {
            if (x.op == Op::Add) operation(n, QStringLiteral("vbdateadd("), QStringLiteral(", "), QStringLiteral(")"));
            else if (a && b) operation(n, QStringLiteral("vbdays("), QStringLiteral(", "), QStringLiteral(")"));
            else operation(n, QStringLiteral("vbdatesub("), QStringLiteral(", "), QStringLiteral(")"));
            return;
        }
        if (x.op == Op::Sub && a && b) {
            operation(n, QStringLiteral("((") + secondsOf(x.a), QStringLiteral(") - ") + secondsOf(x.b),
                      QStringLiteral(")) / 86400e0)"));
            return;
        }
        serverDays(n);
    }

    // A date ± days on the server: the seconds since 30/12/1899 as Access
    // counts them (a number of days rounded to the second), a date again at
    // the end of a run of them,
    // where a day past 31/12/9999 or before 1/1/100 is error 6, as in Access.
    void serverDays(int n) {
        const Node& x = m_nodes[size_t(n)];
        const int date = dateOperand(x);
        const int other = date == x.a ? x.b : x.a;
        // The first date of the run counts its seconds from the server's
        // day 0 (TO_SECONDS), which the check below takes back.
        if (!m_nodes[size_t(date)].chained) around(date, secondsOf(date), QStringLiteral(")"), Own);
        // A number less a date is a date too (2 - fecha): its seconds are
        // the server's count of the date's, negated, so day 0's count is
        // added back twice. The number's seconds go around what reads it
        // (a text as CDbl reads it).
        const bool negated = x.op == Op::Sub && date == x.b;
        if (m_nodes[size_t(other)].date)
            around(other, QStringLiteral("(") + secondsOf(other), QStringLiteral(") - %1)").arg(kDayZeroSeconds), Own);
        else if (negated)
            around(other, QStringLiteral("(ROUND(("), QStringLiteral(") * 86400) + 2 * %1)").arg(kDayZeroSeconds), Checked);
        else
            around(other, QStringLiteral("ROUND(("), QStringLiteral(") * 86400)"), Checked);
        if (x.chained) return;
        // Which bounds the run may cross: adding a number written as such
        // that is not negative only goes forwards, taking one only back.
        bool forwards = false, back = false;
        for (int at = n;; at = dateOperand(m_nodes[size_t(at)])) {
            const Node& step = m_nodes[size_t(at)];
            const Node& days = m_nodes[size_t(step.a == dateOperand(step) ? step.b : step.a)];
            bool literal = false;
            const double count = days.kind == Node::Value ? m_st.text(days.begin, days.end).toDouble(&literal) : 0;
            const bool negated = step.op == Op::Sub && dateOperand(step) == step.b;
            if (!literal || days.date || count < 0 || negated) {
                forwards = back = true;
            } else {
                forwards = forwards || step.op == Op::Add;
                back = back || step.op == Op::Sub;
            }
            if (!m_nodes[size_t(dateOperand(step))].chained) break;
        }
        // Each bound checked as mySqlExactDouble checks 2^53: t times 2^984
        // passes the largest DOUBLE exactly when |t| reaches 2^40; t is the
        // seconds shifted so that the first second past the bound is 2^40
        // (or -2^40), and every product and quotient is exact below it.
        constexpr qint64 kReach = qint64(1) << 40;
        constexpr qint64 kPast = qint64(2958466) * 86400;       // 1/1/10000, the first second past 31/12/9999
        // The seconds as Access counts them: 1/1/100 is -657434 days and up
        // to its 23:59:59 more back, 31/12/99 at 00:00 the first past it.
        constexpr qint64 kBefore = qint64(-657435) * 86400;  // 00:00 on 31/12/99
        const auto plus = [](qint64 c) {
            return c < 0 ? QStringLiteral(" - %1").arg(-c) : QStringLiteral(" + %1").arg(c);
        };
        // The text's value is the seconds since day 0 less `shift`: at first
        // TO_SECONDS's own count.
        qint64 shift = -kDayZeroSeconds.toLongLong();
        // The date of those seconds (vbdate, in the server's words in
        // rewriteAccessFunctions).
        QString before = QStringLiteral("vbdate("), after;
        for (const qint64 bound : {forwards ? kPast - kReach : 0, back ? kBefore + kReach : 0}) {
            if (bound == 0) continue;
            before += u'(';
            after += plus(shift - bound) + QStringLiteral(") * POW(2,984) / POW(2,984)");
            shift = bound;
        }
        around(n, before, after + plus(shift) + QStringLiteral(")"), Checked);
    }

    // A date joined with & as Access writes it: day/month/year, the time
    // after it but at midnight, the time alone on day 0 (00:00:00 at its
    // midnight).
    void joinedDate(int n) {
        if (!m_mysql) {
            around(n, QStringLiteral("vbdatetext("), QStringLiteral(")"));
            return;
        }
        around(n, QStringLiteral("TRIM(TRAILING ' 00:00:00' FROM TRIM(LEADING '30/12/1899 ' FROM DATE_FORMAT("),
               QStringLiteral(", '%d/%m/%Y %T')))"));
    }

    // The statement written anew: its tokens, with the words of the edits
    // before, after and in place of them.
    void apply() {
        if (m_edits.empty()) return;
        sqltext::TokenWriter out(m_st);
        sqltext::writeEdited(out, m_edits);
        out.finish();
    }

    sqltext::Statement& m_st;
    bool m_mysql;
    bool m_backslash;
    TextPass& m_pass;
    std::vector<Node> m_nodes;
    std::vector<int> m_links;     // the arguments a Pass node takes its kind from
    sqltext::SelectMap m_map;
    std::vector<Scope> m_scopes;  // one per SELECT of the map
    std::vector<Frame> m_frames;
    std::vector<int> m_operands;  // of the expressions being read, all levels
    std::vector<PendingOp> m_ops;
    std::vector<int> m_parts;     // per level: the first expression of each comma-separated part
    sqltext::PlaceEdits m_edits;  // recorded by write(), written by apply()
    std::vector<qsizetype> m_renamed;  // local file: where a node written anew begins (see nameItems)
    qsizetype m_firstSelect = -1;  // the statement's own SELECT (its token)
};

// Whether the statement may hold anything rewriteAccessDates writes anew:
// an operator, a Format or a date literal, a function or a Like reading a
// text, on the local file a call whose result it checks, or on the server a
// word naming a date, a function that reads what its argument is, or Nz,
// IIf, Switch or Choose.
bool mayHoldDates(const sqltext::Statement& st, bool mysql) {
    TextPass& pass = st.pass();
    for (const Token& t : st.tokens()) {
        pass.step();
        if (t.kind == Tok::Amp || t.kind == Tok::Date) return true;
        if (t.kind == Tok::Other && t.size == 1 && QStringView(u"+-*/\\^%").contains(*t.at)) return true;
        if (t.kind != Tok::Word) continue;
        if (t.isWord(u"mod")) return true;
        if (!mysql && mayOverflow(t.text())) return true;
        // What reads a text (a date as CStr writes it), and on the server
        // what passes a date on beside a text.
        if (textRead(t.text(), 8) || t.isWord(u"like")) return true;
        if (mysql && sqltext::oneOf(t.text(), {u"nz", u"iif", u"switch", u"choose"})) return true;
        // A Format: the dates it reads on the server, and a Currency it
        // writes with its four decimals on both engines.
        if (t.text().contains(u"format", Qt::CaseInsensitive)) return true;
        if (mysql && t.text().contains(u"date", Qt::CaseInsensitive)) return true;
    }
    // The server: the functions that read what their argument is
    // (argumentsRead).
    if (!mysql) return false;
    const std::vector<Token>& toks = st.tokens();
    for (size_t k = 0; k + 1 < toks.size(); ++k) {
        pass.step();
        const Token& t = toks[k];
        if (t.kind == Tok::Word && toks[k + 1].kind == Tok::Open && argumentsRead(t.text(), 8) != 0) return true;
    }
    return false;
}

// ------------------------------------------------------------ SQLite

// The day number of a date in the stored form ('yyyy-MM-dd', or with
// " HH:mm:ss"), read straight from its text, as CDbl reads the date.
bool storedDayNumber(const char* p, int n, double& day) {
    if (n != 10 && !(n == 19 && p[10] == ' ')) return false;
    const auto digits = [p](int at, int count, int& v) {
        v = 0;
        for (int i = at; i < at + count; ++i) {
            if (p[i] < '0' || p[i] > '9') return false;
            v = v * 10 + (p[i] - '0');
        }
        return true;
    };
    int y, mo, d, h = 0, mi = 0, sec = 0;
    if (!digits(0, 4, y) || p[4] != '-' || !digits(5, 2, mo) || p[7] != '-' || !digits(8, 2, d) ||
        !QDate::isValid(y, mo, d))
        return false;
    if (n == 19 && (!digits(11, 2, h) || p[13] != ':' || !digits(14, 2, mi) || p[16] != ':' ||
                    !digits(17, 2, sec) || h > 23 || mi > 59 || sec > 59))
        return false;
    static const qint64 dayZero = vbZeroDate().toJulianDay();
    const double days = double(QDate(y, mo, d).toJulianDay() - dayZero);
    const double fraction = (h * 3600 + mi * 60 + sec) / 86400.0;
    day = days < 0 ? days - fraction : days + fraction;
    return true;
}

// A value as Access's arithmetic reads it: a date (an ISO text of the
// file) as its day number, a text in the program's locale.
std::optional<double> dayValue(sqlite3_value* v) {
    switch (sqlite3_value_type(v)) {
    case SQLITE_NULL: return std::nullopt;
    case SQLITE_INTEGER: return double(sqlite3_value_int64(v));
    case SQLITE_FLOAT: return sqlite3_value_double(v);
    default: {
        const char* p = reinterpret_cast<const char*>(sqlite3_value_text(v));
        const int n = sqlite3_value_bytes(v);
        if (double day; storedDayNumber(p, n, day)) return day;
        const QVariant d = dateFromIsoText(p, n);
        return CDbl(d.isValid() ? d : QVariant(QString::fromUtf8(p, n)));
    }
    }
}

// The date of a day number, in the stored form; Access's dates run from
// 1/1/100 to 31/12/9999.
void resultDay(sqlite3_context* ctx, double day) {
    const QDateTime d = serialToDate(day);
    if (d.date().year() < 100 || d.date().year() > 9999) raise(err::Overflow);
    char buf[24];
    sqlite3_result_text(ctx, buf, isoTextOfDate(QVariant(d), buf), SQLITE_TRANSIENT);
}

template <int Sign>
void fnDatePlus(sqlite3_context* ctx, int, sqlite3_value** argv) {
    runAccessFunction(ctx, [&] {
        const std::optional<double> a = dayValue(argv[0]), b = dayValue(argv[1]);
        if (!a || !b) sqlite3_result_null(ctx);
        else resultDay(ctx, *a + Sign * *b);
    });
}

void fnDays(sqlite3_context* ctx, int, sqlite3_value** argv) {
    runAccessFunction(ctx, [&] {
        const std::optional<double> a = dayValue(argv[0]), b = dayValue(argv[1]);
        if (!a || !b) sqlite3_result_null(ctx);
        else sqlite3_result_double(ctx, *a - *b);
    });
}

void fnDayNumber(sqlite3_context* ctx, int, sqlite3_value** argv) {
    runAccessFunction(ctx, [&] {
        const std::optional<double> a = dayValue(argv[0]);
        if (!a) sqlite3_result_null(ctx);
        else sqlite3_result_double(ctx, *a);
    });
}

// A date as & writes it (CStr: day/month/year, the time after it but at
// midnight, the time alone on 30/12/1899); any other value goes on as it
// is. The stored forms are rearranged as they are, others go through CStr.
void fnDateText(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) != SQLITE_TEXT) {
        sqlite3_result_value(ctx, argv[0]);
        return;
    }
    const char* p = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
    const int n = sqlite3_value_bytes(argv[0]);
    const QVariant d = dateFromIsoText(p, n);
    if (!d.isValid()) {
        sqlite3_result_value(ctx, argv[0]);
        return;
    }
    if ((n == 10 || (n == 19 && p[10] == ' ')) && std::memcmp(p, "1899-12-30", 10) != 0) {
        char out[19];
        std::memcpy(out, p + 8, 2);
        out[2] = '/';
        std::memcpy(out + 3, p + 5, 2);
        out[5] = '/';
        std::memcpy(out + 6, p, 4);
        const bool time = n == 19 && std::memcmp(p + 11, "00:00:00", 8) != 0;
        if (time) std::memcpy(out + 10, p + 10, 9);
        sqlite3_result_text(ctx, out, time ? 19 : 10, SQLITE_TRANSIENT);
        return;
    }
    runAccessFunction(ctx, [&] {
        const QByteArray u = CStr(QVariant(CDate(d))).toUtf8();
        sqlite3_result_text(ctx, u.constData(), int(u.size()), SQLITE_TRANSIENT);
    });
}

// vbfinite(x): x, or error 6 where it is past the Double's range (an
// infinity), as the server's arithmetic stops there.
void fnFinite(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_FLOAT && !std::isfinite(sqlite3_value_double(argv[0]))) {
        runAccessFunction(ctx, [] { raise(err::Overflow); });
        return;
    }
    sqlite3_result_value(ctx, argv[0]);
}

}  // namespace

QString dateColumnsRefusedText() {
    return QStringLiteral("La consulta del reporte hace cuentas con columnas en demasiadas consultas (SELECT) para "
                          "averiguar cuáles son fechas, y no se ejecuta. Escríbala con menos subconsultas.");
}

QString rewriteAccessDates(const QString& sql, Engine engine, const DateColumnsProbe& probe) {
    return rewriteAccessDates(sql, engine, probe, engine == Engine::MySql);
}

QString rewriteAccessDates(const QString& sql, Engine engine, const DateColumnsProbe& probe, bool backslash) {
    TextPass pass(sql.size());
    return rewriteAccessDates(sql, engine, probe, backslash, pass);
}

QString rewriteAccessDates(const QString& sql, Engine engine, const DateColumnsProbe& probe, bool backslash,
                           TextPass& pass) {
    sqltext::Statement st(sql, backslash, pass);
    rewriteAccessDates(st, engine, probe);
    return st.text();
}

void rewriteAccessDates(sqltext::Statement& st, Engine engine, const DateColumnsProbe& probe) {
    const bool mysql = engine == Engine::MySql;
    if (!mayHoldDates(st, mysql)) return;
    Dates(st, mysql, st.pass()).rewrite(probe);
}

int registerAccessDateFunctions(sqlite3* db) {
    struct Def {
        const char* name;
        int nArg;
        void (*fn)(sqlite3_context*, int, sqlite3_value**);
    };
    static const Def kFunctions[] = {
        {"vbdateadd", 2, fnDatePlus<1>},  {"vbdatesub", 2, fnDatePlus<-1>}, {"vbdays", 2, fnDays},
        {"vbdaynumber", 1, fnDayNumber}, {"vbdatetext", 1, fnDateText},  {"vbfinite", 1, fnFinite},
    };
    for (const Def& d : kFunctions) {
        const int rc = sqlite3_create_function_v2(db, d.name, d.nArg, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                                                  d.fn, nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK) return rc;
    }
    return SQLITE_OK;
}

}  // namespace pellavo::db
