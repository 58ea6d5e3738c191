#include "core/ui/pch_ui.h"
