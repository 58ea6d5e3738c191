// Report sharing: the catalogue of reports that client companies share on
// the cloud, and the copying of report definitions to and from it.
#pragma once

namespace pellavo::reports::sharing {}
