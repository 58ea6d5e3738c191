// The ribbon: tabs holding groups of buttons; an entry with sub-entries is a
// button with a pop-up menu. Every control carries its Command; clicking one
// raises executed().
#pragma once
#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QToolButton>

#include "shell/Dispatch.h"

class QAction;
class QColor;
class QMenu;
class QHBoxLayout;
class QIcon;

namespace pellavo::shell {

class RibbonGroup;

class Ribbon : public QTabWidget {
    Q_OBJECT
public:
    explicit Ribbon(QWidget* parent = nullptr);

    // Removes every tab, group and control.
    void clearRibbon();
    // Colour of the tab pages; captions and button texts take black or
    // white, whichever reads better on it.
    void setBackground(const QColor& colour);

    int addRibbonTab(const QString& caption);
    // Tab index by caption as given (with its "&"), -1 when absent.
    int tabIndex(const QString& caption) const;
    RibbonGroup* addGroup(int tab, const QString& caption);
    QList<RibbonGroup*> groups(int tab) const;

    QAction* addButton(RibbonGroup* group, const Command& command, const QIcon& icon, bool enabled = true);
    // A button that only opens its menu.
    QMenu* addPopup(RibbonGroup* group, const QString& caption, const QIcon& icon);
    QAction* addPopupItem(QMenu* popup, const Command& command, const QIcon& icon, bool enabled = true);

    // Every control that runs a command, in the order added.
    const QList<QAction*>& commandActions() const { return m_actions; }
    Command command(const QAction* action) const;
    // First control with that caption (or key), nullptr when none.
    QAction* findAction(const QString& caption) const;
    QAction* findKey(const QString& key) const;
    // Captions of the pop-up buttons, in order.
    QStringList popupCaptions() const;

signals:
    void executed(const pellavo::shell::Command& command);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QAction* makeAction(const Command& command, const QIcon& icon, bool enabled);
    // Gives a tab's long captions a second line, the ones that save most
    // room first, until the tab's buttons fit its width.
    void fitCaptions(QWidget* page);

    QList<QAction*> m_actions;
    QHash<const QAction*, Command> m_commands;
    QList<QToolButton*> m_popups;
};

// A ribbon button: its caption under its icon, on one line while its room
// holds it, else on two lines broken at the blank that balances them best;
// only a caption that two lines cannot hold either is cut apart from the
// tab's other captions (at whole words where they show as much, else as
// core/ui/controls/NameCut.h cuts names), and then reads whole as the
// button's tooltip. Its height
// always holds two lines, so the ribbon keeps its height.
class RibbonButton : public QToolButton {
    Q_OBJECT
public:
    explicit RibbonButton(QWidget* parent);
    // Asks for the width of the caption on two lines rather than one.
    void setTwoLines(bool on);
    bool twoLines() const { return m_twoLines; }
    // The room of one line of its caption at the button's width.
    int captionRoom() const;
    // Its caption as it is drawn at its width: one line, or two joined by
    // "\n", cut only where a line does not fit.
    QString shownCaption() const;
    // Whether the caption is drawn cut.
    bool captionCut() const;
    // What asking for two lines saves of its width.
    int twoLineSaving() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QSize hintFor(const QString& caption) const;
    QString captionText() const;

    bool m_twoLines = false;
};

// A titled box of buttons inside a tab.
class RibbonGroup : public QWidget {
    Q_OBJECT
public:
    RibbonGroup(const QString& caption, QWidget* parent);
    QString caption() const { return m_caption; }
    void addButton(QToolButton* button);
    int buttonCount() const;

private:
    QString m_caption;
    QHBoxLayout* m_buttons;
};

}  // namespace pellavo::shell
