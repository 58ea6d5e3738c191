#include "shell/ReportDynamicScreen.h"

#include <QtCore/QPointer>

#include "core/ui/Messages.h"
#include "core/ui/Modal.h"
#include "core/vb/VbError.h"
#include "prescriptions/MissingTrips.h"
#include "reports/viewer/FrmReportD.h"
#include "shell/Dispatch.h"

namespace pellavo::shell {

namespace {

QPointer<reports::FrmReportD>& sharedReport() {
    static QPointer<reports::FrmReportD> s;
    return s;
}

// The window's first use loads it: SQL_Reporte runs before it is shown.
reports::FrmReportD* reportWindow(QWidget* owner, const QString& caption = {}) {
    if (!sharedReport()) sharedReport() = new reports::FrmReportD(owner);
    reports::FrmReportD* w = sharedReport().data();
    if (!caption.isEmpty()) w->setWindowTitle(caption);
    w->Form_Load();
    return w;
}

}  // namespace

void registerReportDynamicScreen() {
    // One shared instance; closing it unloads it, so the next opening runs
    // SQL_Reporte again.
    ScreenRegistration r;
    r.shared = true;
    r.factory = [](QWidget* owner) -> QWidget* { return reportWindow(owner); };
    r.after = [](QWidget* screen) {
        if (screen) screen->deleteLater();
    };
    registerScreen(QStringLiteral("reportd"), r);

    // A chart point of the missing-trips analysis: SQL_Reporte is set, the
    // window takes the day's caption, runs it and is shown modally.
    prescriptions::setAbridorReporteDinamico([](const QString& caption, QWidget* owner) {
        reports::FrmReportD* w = reportWindow(owner, caption);
        try {
            ui::showModal(w);
        } catch (const VbError& e) {
            ui::showError(e, QStringLiteral("Chart_DblClickHotSpot"), QStringLiteral("FrmViaFalt"), owner);
            return;
        }
        w->deleteLater();
    });

}

}  // namespace pellavo::shell
