// The .xlsx reader: the workbook is opened, its sheets listed and each sheet
// read (the first eight), with a look at every cell of its used range up to
// a bound. A reader error (VbError) is the answer to bad input; anything
// else is a fault.
#include <cstddef>
#include <cstdint>

#include "FilesFuzz.h"
#include "core/ui/excel/XlsxReader.h"
#include "core/vb/VbError.h"

using namespace pellavo;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::startQt();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const QString path = fuzz::scratch().filePath(QStringLiteral("libro.xlsx"));
    fuzz::writeWorkbook(path, data, size);
    try {
        ui::excel::XlsxReader reader(path);
        const QStringList names = reader.sheetNames();
        for (int i = 0; i < names.size() && i < 8; ++i) {
            try {
                const ui::excel::XlsxSheet sheet = reader.sheet(i);
                long looked = 0;
                for (int r = 1; r <= sheet.rowCount() && looked < 4096; ++r)
                    for (int c = 1; c <= sheet.columnCount() && looked < 4096; ++c, ++looked)
                        (void)sheet.cell(r, c).value.toString();
            } catch (const VbError&) {
            }
        }
        try {
            (void)reader.sheet(QStringLiteral("VELNOR"));
        } catch (const VbError&) {
        }
    } catch (const VbError&) {
    }
    return 0;
}
