/*
 * Checks the JSON type first, then leaves the parsing to the exchange's client id reader.
 */
#include "reports/sharing/ReportSharing.h"

#include "exchange/CloudSql.h"

namespace pellavo::reports::sharing {

std::optional<qint64> wholeNumber(const JsonValue& value) {
    if (!value.isNumber() && !value.isText()) return std::nullopt;
    return exchange::parseClientId(value.toString());
}

}  // namespace pellavo::reports::sharing
