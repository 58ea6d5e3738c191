#include "core/ui/controls/OptionButton.h"

#include <QtGui/QHelpEvent>
#include <QtWidgets/QStyleOptionButton>
#include <QtWidgets/QStylePainter>
#include <QtWidgets/QToolTip>

#include "core/ui/controls/NameCut.h"

namespace pellavo::ui {

OptionButton::OptionButton(QWidget* parent) : QRadioButton(parent) {}

int OptionButton::captionRoom() const {
    QStyleOptionButton opt;
    initStyleOption(&opt);
    return style()->subElementRect(QStyle::SE_RadioButtonContents, &opt, this).width();
}

QString OptionButton::shownText() const {
    const QString caption = text();
    const QFontMetrics fm = fontMetrics();
    const int room = captionRoom();
    if (QFontMetricsF(fm).horizontalAdvance(caption) <= room) return caption;
    QStringList captions;
    if (parentWidget())
        for (const OptionButton* b : parentWidget()->findChildren<OptionButton*>(Qt::FindDirectChildrenOnly))
            if (!b->text().isEmpty()) captions << b->text();
    if (!captions.contains(caption)) captions << caption;
    return cutApart(fm, captions, room).value(captions.indexOf(caption), caption);
}

QSize OptionButton::minimumSizeHint() const {
    // The indicator, a letter and "…".
    QStyleOptionButton opt;
    initStyleOption(&opt);
    const QFontMetrics fm = fontMetrics();
    const int indicator = style()->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth, &opt, this) +
                          style()->pixelMetric(QStyle::PM_RadioButtonLabelSpacing, &opt, this);
    return {indicator + fm.horizontalAdvance(QStringLiteral("M\u2026")) + 4, QRadioButton::minimumSizeHint().height()};
}

bool OptionButton::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip && toolTip().isEmpty() && shownText() != text()) {
        QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), text(), this);
        return true;
    }
    return QRadioButton::event(event);
}

void OptionButton::paintEvent(QPaintEvent*) {
    QStylePainter p(this);
    QStyleOptionButton opt;
    initStyleOption(&opt);
    opt.text = shownText();
    p.drawControl(QStyle::CE_RadioButton, opt);
}

}  // namespace pellavo::ui
