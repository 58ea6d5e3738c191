/*
 * Folds accented letters through one table of pairs, applied either to a string in memory or as
 * nested SQL replace() calls, so both forms share one mapping.
 */
#include "core/db/TabletFold.h"

#include <utility>

namespace pellavo::db {

namespace {

// The letters the sender folds, in its order.
constexpr std::pair<char16_t, char16_t> kPares[] = {
    {u'ñ', u'n'}, {u'Ñ', u'N'}, {u'á', u'a'}, {u'é', u'e'}, {u'í', u'i'}, {u'ó', u'o'}, {u'ú', u'u'},
    {u'ü', u'u'}, {u'Á', u'A'}, {u'É', u'E'}, {u'Í', u'I'}, {u'Ó', u'O'}, {u'Ú', u'U'}, {u'Ü', u'U'},
};

}  // namespace

QString plegarAcentos(QString texto) {
    for (const auto& [de, a] : kPares) texto.replace(QChar(de), QChar(a));
    return texto;
}

QString plegarAcentosSql(const QString& expresion) {
    QString sql = expresion;
    // One arg() call fills all three markers at once, so a "%2" inside the expression stays as
    // written.
    for (const auto& [de, a] : kPares)
        sql = QStringLiteral("replace(%1, '%2', '%3')").arg(sql, QString(QChar(de)), QString(QChar(a)));
    return sql;
}

}  // namespace pellavo::db
