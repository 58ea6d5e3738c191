// Numbers the C library reads and writes, whatever the desktop's locale.
#pragma once

namespace pellavo::core {

// Keeps the C library's numbers in the "C" locale (a point for decimals) for
// the rest of the run. The application object sets every category from the
// desktop (LC_ALL, LANG) when it is built; the libraries under us that write
// files for other programs (the workbook writer's XML) and read numbers
// (strtod) format and parse through the C library and expect the point.
// Our own texts in the user's locale go through QLocale, which this leaves
// alone. Call in main right after the application object is built, before
// any thread starts.
void keepCNumbers();

}  // namespace pellavo::core
