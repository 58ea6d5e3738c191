#include "core/ui/controls/ComboPrompt.h"

#include <QtCore/QEvent>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLineEdit>

#include "core/ui/FormHelpers.h"

namespace pellavo::ui {

namespace {

// Kept by the box as a child: holds the prompt and watches the box's focus
// and keys.
class PromptKeeper : public QObject {
public:
    explicit PromptKeeper(QComboBox* box) : QObject(box), m_box(box) { box->installEventFilter(this); }

    QString prompt;

    bool shown() const { return !prompt.isEmpty() && m_box->currentText() == prompt; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // While the box is being destroyed its widget part still sends
        // events; by then it is no longer a combo box.
        if (watched != m_box || !qobject_cast<QComboBox*>(watched) || !shown()) return false;
        if (event->type() == QEvent::FocusIn) {
            // The box hands the focus to its line edit, which keeps a
            // selection it finds.
            if (QLineEdit* edit = m_box->lineEdit()) edit->selectAll();
            return false;
        }
        if (event->type() != QEvent::KeyPress) return false;
        auto* key = static_cast<QKeyEvent*>(event);
        const int typed = typedKeyAscii(key);
        const bool erases = typed == 8 || key->key() == Qt::Key_Delete;
        if (typed < 32 && !erases && !key->matches(QKeySequence::Paste)) return false;
        prompt.clear();
        m_box->setCurrentIndex(-1);
        m_box->setEditText(QString());
        // Backspace and Delete have taken the prompt away already.
        return erases;
    }

private:
    QComboBox* m_box;
};

PromptKeeper* keeperOf(const QComboBox* box) {
    if (!box) return nullptr;
    for (QObject* child : box->children())
        if (auto* keeper = dynamic_cast<PromptKeeper*>(child)) return keeper;
    return nullptr;
}

}  // namespace

void showPrompt(QComboBox* box, const QString& prompt) {
    if (!box) return;
    box->setCurrentIndex(-1);
    box->setEditText(prompt);
    PromptKeeper* keeper = keeperOf(box);
    if (!keeper) {
        if (prompt.isEmpty()) return;
        keeper = new PromptKeeper(box);
    }
    keeper->prompt = prompt;
    if (box->hasFocus() && box->lineEdit() && keeper->shown()) box->lineEdit()->selectAll();
}

bool showsPrompt(const QComboBox* box) {
    const PromptKeeper* keeper = keeperOf(box);
    return keeper && keeper->shown();
}

void forgetPrompt(QComboBox* box) {
    if (PromptKeeper* keeper = keeperOf(box)) keeper->prompt.clear();
}

}  // namespace pellavo::ui
