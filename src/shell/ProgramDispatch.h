// Connects the send button of the trip window to the programme dispatch.
#pragma once

namespace pellavo::shell {

void registerProgramDispatch();

}  // namespace pellavo::shell
