// A message service for tests: records every call in order and answers
// from queues given beforehand instead of showing anything.
#pragma once
#include <QtCore/QList>
#include <QtCore/QString>
#include <deque>
#include <functional>

#include "core/ui/Messages.h"

namespace pellavo::ui {

class ScriptedMessages final : public MessageService {
public:
    enum class Kind { MsgBox, InputBox, OpenFile, SaveFile, ChooseFolder };

    struct Call {
        Kind kind = Kind::MsgBox;
        QString text;    // message, prompt or dialog caption
        QString title;   // message and input boxes
        Icon icon = Icon::None;
        Buttons buttons = Buttons::Ok;
        QString defaultText;  // input box default, start folder or suggested path
        QString filter;       // file dialogs
        Answer answer = Answer::Ok;  // message boxes
        QString answerText;          // input boxes and file dialogs
        bool defaulted = false;      // the queue was empty and the default answer was given
    };

    // Queued answers, each taken by the next call of its kind.
    void pushAnswer(Answer answer) { m_answers.push_back(answer); }
    void pushText(const QString& text) { m_texts.push_back(text); }   // input boxes
    void pushPath(const QString& path) { m_paths.push_back(path); }   // open, save and folder dialogs

    // Runs on every message box as it is shown, with its call (answer
    // included): a test can check the state the program is in at that moment.
    void setOnMsgBox(std::function<void(const Call&)> check) { m_onMsgBox = std::move(check); }

    const QList<Call>& calls() const { return m_calls; }
    // Calls of one kind, in order.
    QList<Call> calls(Kind kind) const;
    // Texts of the message boxes shown, in order.
    QStringList messageTexts() const;
    // True when some call found its queue empty.
    bool anyDefaulted() const;
    // Answers queued but never asked for.
    qsizetype unusedAnswers() const { return qsizetype(m_answers.size() + m_texts.size() + m_paths.size()); }
    void clear();

    Answer msgBox(const QString& text, Buttons buttons, Icon icon, const QString& title,
                  QWidget* parent) override;
    QString inputBox(const QString& prompt, const QString& title, const QString& defaultText,
                     QWidget* parent) override;
    QString openFile(const QString& caption, const QString& dir, const QString& filter,
                     QWidget* parent) override;
    QString saveFile(const QString& caption, const QString& suggestedPath, const QString& filter,
                     QWidget* parent) override;
    QString chooseFolder(const QString& caption, const QString& dir, QWidget* parent) override;

private:
    QString takePath(Call& call);

    QList<Call> m_calls;
    std::deque<Answer> m_answers;
    std::deque<QString> m_texts;
    std::deque<QString> m_paths;
    std::function<void(const Call&)> m_onMsgBox;
};

// Installs a ScriptedMessages for the life of the object and puts the
// previous service back afterwards.
class ScopedScriptedMessages {
public:
    ScopedScriptedMessages();
    ~ScopedScriptedMessages();
    ScopedScriptedMessages(const ScopedScriptedMessages&) = delete;
    ScopedScriptedMessages& operator=(const ScopedScriptedMessages&) = delete;

    ScriptedMessages& operator*() const { return *m_scripted; }
    ScriptedMessages* operator->() const { return m_scripted; }

private:
    ScriptedMessages* m_scripted;
    std::unique_ptr<MessageService> m_previous;
};

}  // namespace pellavo::ui
