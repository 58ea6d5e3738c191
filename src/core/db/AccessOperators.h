// Access's arithmetic in SQL the engines read otherwise: ^, \ and Mod, and
// the decimal quotient of / on SQLite.
#pragma once
#include <QtCore/QString>
#include <span>

#include "core/db/Connection.h"

namespace pellavo::db {

class TextPass;

namespace sqltext {
class Statement;
struct Token;
}

// Rewrites the arithmetic of Access SQL text (strings, [names], comments and
// #…# spans left alone) by parsing it with Access's precedence: ^ above
// unary minus, then * and /, then \, then Mod, then + and -, all binding
// tighter than & and comparisons; ^ and the others group from the left.
//
// - a ^ b: a Double. SQLite: vbpow(a, b); MySQL: POW(a, b) (MySQL's ^ is
//   its exclusive or).
// - a \ b and a Mod b round both operands to whole numbers, halves to even,
//   then \ truncates toward zero and Mod takes the dividend's sign; a
//   divisor that rounds to 0 gives Null. SQLite: vbidiv(a, b), vbmod(a, b);
//   MySQL: DIV and MOD over ROUND of x as a DOUBLE (half to even there),
//   which fails past 2^53 (mySqlExactDouble).
// - SQLite: every / gets * 1.0 before it, so that whole numbers divide to a
//   decimal quotient, except in LIMIT and OFFSET (whole counts there).
// - MySQL: a statement calling Access's Int or Fix, whose result is a date
//   for a date (MySQL has no function that is both), or keeping a ^, \ or
//   Mod that does not read as an operation, raises err::ReadOnlyRefused with
//   accessArithmeticRefusedText: MySQL would read ^ as its exclusive or.
// Only what was typed is Access's: the program's own words (a MOD, an
// INTERVAL the other rewrites wrote) are none of its operators or calls.
// Within the bounds of the statement's pass (TextBounds.h): a text nested
// too deep, holding one expression of ^, \ or Mod of more than 1,000 terms
// and operators, or growing too long is refused (textTooDeepText,
// textTooBigText).
void rewriteAccessOperators(sqltext::Statement& statement, Engine engine);

// Whether the tokens hold, as typed, anything rewriteAccessOperators writes
// anew; each token read a step of `pass`, if given.
bool mayHoldAccessOperators(std::span<const sqltext::Token> tokens, bool mysql, TextPass* pass = nullptr);

}  // namespace pellavo::db
