/*
 * Sets only the numeric category of the process-wide C locale.
 */
#include "CNumbers.h"

#include <clocale>

namespace pellavo::core {

void keepCNumbers() { std::setlocale(LC_NUMERIC, "C"); }

}  // namespace pellavo::core
