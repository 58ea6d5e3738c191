// Reading SQL text: its tokens.
#pragma once
#include <QtCore/QString>
#include <vector>

namespace pellavo::db::sqltext {

inline bool isWordChar(QChar c) { return c.isLetterOrNumber() || c == u'_' || c == u'$'; }

// The end of a quoted run starting at i (opening quote q): the index after
// its closing quote, or -1 when it is not closed. Doubled quotes and, with
// `backslash` (MySQL), backslash escapes stay inside.
qsizetype quotedEnd(QStringView s, qsizetype i, QChar q, bool backslash);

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

}  // namespace pellavo::db::sqltext
