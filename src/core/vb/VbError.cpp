/*
 * Builds the exception with its what() text composed up front, and throws it with either the
 * looked-up description or the caller's own.
 */
#include "core/vb/VbError.h"

namespace pellavo {

// The text reads m_description, since the parameter is already moved from; m_description must
// therefore stay declared before m_what.
VbError::VbError(int number, QString description)
    : m_number(number), m_description(std::move(description)),
      m_what(QString("Error " + QString::number(number) + " (" + m_description + ")").toStdString()) {}

void raise(int number) { throw VbError(number, vbErrorDescription(number)); }
void raise(int number, const QString& description) { throw VbError(number, description); }

}  // namespace pellavo
