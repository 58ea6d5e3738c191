// The sent-prescriptions window, by its ribbon key and from the trip window.
#pragma once

namespace pellavo::shell {

void registerPrescriptionScreens();

}  // namespace pellavo::shell
