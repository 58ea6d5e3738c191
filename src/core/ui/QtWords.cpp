#include "core/ui/QtWords.h"

#include <cstring>

namespace pellavo::ui {

namespace {

struct Word {
    const char* context;
    const char* source;
    const char* spanish;  // UTF-8
};

// The file dialogs' kinds of entries (the type column, the places list).
constexpr Word kWords[] = {
    {"QAbstractFileIconProvider", "Drive", "Unidad"},
    {"QAbstractFileIconProvider", "File", "Archivo"},
    {"QAbstractFileIconProvider", "File Folder", "Carpeta de archivos"},
    {"QAbstractFileIconProvider", "Folder", "Carpeta"},
    {"QAbstractFileIconProvider", "Shortcut", "Acceso directo"},
    {"QAbstractFileIconProvider", "Alias", "Alias"},
    {"QAbstractFileIconProvider", "Unknown", "Desconocido"},
};

}  // namespace

QString QtWords::translate(const char* context, const char* sourceText, const char*, int) const {
    if (!context || !sourceText) return {};
    for (const Word& w : kWords)
        if (std::strcmp(context, w.context) == 0 && std::strcmp(sourceText, w.source) == 0)
            return QString::fromUtf8(w.spanish);
    return {};
}

}  // namespace pellavo::ui
