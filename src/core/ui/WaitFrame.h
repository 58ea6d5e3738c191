// The wait frame a screen shows in front of itself during a long load: a
// caption and a progress bar. Updating it lets the screen repaint, so long
// loops keep the window alive.
#pragma once
#include <QtCore/QElapsedTimer>
#include <QtWidgets/QFrame>

class QLabel;
class QProgressBar;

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

    QLabel* captionLabel() const { return m_label; }
    QProgressBar* progressBar() const { return m_bar; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refreshBar();
    void centre();
    void letScreenBreathe();

    QLabel* m_label;
    QProgressBar* m_bar;
    int m_max = 100;
    int m_value = 0;
    bool m_autoCentre = true;
    QElapsedTimer m_lastBreath;
};

}  // namespace pellavo::ui
