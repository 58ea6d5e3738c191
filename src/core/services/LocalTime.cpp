/*
 * Sets TZ to /etc/localtime when it is unset or empty and that file exists, then applies it.
 */
#include "LocalTime.h"

#include <cstdlib>
#include <ctime>

#include <QtCore/QFileInfo>

namespace pellavo::core {

void fixLocalTimeZone() {
    const char* tz = std::getenv("TZ");
    if (tz && *tz) return;
    if (!QFileInfo::exists(QStringLiteral("/etc/localtime"))) return;
    ::setenv("TZ", ":/etc/localtime", 1);
    ::tzset();
}

}  // namespace pellavo::core
