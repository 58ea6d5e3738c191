// The Excel milking import of an .xlsx workbook: importMilkWorkbook, the
// function the milk screen's LeerDatos_Exel calls with Conexion_Principal and
// the user, on a company with coded herds. Its reading, its cell checks and
// its store run whole; the store is rolled back after each input.
#include <cstddef>
#include <cstdint>

#include "FilesFuzz.h"

using namespace pellavo;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::startCompany();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const QString path = fuzz::scratch().filePath(QStringLiteral("ordenes.xlsx"));
    fuzz::importMilkWorkbook(fuzz::writeWorkbook(path, data, size));
    return 0;
}
