#include "core/vb/VbError.h"

namespace pellavo {

QString vbErrorDescription(int number) {
    switch (number) {
    case err::InvalidProcedureCall: return QStringLiteral("Invalid procedure call or argument");
    case err::Overflow: return QStringLiteral("Overflow");
    case err::SubscriptOutOfRange: return QStringLiteral("Subscript out of range");
    case err::DivisionByZero: return QStringLiteral("Division by zero");
    case err::TypeMismatch: return QStringLiteral("Type mismatch");
    case err::BadFileNameOrNumber: return QStringLiteral("Bad file name or number");
    case err::FileNotFound: return QStringLiteral("File not found");
    case err::FileAlreadyExists: return QStringLiteral("File already exists");
    case err::InputPastEndOfFile: return QStringLiteral("Input past end of file");
    case err::PermissionDenied: return QStringLiteral("Permission denied");
    case err::PathFileAccess: return QStringLiteral("Path/File access error");
    case err::PathNotFound: return QStringLiteral("Path not found");
    case err::ObjectNotSet: return QStringLiteral("Object variable or With block variable not set");
    case err::InvalidUseOfNull: return QStringLiteral("Invalid use of Null");
    case err::ObjectUnloaded: return QStringLiteral("Object was unloaded");
    case err::InvalidPropertyValue: return QStringLiteral("Invalid property value");
    case err::FormAlreadyDisplayed: return QStringLiteral("Form already displayed; can't show modally");
    case err::CantShowNonModal: return QStringLiteral("Can't show non-modal form when modal form is displayed");
    case err::ObjectRequired: return QStringLiteral("Object required");
    case err::BofOrEof:
        return QStringLiteral(
            "Either BOF or EOF is True, or the current record has been deleted. Requested operation requires a current record.");
    case err::ItemNotFound:
        return QStringLiteral("Item cannot be found in the collection corresponding to the requested name or ordinal.");
    case err::ObjectClosed: return QStringLiteral("Operation is not allowed when the object is closed.");
    case err::DialogCancelled: return QStringLiteral("Cancel was selected.");
    case err::AdoSyntax: return QStringLiteral("The command contained one or more errors.");
    case err::AdoMultipleStep:
        return QStringLiteral(
            "Multiple-step OLE DB operation generated errors. Check each OLE DB status value, if available. No work was done.");
    case err::AdoProvider: return QStringLiteral("Unspecified error");
    case err::AdoAuthentication: return QStringLiteral("Authentication failed.");
    case err::AdoEmptyCommand: return QStringLiteral("Command text was not set for the command object.");
    default: return {};
    }
}

QString vbErrorDescriptionEs(int number) {
    switch (number) {
    case err::InvalidProcedureCall: return QStringLiteral("Llamada a procedimiento o argumento no válidos");
    case err::Overflow: return QStringLiteral("Desbordamiento");
    case err::DivisionByZero: return QStringLiteral("División por cero");
    case err::TypeMismatch: return QStringLiteral("No coinciden los tipos");
    case err::InvalidUseOfNull: return QStringLiteral("Uso no válido de Null");
    default: return {};
    }
}

QString spanishDescription(int number, const QString& description) {
    const QString es = vbErrorDescriptionEs(number);
    return !es.isEmpty() && (description.isEmpty() || description == vbErrorDescription(number)) ? es : description;
}

}  // namespace pellavo
