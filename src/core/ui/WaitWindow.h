// frmBack: the topmost wait window shown around long jobs. Callers put the
// message in LBL, show it modeless, let it paint, and unload it at the end.
// Like a VB form it is loaded on first use and gone after unloading; the
// next use loads a fresh one.
#pragma once
#include <QtWidgets/QWidget>

class QLabel;
class QProgressBar;
class QTimer;

namespace pellavo::ui {

class FrmBack : public QWidget {
    Q_OBJECT
public:
    QLabel* LBL;
    QProgressBar* bar;
    QLabel* picture;
    QTimer* timer;  // 1500 ms, steps the bar

    static constexpr int kTimerInterval = 1500;

    // Shown modeless (raises 401 while a modal screen is up). Showing it
    // while it is shown only keeps it on screen.
    void Show();

public slots:
    // Activation: the bar starts again at 0 of 100.
    void Form_Activate();
    // Timer tick: +10, and back to 10 after 100.
    void Timer_Timer();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    FrmBack();
    friend FrmBack& frmBack();
};

// The wait window, loaded (hidden) when it is not.
FrmBack& frmBack();
bool frmBackLoaded();
// Unloads it; nothing happens when it is not loaded.
void unloadFrmBack();
// The usual sequence: message into LBL, show modeless, let it paint once
// (keyboard and mouse input waits until the job is over).
void showFrmBack(const QString& message);

}  // namespace pellavo::ui
