// What the system's refusal of a file operation (an errno value) is called
// in the program's messages: Spanish words, never the system's English.
#pragma once
#include <QtCore/QString>

namespace pellavo {

// Short words for a refusal, to stand inside a sentence or its brackets
// ("el disco está lleno", "no hay permiso", "no existe"…).
QString systemErrorWords(int code);

// The advice that goes with a refusal of a write in a folder: what the user
// is to do ("Libere espacio en el disco y vuelva a intentarlo.").
QString systemErrorAdvice(int code);

// The owner of a file as the system names the user (its number when it has
// no name); empty when the file cannot be looked at.
QString fileOwnerName(const QString& path);

}  // namespace pellavo
