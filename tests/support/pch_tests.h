// Precompiled headers of the test programs: the screen kit's, GoogleTest and
// the Qt classes the tests drive.
#pragma once
#ifdef __cplusplus
#include "core/ui/pch_ui.h"
#include <QtCore/QElapsedTimer>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTabWidget>
#include <functional>
#include <gtest/gtest.h>
#endif
