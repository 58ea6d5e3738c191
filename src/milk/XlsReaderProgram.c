/* pellavo-xls-reader WORKBOOK

   Reads an .xls workbook through libfreexl in a process of its own, so that a
   damaged workbook that upsets the library can stop only this process, never
   the program (the milk screen's Excel import starts it and refuses the
   workbook when it fails). Writes every sheet to stdout:

     pellavo-xls 1
     sheets <count>
   then for each sheet, in the workbook's order:
     sheet <length>
     <name, UTF-8, length bytes>
     size <rows> <columns>        or   unreadable
     c <row> <column> <kind> <length>
     <value, length bytes>        (one such pair per cell holding a value)
   and last
     end

   Every line ends in "\n"; numbers are unsigned decimals; rows and columns
   are 1-based. Kinds: n a number (its IEEE 754 double as 16 hexadecimal
   digits), t a text (UTF-8), d a date ("yyyy-mm-dd"), m a date and time
   ("yyyy-mm-dd hh:mm:ss"), h a time ("hh:mm:ss"), as libfreexl gives them.

   Exit codes: 0 read, 2 wrong arguments, 3 libfreexl refused the workbook,
   4 stdout could not be written. */
#include <freexl.h>
#include <inttypes.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

enum { kRead = 0, kUsage = 2, kRefused = 3, kWriteFailed = 4 };

static int g_failed = 0;

static void put(const char* bytes, size_t length) {
    if (length && fwrite(bytes, 1, length, stdout) != length) g_failed = 1;
}

/* A header line followed by its payload and a newline. */
static void payload(const char* text, size_t length) {
    put(text, length);
    put("\n", 1);
}

static void cell(unsigned int row, unsigned int column, char kind, const char* text, size_t length) {
    if (printf("c %u %u %c %zu\n", row + 1, column + 1, kind, length) < 0) g_failed = 1;
    payload(text, length);
}

static void sheet(const void* handle, unsigned short index) {
    const char* name = NULL;
    if (freexl_get_worksheet_name(handle, index, &name) != FREEXL_OK || !name) name = "";
    if (printf("sheet %zu\n", strlen(name)) < 0) g_failed = 1;
    payload(name, strlen(name));

    unsigned int rows = 0;
    unsigned short columns = 0;
    if (freexl_select_active_worksheet(handle, index) != FREEXL_OK ||
        freexl_worksheet_dimensions(handle, &rows, &columns) != FREEXL_OK) {
        put("unreadable\n", 11);
        return;
    }
    if (printf("size %u %u\n", rows, (unsigned)columns) < 0) g_failed = 1;
    for (unsigned int r = 0; r < rows && !g_failed; ++r)
        for (unsigned short c = 0; c < columns; ++c) {
            FreeXL_CellValue v;
            if (freexl_get_cell_value(handle, r, c, &v) != FREEXL_OK) continue;
            double number;
            uint64_t bits;
            char hex[17];
            const char* text;
            switch (v.type) {
            case FREEXL_CELL_INT:
            case FREEXL_CELL_DOUBLE:
                number = v.type == FREEXL_CELL_INT ? (double)v.value.int_value : v.value.double_value;
                memcpy(&bits, &number, sizeof bits);
                snprintf(hex, sizeof hex, "%016" PRIx64, bits);
                cell(r, c, 'n', hex, 16);
                break;
            case FREEXL_CELL_TEXT:
            case FREEXL_CELL_SST_TEXT:
                if (v.value.text_value) cell(r, c, 't', v.value.text_value, strlen(v.value.text_value));
                break;
            case FREEXL_CELL_DATE:
            case FREEXL_CELL_DATETIME:
            case FREEXL_CELL_TIME:
                text = v.value.text_value ? v.value.text_value : "";
                cell(r, c, v.type == FREEXL_CELL_DATE ? 'd' : v.type == FREEXL_CELL_DATETIME ? 'm' : 'h', text,
                     strlen(text));
                break;
            default: break;
            }
        }
}

int main(int argc, char** argv) {
    if (argc != 2) {
        fputs("uso: pellavo-xls-reader LIBRO.xls\n", stderr);
        return kUsage;
    }
    static char buffer[1 << 16];
    setvbuf(stdout, buffer, _IOFBF, sizeof buffer);

    const void* handle = NULL;
    if (freexl_open(argv[1], &handle) != FREEXL_OK) {
        if (handle) freexl_close(handle);
        return kRefused;
    }
    unsigned int sheets = 0;
    if (freexl_get_info(handle, FREEXL_BIFF_SHEET_COUNT, &sheets) != FREEXL_OK || sheets > 65535) {
        freexl_close(handle);
        return kRefused;
    }
    if (printf("pellavo-xls 1\nsheets %u\n", sheets) < 0) g_failed = 1;
    for (unsigned int i = 0; i < sheets && !g_failed; ++i) sheet(handle, (unsigned short)i);
    put("end\n", 4);
    freexl_close(handle);
    if (fflush(stdout) != 0) g_failed = 1;
    return g_failed ? kWriteFailed : kRead;
}
