// The program folder, where the settings files live.
#pragma once
#include <QtCore/QString>

namespace pellavo {

// The folder named by PELLAVO_DIR when set, otherwise the per-user application
// data folder. Created when missing.
QString programDir();

// Path of a file in the program folder.
QString programFile(const QString& name);

}  // namespace pellavo
