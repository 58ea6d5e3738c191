/*
 * Builds the text, title and icon of error message boxes as plain ErrorMessage values and shows
 * nothing itself. The builders place the error number, its description and the spot it came from
 * into fixed wording; the spaces at the ends of some titles belong to that wording. Overloads that
 * take a VbError unpack its number and description and forward to the overload with separate
 * arguments, so a form's wording is written once. There is no shared state, and calls may come in
 * any order.
 */
#include "core/vb/ErrorMessages.h"

#include "core/vb/VbError.h"

namespace pellavo {

namespace {

QString num(int n) { return QString::number(n); }

// No space is added between proc and where, so where has to bring its own leading one, as in " de
// Formulario Main". Error 6 with "Overflow" in Calc then reads "Error 6 (Overflow) en
// procedimiento Calc de Formulario Main".
QString errorEnText(int number, const QString& description, const QString& proc, const QString& where) {
    return u"Error " + num(number) + u" (" + description + u") en procedimiento " + proc + where;
}

QString inProcedureTitle(InProcedureTitle title, int number) {
    switch (title) {
    case InProcedureTitle::Error: return QStringLiteral("Error");
    case InProcedureTitle::ErrorNumber: return u"Error " + num(number);
    case InProcedureTitle::Program: break;
    }
    // Reached for Program and also for a value outside the enum, so a title comes back in either
    // case.
    return kProgramTitle;
}

}  // namespace

ErrorMessage errorEnFormulario(int number, const QString& description, const QString& proc, const QString& screen) {
    return {errorEnText(number, description, proc, u" de Formulario " + screen), u"Error en " + proc + u' ',
            MsgIcon::Critical};
}

ErrorMessage errorEnFormulario(const VbError& e, const QString& proc, const QString& screen) {
    return errorEnFormulario(e.number(), e.description(), proc, screen);
}

ErrorMessage errorEnModulo(int number, const QString& description, const QString& proc, const QString& module) {
    return {errorEnText(number, description, proc, u" de Módulo " + module), u"Error en " + proc + u' ',
            MsgIcon::Critical};
}

ErrorMessage errorEnModulo(const VbError& e, const QString& proc, const QString& module) {
    return errorEnModulo(e.number(), e.description(), proc, module);
}

ErrorMessage errorPantalla(int number, const QString& description, const QString& proc, const QString& screen) {
    return {errorEnText(number, description, proc, u" de Formulario " + screen), u" Error " + screen,
            MsgIcon::Critical};
}

ErrorMessage errorPantalla(const VbError& e, const QString& proc, const QString& screen) {
    return errorPantalla(e.number(), e.description(), proc, screen);
}

// The caption comes from inProcedureTitle, where only ErrorNumber makes use of the number: error
// 13 is then titled "Error 13".
ErrorMessage errorInProcedure(int number, const QString& description, const QString& proc, const QString& screen,
                              InProcedureTitle title, MsgIcon icon) {
    return {u"Error " + num(number) + u" (" + description + u") in procedure " + proc + u" of Formulario " + screen,
            inProcedureTitle(title, number), icon};
}

ErrorMessage errorInProcedure(const VbError& e, const QString& proc, const QString& screen, InProcedureTitle title,
                              MsgIcon icon) {
    return errorInProcedure(e.number(), e.description(), proc, screen, title, icon);
}

ErrorMessage errorInModuleProcedure(int number, const QString& description, const QString& proc,
                                    const QString& module, InProcedureTitle title, MsgIcon icon) {
    return {u"Error " + num(number) + u" (" + description + u") in procedure " + proc + u" of Módulo " + module,
            inProcedureTitle(title, number), icon};
}

ErrorMessage errorEnProcedimiento(int number, const QString& description, const QString& proc) {
    return {description + u" en Procedimiento " + proc, u" Error " + num(number), MsgIcon::Critical};
}

ErrorMessage errorEnProcedimiento(const VbError& e, const QString& proc) {
    return errorEnProcedimiento(e.number(), e.description(), proc);
}

ErrorMessage errorNumeroDescripcion(int number, const QString& description, const QString& caption) {
    return {u"Numero: " + num(number) + u", Descripción: " + description, u" error " + caption + u' ',
            MsgIcon::Critical};
}

ErrorMessage errorNumeroDescripcion(const VbError& e, const QString& caption) {
    return errorNumeroDescripcion(e.number(), e.description(), caption);
}

QString numberTitle(NumberTitle kind, int number) {
    switch (kind) {
    case NumberTitle::ErrorColon: return u"Error: " + num(number);
    case NumberTitle::ErrorNo: return u"Error Nº: " + num(number);
    case NumberTitle::ErrorNSpaced: return u"Error N º " + num(number);
    case NumberTitle::ErrorNumero: return u"Error Numero " + num(number);
    }
    // The switch has no default, so a compiler can warn when a new NumberTitle lacks its case. A
    // value outside the enum ends here with an empty title.
    return {};
}

// The text is passed on unchanged; the number appears only in the title, so ErrorNumero with 13
// gives "Error Numero 13".
ErrorMessage errorConTitulo(const QString& text, NumberTitle kind, int number, MsgIcon icon) {
    return {text, numberTitle(kind, number), icon};
}

ErrorMessage errorConTitulo(const QString& text, const QString& title, MsgIcon icon) { return {text, title, icon}; }

}  // namespace pellavo
