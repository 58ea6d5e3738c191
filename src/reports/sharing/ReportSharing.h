// Report sharing: the catalogue of reports that client companies share on
// the cloud, and the copying of report definitions to and from it.
//
// The cloud keeps the five report tables with the sharing company's client
// id in front (id_cli, id, ...); (id_cli, id) names one shared report. It is
// reached through the exchange's cloud channel: the web service's
// "/vremoto.php?" on the cloud host, or (Tipo_Conexion_Nube "ODBC") the
// built-in account's database.
#pragma once
#include <QtCore/QString>
#include <optional>

#include "exchange/CloudChannel.h"

namespace pellavo::reports::sharing {

// The listing: account check and statements on the fixed endpoint, direct,
// with the web credentials offered to a proxy; the built-in account on the
// database route.
inline constexpr exchange::ChannelVariant kListVariant{
    exchange::CheckAddress::Endpoint,    exchange::ProxySetting::Direct, true,
    exchange::DataAddress::SameRequest,  exchange::ProxySetting::Direct, exchange::RemoteAccount::BuiltIn,
    false};
// The delete: account check on the fixed endpoint, then the statements on
// the company's web-service address; no proxy setting, no credentials.
inline constexpr exchange::ChannelVariant kDeleteVariant{
    exchange::CheckAddress::Endpoint, exchange::ProxySetting::NotSet, false,
    exchange::DataAddress::Company,   exchange::ProxySetting::NotSet, exchange::RemoteAccount::BuiltIn,
    false};

// A reply value (number or text) read as a whole number ("12", 12, " 12 ");
// nothing for anything else (empty, "x", "1.5", "-3", a missing key).
std::optional<qint64> wholeNumber(const JsonValue& value);

}  // namespace pellavo::reports::sharing
