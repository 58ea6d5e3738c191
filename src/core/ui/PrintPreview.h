// The print preview "Vista preliminar" of every printout: it opens large
// enough for every action of its tool bar (none left behind the bar's "»"
// button), within the free area of the desktop it opens on.
#pragma once

class QPrintPreviewDialog;

namespace pellavo::ui {

// Titles and sizes the dialog, then runs it modally; returns its result.
int execPrintPreview(QPrintPreviewDialog& dialog);

}  // namespace pellavo::ui
