#include "reports/sharing/ReportSharing.h"
