// Program start: settings, the company database and its upgrade.
#pragma once
#include <QtCore/QString>
#include <functional>

namespace pellavo::shell {

using StartupProgress = std::function<void(int step, int total, const QString& text)>;

// Name of the company database made on a first start with no conexion.txt.
inline constexpr char kFirstCompanyFile[] = "Mi Empresa.mdb";

// Reads the decimal separator and the connection settings, opens the company
// database into Conexion_Principal (on a first start, a new local database in
// the program folder, recorded in conexion.txt), brings it to the program's
// version and loads the company settings. Raises VbError on failure, with
// Conexion_Principal left closed.
void openCompanyDatabase(const StartupProgress& progress = {});

}  // namespace pellavo::shell
