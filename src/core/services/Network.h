// Reachability probe of an internet address.
#pragma once

class QString;

namespace pellavo {

// Unless the address begins with "http://" (in any case) the caller's
// variable becomes "http://" + address. True when a connection to its host
// can be made within 3 seconds. Reports nothing.
bool Hay_Conexion(QString& address);

}  // namespace pellavo
