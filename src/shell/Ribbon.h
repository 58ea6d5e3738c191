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

    // A user's report (its command's parameter "reportes") is named as
    // stored: its "&" and "..." show in the caption, the tooltip and the
    // menus. The other captions (the menu tables') keep their "&" mnemonics.
    QAction* addButton(RibbonGroup* group, const Command& command, const QIcon& icon, bool enabled = true);
    // A button that only opens its menu; asStored: its caption is a name,
    // shown as stored (a report with children).
    QMenu* addPopup(RibbonGroup* group, const QString& caption, const QIcon& icon, bool asStored = false);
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
    // room first, until the tab's buttons fit its width. Where they still do
    // not fit, the group of most buttons narrows its buttons, down to their
    // least width; where even that does not fit, it collapses into one
    // drop-down button (RibbonGroup::setCollapsed), so that the tab's other
    // captions stay whole and no button stands over another or past the
    // tab's edge.
    void fitCaptions(QWidget* page);
    // Once the event loop has the buttons added meanwhile (once per page).
    void fitLater(QWidget* page);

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
    // Its caption's sizes on one line and on two, measured once for each
    // caption, font, style and icon size: a ribbon of a hundred created
    // reports asks them of every button at each fit.
    struct Measures {
        QString key;
        int one = 0, two = 0, height = 0;
    };
    const Measures& measures() const;

    bool m_twoLines = false;
    mutable Measures m_measures;
};

// A titled box of buttons inside a tab. Collapsed, its buttons give way to
// one drop-down button captioned as the group, whose menu lists them in
// their order: a button's command as an entry, a button with a menu as a
// submenu of the same entries.
class RibbonGroup : public QWidget {
    Q_OBJECT
public:
    RibbonGroup(const QString& caption, QWidget* parent);
    QString caption() const { return m_caption; }
    void addButton(QToolButton* button);
    // Its own buttons (the drop-down left out).
    int buttonCount() const;
    QList<QToolButton*> buttons() const;

    void setCollapsed(bool on);
    bool collapsed() const { return m_collapsed; }
    // The drop-down shown while it is collapsed (nullptr until it first is).
    RibbonButton* dropDown() const { return m_dropDown; }

private:
    QString m_caption;
    QHBoxLayout* m_buttons;
    QList<QToolButton*> m_own;
    RibbonButton* m_dropDown = nullptr;
    bool m_collapsed = false;
    // The drop-down's menu lists the buttons as they are now.
    bool m_menuCurrent = false;
};

}  // namespace pellavo::shell
