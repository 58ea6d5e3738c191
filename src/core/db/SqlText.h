// Reading SQL text: its tokens, and what the columns of a select list are
// made of.
#pragma once
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <initializer_list>
#include <optional>
#include <utility>
#include <vector>

namespace pellavo::db::sqltext {

inline bool isWordChar(QChar c) { return c.isLetterOrNumber() || c == u'_' || c == u'$'; }

// Whether `w` is `name`, or one of `names`, without regard to case.
inline bool is(QStringView w, QStringView name) { return w.compare(name, Qt::CaseInsensitive) == 0; }
inline bool oneOf(QStringView w, std::initializer_list<const char16_t*> names) {
    for (const char16_t* name : names)
        if (is(w, QStringView(name))) return true;
    return false;
}

// The end of a quoted run starting at i (opening quote q): the index after
// its closing quote, or -1 when it is not closed. Doubled quotes and, with
// `backslash` (MySQL), backslash escapes stay inside.
qsizetype quotedEnd(QStringView s, qsizetype i, QChar q, bool backslash);

// A quoted text as written ('…', "…", with its quotes) read as the engine
// reads it: its doubled quotes and, with `backslash`, its escapes (a
// backslash and the character after it are that character); nothing when
// its closing quote is missing. The one reading of a text's body for every
// rewrite and check.
std::optional<QString> textLiteral(QStringView quoted, bool backslash);

// Whether "--" at i begins a comment as report SQL reads it. Access has no
// comments: a "--" right before a sign, an opening bracket or a figure is
// two minus signs (10 --(3) is 13, 10 --3 too), as the server reads it;
// anything else after it ("-- " before a blank or the line's end, "--x")
// stays a comment, as texts written for the engines rely on.
bool dashComment(QStringView s, qsizetype i);

enum class Tok : unsigned char {
    Word,       // name or keyword
    Number,
    Text,       // '…' or "…"
    Name,       // [name] or `name`
    Param,      // ?
    Open,       // (
    Close,      // )
    Comma,
    Semicolon,
    Amp,        // &
    Compare,    // = < > <= >= <> != ==
    Other,      // + - * / \ ^ % . || and the rest
};

struct Token {
    qsizetype begin, end;
    Tok kind;
};

// Blanks and comments are skipped.
std::vector<Token> tokenize(QStringView s, bool backslash = false);
// Whether a quoted text of `s` is left open (the last token: an open quote
// runs to the end), read with `backslash` escapes or without them.
bool textLeftOpen(QStringView s, const std::vector<Token>& toks, bool backslash);

// Access's arithmetic operators, in its order: ^ binds tightest, then a
// sign (unary minus or plus), then * / and %, then \, then Mod, then + and
// -; all of them group from the left.
enum class ArithOp : unsigned char { None, Add, Sub, Mul, Div, Rem, IntDiv, Mod, Pow };
// The operator a token of one character is (Mod is a word); None else.
ArithOp arithOp(QStringView token);
// How tightly a binary operator binds: Pow 7 down to Add and Sub 2; None 0.
int arithPrecedence(ArithOp op);
constexpr int kSignPrecedence = 6;

// Words that end an arithmetic expression of Access SQL: everything binding
// looser, the clause words around expressions, and MySQL's word operators
// (compared without regard to case).
bool endsExpression(QStringView word);

// For each token, the token closing the bracket it opens; -1 for a token
// that opens none or one never closed. One pass over the tokens.
std::vector<qsizetype> closingBrackets(const std::vector<Token>& toks);

// An item of one level of brackets: a token alone, or a group from its ( to
// its ) (to the last token when it is never closed).
struct Item {
    qsizetype first, last;
    bool group;
};
// The items of tokens [from, to); `closing` is closingBrackets(toks), read
// once for the whole text, so a recursion over the levels reads each token
// once, however deep.
std::vector<Item> levelItems(const std::vector<Token>& toks, const std::vector<qsizetype>& closing, qsizetype from,
                             qsizetype to);

// Each bracket's closing token and the commas of its own level, read in one
// pass over the tokens.
struct Brackets {
    std::vector<qsizetype> closing;     // as closingBrackets
    std::vector<qsizetype> firstComma;  // per opening token: the first comma of its level, or -1
    std::vector<qsizetype> nextComma;   // per comma: the next comma of its level, or -1
    bool allClosed = true;              // no bracket is left open
    // The arguments of the closed bracket opened at `open`, as token ranges
    // [first, past) between its commas: none for "()".
    std::vector<std::pair<qsizetype, qsizetype>> arguments(qsizetype open) const;
};
Brackets brackets(const std::vector<Token>& toks);

// The text with each edit's span [begin, end) replaced by its text, in the
// order of their beginnings; the spans do not overlap.
struct Edit {
    qsizetype begin, end;
    QString text;
};
QString applyEdits(QStringView s, std::vector<Edit> edits);

// Where the values of a select list's columns come from, for an engine that
// gives expression results no declared type.
struct ColumnOrigin {
    bool date = false;       // a date function's result
    QStringList columns;     // a date when one of these columns is declared a date
    QStringList subqueries;  // a date when the first column of one of these is
    QString star;            // "*" or "t.*": the columns that gives, none made here
};
struct SelectOrigins {
    QString prefix;  // text before the first SELECT (a WITH clause)
    QString from;    // the FROM clause up to WHERE, GROUP BY and the like; empty without one
    std::vector<ColumnOrigin> columns;  // one per select-list item
};
// Functions whose result is a date: DATEADD, DATESERIAL, DATEVALUE, CDATE,
// NOW, DATE, TIME, DATETIME, and VBDATEADD and VBDATESUB (a date plus or
// minus days in report SQL, see AccessDates.h). MIN, MAX, NZ, COALESCE, IFNULL, INT, FIX, IIF
// (its two results) and NULLIF give a date when their arguments do; anything
// else is not a date. Empty columns when the text is not a SELECT.
SelectOrigins selectOrigins(QStringView sql);

}  // namespace pellavo::db::sqltext
