#include "core/ui/PrintPreview.h"

#include <QtCore/QEvent>
#include <QtPrintSupport/QPrintPreviewDialog>
#include <QtWidgets/QLayout>
#include <QtWidgets/QToolBar>

#include "core/ui/WindowPlacement.h"
#include "core/ui/EventWaits.h"

namespace pellavo::ui {

namespace {

// Width the window needs for its whole tool bar: the bar's own and the
// margins of what holds it.
int toolBarWidth(const QWidget& window) {
    int most = 0;
    for (const QToolBar* bar : window.findChildren<QToolBar*>()) {
        int width = bar->sizeHint().width();
        for (const QWidget* w = bar; w != &window && w->parentWidget(); w = w->parentWidget()) {
            const QWidget* holder = w->parentWidget();
            const QMargins m = holder->contentsMargins();
            width += m.left() + m.right();
            if (const QLayout* l = holder->layout()) {
                const QMargins lm = l->contentsMargins();
                width += lm.left() + lm.right();
            }
        }
        most = qMax(most, width);
    }
    return most;
}

// Sizes the preview as it is about to show: by then it has drawn its pages
// and taken its own size (its content's, within two thirds of the desktop);
// it is made wider where its tool bar needs it, and kept within the desktop.
class OpeningSize : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Show || event->spontaneous()) return false;
        auto* window = static_cast<QWidget*>(watched);
        window->removeEventFilter(this);
        window->resize(qMax(window->width(), toolBarWidth(*window)), window->height());
        fitWindowToContent(window);
        return false;
    }
};

}  // namespace

int execPrintPreview(QPrintPreviewDialog& dialog) {
    dialog.setWindowTitle(QStringLiteral("Vista preliminar"));
    dialog.installEventFilter(new OpeningSize(&dialog));
    return execDialog(dialog);
}

}  // namespace pellavo::ui
