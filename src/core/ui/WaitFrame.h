// The wait frame a screen shows in front of itself during a long load: a
// caption and a progress bar. Updating it lets the screen repaint, so long
// loops keep the window alive. Pending keyboard and mouse input waits in the
// queue meanwhile and acts once the work is over.
//
// A wait on something outside the program (a peer, a long query) can be made
// cancellable: the frame then shows "Cancelar" under the bar, and while it
// breathes only that button (or Escape) takes input, and a modal box opened
// meanwhile (a timer's message) its own; input aimed at the rest of its
// window is dropped, as under a modal window, and input for other windows
// waits for the work (core/ui/EventWaits.h). The work checks
// cancelled() between its steps, or listens to cancelRequested(). An end of
// the program asked meanwhile (core/ui/EventWaits.h) presses "Cancelar".
// So does the close button of the child window the frame stands in inside
// the main window (maximised too), and its close key (Ctrl+F4): the child
// window closes once the waits have returned.
#pragma once
#include <QtCore/QElapsedTimer>
#include <QtWidgets/QFrame>

class QLabel;
class QMdiSubWindow;
class QProgressBar;
class QPushButton;

namespace pellavo::ui {

class WaitFrame : public QFrame {
    Q_OBJECT
public:
    explicit WaitFrame(QWidget* screen = nullptr);

    static QString defaultCaption() { return QStringLiteral("Cargando... Espere!!!"); }

    QString caption() const;
    void setCaption(const QString& text);

    int maximum() const { return m_max; }
    void setMaximum(int max);
    // The value may pass the maximum; the bar then shows full.
    int value() const { return m_value; }
    void setValue(int value);

    // Visible and in front of the rest of the screen.
    void showInFront();
    // Centred on its screen whenever it is shown (on by default).
    void setAutoCentre(bool on) { m_autoCentre = on; }

    // Shows or hides "Cancelar"; switching it on clears an earlier press.
    void setCancellable(bool on);
    bool isCancellable() const { return m_cancellable; }
    // "Cancelar" was pressed (or Escape typed) since the frame became cancellable.
    bool cancelled() const { return m_cancelled; }
    void resetCancelled() { m_cancelled = false; }
    // A close the person asked for while the frame waits (a window's X, the
    // close button of the child window the frame stands in): presses
    // "Cancelar" and closes w once the waits have returned. Until then,
    // when w is a window the frame stands in (standsIn), closeAsked() is
    // true: the work says nothing of a wait its window's close ended, and a
    // later wait of the frame starts cancelled.
    void closeOnceOver(QWidget* w);
    bool closeAsked() const { return m_closeAsked; }
    // w is the frame's window, a window under it, or a widget the frame
    // stands in inside its window (the child window of the main window).
    bool standsIn(const QWidget* w) const;
    // Lets the screen repaint, and a cancellable frame take its button's
    // press, at most every few tens of milliseconds: for waits that move no
    // bar (a read from a peer, a query that is running).
    void breathe() { letScreenBreathe(); }
    // While on, breathing leaves the program's timers for later: they fire
    // once the wait is over, as they would had the wait not breathed (a
    // timer's job could need what the wait holds, such as the database file
    // a report is reading).
    void setTimersWait(bool on) { m_timersWait = on; }
    bool timersWait() const { return m_timersWait; }

    QLabel* captionLabel() const { return m_label; }
    QProgressBar* progressBar() const { return m_bar; }
    QPushButton* cancelButton() const { return m_cancel; }

signals:
    void cancelRequested();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refreshBar();
    void centre();
    void letScreenBreathe();
    void cancel();
    bool onItsChildWindowsCloseButton(QObject* watched, QEvent* event) const;
    bool itsChildWindowsCloseKey(QObject* watched, QEvent* event) const;
    QMdiSubWindow* itsChildWindow() const;

    QLabel* m_label;
    QProgressBar* m_bar;
    QPushButton* m_cancel;
    bool m_cancellable = false;
    bool m_cancelled = false;
    bool m_closeAsked = false;
    bool m_breathing = false;
    bool m_timersWait = false;
    int m_max = 100;
    int m_value = 0;
    bool m_autoCentre = true;
    QElapsedTimer m_lastBreath;
};

// The breath of a wait: the screens repaint, and timers, sockets and posted
// events run once, while keyboard and mouse input stays queued and acts, in
// its order, once the work is over. Loads run inside the handling of input
// (a box left for another control loads while the press that moved the
// focus is still being delivered); taking the release of that press here
// would lose the click. Wait frames, the wait window and the loads that
// show them breathe through this, never through processEvents(). It is
// letEventsThrough (core/ui/EventWaits.h) without the input.
void letScreensBreathe();

}  // namespace pellavo::ui
