// An option button (QRadioButton) whose caption, too long for the room its
// layout gives it, is cut rather than clipped: apart from the captions of the
// option buttons beside it (core/ui/controls/NameCut.h), with "…" where
// letters are left out, never a letter shown in half; and the whole caption
// reads as its tooltip. The caption itself (text()) stays whole. Its layout
// may make it as narrow as a letter and "…": a long caption does not widen
// the panel it stands in.
#pragma once
#include <QtWidgets/QRadioButton>

namespace pellavo::ui {

class OptionButton : public QRadioButton {
    Q_OBJECT
public:
    explicit OptionButton(QWidget* parent = nullptr);
    // The caption as the button draws it at its width: whole, or cut apart
    // from the captions of the option buttons of the same parent.
    QString shownText() const;
    // The room the button's style gives its caption at its width.
    int captionRoom() const;

    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace pellavo::ui
