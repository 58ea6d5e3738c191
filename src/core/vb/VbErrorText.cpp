#include "core/vb/VbError.h"

namespace pellavo {

QString vbErrorDescription(int number) {
    switch (number) {
    case err::InvalidProcedureCall: return QStringLiteral("Invalid procedure call or argument");
    case err::Overflow: return QStringLiteral("Overflow");
    case err::SubscriptOutOfRange: return QStringLiteral("Subscript out of range");
    case err::TypeMismatch: return QStringLiteral("Type mismatch");
    case err::FileNotFound: return QStringLiteral("File not found");
    case err::InputPastEndOfFile: return QStringLiteral("Input past end of file");
    case err::PathFileAccess: return QStringLiteral("Path/File access error");
    case err::PathNotFound: return QStringLiteral("Path not found");
    case err::ObjectNotSet: return QStringLiteral("Object variable or With block variable not set");
    case err::InvalidUseOfNull: return QStringLiteral("Invalid use of Null");
    case err::BofOrEof:
        return QStringLiteral(
            "Either BOF or EOF is True, or the current record has been deleted. Requested operation requires a current record.");
    case err::ObjectClosed: return QStringLiteral("Operation is not allowed when the object is closed.");
    default: return {};
    }
}

}  // namespace pellavo
