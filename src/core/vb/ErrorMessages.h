// Texts and titles of the error message boxes, one builder per form. They only
// build the texts; the message-box service shows them.
#pragma once
#include <QtCore/QString>

namespace pellavo {

class VbError;

enum class MsgIcon { None, Critical, Exclamation, Information, Question };

struct ErrorMessage {
    QString text;
    QString title;
    MsgIcon icon = MsgIcon::Critical;
};

// Title of a box that has none of its own.
inline const QString kProgramTitle = QStringLiteral("Velnor");

// "Error n (d) en procedimiento P de Formulario S", title "Error en P ", critical.
ErrorMessage errorEnFormulario(int number, const QString& description, const QString& proc, const QString& screen);
ErrorMessage errorEnFormulario(const VbError& e, const QString& proc, const QString& screen);
// Same in procedure modules: "... de Módulo M".
ErrorMessage errorEnModulo(int number, const QString& description, const QString& proc, const QString& module);
ErrorMessage errorEnModulo(const VbError& e, const QString& proc, const QString& module);

// Older screens: the text above, title " Error " + screen, critical.
ErrorMessage errorPantalla(int number, const QString& description, const QString& proc, const QString& screen);
ErrorMessage errorPantalla(const VbError& e, const QString& proc, const QString& screen);

// "Error n (d) in procedure P of Formulario S" (or "of Módulo M"), OK only.
// Title "Error", "Error " + n or the program's; icon none unless a Part says.
enum class InProcedureTitle { Error, ErrorNumber, Program };
ErrorMessage errorInProcedure(int number, const QString& description, const QString& proc, const QString& screen,
                              InProcedureTitle title = InProcedureTitle::Error, MsgIcon icon = MsgIcon::None);
ErrorMessage errorInProcedure(const VbError& e, const QString& proc, const QString& screen,
                              InProcedureTitle title = InProcedureTitle::Error, MsgIcon icon = MsgIcon::None);
ErrorMessage errorInModuleProcedure(int number, const QString& description, const QString& proc,
                                    const QString& module, InProcedureTitle title = InProcedureTitle::Program,
                                    MsgIcon icon = MsgIcon::None);

// d + " en Procedimiento " + P, title " Error " + n, critical.
ErrorMessage errorEnProcedimiento(int number, const QString& description, const QString& proc);
ErrorMessage errorEnProcedimiento(const VbError& e, const QString& proc);

// "Numero: n, Descripción: d", title " error " + caption + " ", critical.
ErrorMessage errorNumeroDescripcion(int number, const QString& description, const QString& caption);
ErrorMessage errorNumeroDescripcion(const VbError& e, const QString& caption);

// The caller's text under a title of its own made from the number:
// "Error: n", "Error Nº: n", "Error N º n", "Error Numero n".
enum class NumberTitle { ErrorColon, ErrorNo, ErrorNSpaced, ErrorNumero };
QString numberTitle(NumberTitle kind, int number);
ErrorMessage errorConTitulo(const QString& text, NumberTitle kind, int number, MsgIcon icon = MsgIcon::Critical);
// The caller's text and title as they are.
ErrorMessage errorConTitulo(const QString& text, const QString& title, MsgIcon icon = MsgIcon::Critical);

}  // namespace pellavo
