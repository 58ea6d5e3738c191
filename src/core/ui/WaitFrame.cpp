#include "core/ui/WaitFrame.h"

#include <QtCore/QCoreApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QVBoxLayout>

namespace pellavo::ui {

namespace {
// Repaints at most this often while a loop updates the frame.
constexpr qint64 kBreathMs = 30;
}  // namespace

WaitFrame::WaitFrame(QWidget* screen) : QFrame(screen) {
    setObjectName(QStringLiteral("FrEspere"));
    setFrameShape(QFrame::Panel);
    setFrameShadow(QFrame::Raised);
    setAutoFillBackground(true);
    m_label = new QLabel(defaultCaption(), this);
    m_label->setAlignment(Qt::AlignCenter);
    QFont f = m_label->font();
    f.setBold(true);
    m_label->setFont(f);
    m_bar = new QProgressBar(this);
    m_bar->setTextVisible(false);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 10, 12, 10);
    layout->addWidget(m_label);
    layout->addWidget(m_bar);
    resize(320, 80);
    refreshBar();
    hide();
}

QString WaitFrame::caption() const { return m_label->text(); }

void WaitFrame::setCaption(const QString& text) {
    m_label->setText(text);
    letScreenBreathe();
}

void WaitFrame::setMaximum(int max) {
    m_max = max;
    refreshBar();
}

void WaitFrame::setValue(int value) {
    m_value = value;
    refreshBar();
    letScreenBreathe();
}

void WaitFrame::refreshBar() {
    const int top = m_max > 0 ? m_max : 1;
    m_bar->setRange(0, top);
    m_bar->setValue(qBound(0, m_value, top));
}

void WaitFrame::showInFront() {
    show();
    raise();
    m_lastBreath.invalidate();
    letScreenBreathe();
}

void WaitFrame::showEvent(QShowEvent* event) {
    if (m_autoCentre) centre();
    raise();
    QFrame::showEvent(event);
}

void WaitFrame::centre() {
    QWidget* screen = parentWidget();
    if (!screen) return;
    move((screen->width() - width()) / 2, (screen->height() - height()) / 2);
}

void WaitFrame::letScreenBreathe() {
    if (!isVisible()) return;
    if (m_lastBreath.isValid() && m_lastBreath.elapsed() < kBreathMs) return;
    m_lastBreath.start();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

}  // namespace pellavo::ui
