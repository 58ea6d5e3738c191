// The ribbon: tabs holding groups of buttons; an entry with sub-entries is a
// button with a pop-up menu. Every control carries its Command; clicking one
// raises executed().
#pragma once
#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtWidgets/QTabWidget>

#include "shell/Dispatch.h"

class QAction;
class QColor;
class QMenu;
class QHBoxLayout;
class QIcon;
class QToolButton;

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

private:
    QAction* makeAction(const Command& command, const QIcon& icon, bool enabled);

    QList<QAction*> m_actions;
    QHash<const QAction*, Command> m_commands;
    QList<QToolButton*> m_popups;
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
