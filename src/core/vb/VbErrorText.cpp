/*
 * Maps an error number to a fixed Spanish text through a single switch that keeps no state. The
 * one-argument raise() calls it while building the exception, so the text returned here ends up in
 * both description() and what(): number 11 gives "Error 11 (División por cero)". A raise() that
 * brings its own description bypasses this table.
 */
#include "core/vb/VbError.h"

namespace pellavo {

// The program's words for the run-time errors: every message that shows a
// description shows one of these, in Spanish.
QString vbErrorDescription(int number) {
    // The labels are the err constants, so two constants with the same value cannot both have a
    // case here: the compiler rejects duplicates. A new constant without a case still compiles and
    // falls to the default.
    switch (number) {
    case err::InvalidProcedureCall: return QStringLiteral("Llamada a procedimiento o argumento no válidos");
    case err::Overflow: return QStringLiteral("Desbordamiento");
    case err::OutOfMemory: return QStringLiteral("Memoria insuficiente");
    case err::SubscriptOutOfRange: return QStringLiteral("El subíndice está fuera del intervalo");
    case err::DivisionByZero: return QStringLiteral("División por cero");
    case err::TypeMismatch: return QStringLiteral("No coinciden los tipos");
    case err::BadFileNameOrNumber: return QStringLiteral("Nombre o número de archivo incorrecto");
    case err::FileNotFound: return QStringLiteral("No se encontró el archivo");
    case err::FileAlreadyExists: return QStringLiteral("El archivo ya existe");
    case err::InputPastEndOfFile: return QStringLiteral("Se intentó leer más allá del final del archivo");
    case err::PermissionDenied: return QStringLiteral("Permiso denegado");
    case err::PathFileAccess: return QStringLiteral("Error de acceso a la ruta o al archivo");
    case err::PathNotFound: return QStringLiteral("No se encontró la ruta de acceso");
    case err::ObjectNotSet: return QStringLiteral("La variable de objeto o de bloque With no está establecida");
    case err::InvalidUseOfNull: return QStringLiteral("Uso no válido de Null");
    case err::ObjectUnloaded: return QStringLiteral("El objeto se descargó");
    case err::InvalidPropertyValue: return QStringLiteral("Valor de propiedad no válido");
    case err::FormAlreadyDisplayed:
        return QStringLiteral("El formulario ya se está mostrando; no se puede mostrar en forma modal");
    case err::CantShowNonModal:
        return QStringLiteral("No se puede mostrar un formulario no modal mientras se muestra uno modal");
    case err::ObjectRequired: return QStringLiteral("Se requiere un objeto");
    case err::BofOrEof:
        // The two adjacent literals join into one string, so the space that ends the first piece
        // is what separates the words.
        return QStringLiteral("BOF o EOF es verdadero, o el registro actual se eliminó. La operación solicitada "
                              "requiere un registro actual.");
    case err::ItemNotFound:
        return QStringLiteral("No se encontró el elemento en la colección que corresponde al nombre o al ordinal "
                              "pedido.");
    case err::ObjectClosed: return QStringLiteral("No se permite la operación si el objeto está cerrado.");
    case err::DialogCancelled: return QStringLiteral("Se eligió Cancelar.");
    // From here the numbers are negative, because the header casts the unsigned HRESULT to int:
    // 0x80040E14 is matched as -2147217900. A caller must pass the signed value for these cases to
    // match.
    case err::AdoSyntax: return QStringLiteral("La instrucción contenía uno o más errores.");
    case err::AdoMultipleStep:
        return QStringLiteral("Una operación de varios pasos generó errores. Compruebe el estado de cada valor. No "
                              "se realizó ningún cambio.");
    case err::AdoProvider: return QStringLiteral("Error no especificado");
    case err::AdoAuthentication: return QStringLiteral("Error de autenticación.");
    case err::AdoEmptyCommand: return QStringLiteral("No se estableció el texto de la instrucción.");
    // An unlisted number is not an error in itself: the result is an empty QString, and raise(999)
    // would still throw, with what() reading "Error 999 ()".
    default: return {};
    }
}

}  // namespace pellavo
