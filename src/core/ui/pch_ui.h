// Precompiled headers of the screen kit.
#pragma once
#ifdef __cplusplus
#include "core/pch.h"
#include <QtGui/QColor>
#include <QtGui/QFont>
#include <QtGui/QIcon>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>
#endif
