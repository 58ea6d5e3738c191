#include "shell/Ribbon.h"

#include <QtGui/QAction>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMenu>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

namespace pellavo::shell {

namespace {

constexpr int kIconSize = 32;

QToolButton* makeButton(QWidget* parent) {
    auto* b = new QToolButton(parent);
    b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    b->setIconSize(QSize(kIconSize, kIconSize));
    b->setAutoRaise(true);
    b->setMinimumWidth(64);
    return b;
}

}  // namespace

RibbonGroup::RibbonGroup(const QString& caption, QWidget* parent) : QWidget(parent), m_caption(caption) {
    setObjectName(QStringLiteral("RibbonGroup"));
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(4, 2, 4, 2);
    box->setSpacing(1);
    m_buttons = new QHBoxLayout;
    m_buttons->setSpacing(2);
    box->addLayout(m_buttons, 1);
    auto* label = new QLabel(caption, this);
    label->setObjectName(QStringLiteral("RibbonGroupCaption"));
    label->setAlignment(Qt::AlignCenter);
    box->addWidget(label);
}

void RibbonGroup::addButton(QToolButton* button) { m_buttons->addWidget(button); }

int RibbonGroup::buttonCount() const { return m_buttons->count(); }

Ribbon::Ribbon(QWidget* parent) : QTabWidget(parent) {
    setObjectName(QStringLiteral("CommandBars"));
    setDocumentMode(true);
    setUsesScrollButtons(true);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void Ribbon::setBackground(const QColor& colour) {
    const bool dark = qGray(colour.rgb()) < 128;
    QString sheet = QStringLiteral("QTabWidget#CommandBars > QWidget { background: %1; } "
                                   "QTabWidget#CommandBars QLabel#RibbonGroupCaption { color: %2; } ")
                        .arg(colour.name(), dark ? QStringLiteral("#ffffff") : QStringLiteral("#202020"));
    // The theme's icons are drawn for light backgrounds: on a dark ribbon
    // the buttons keep a light plate.
    if (dark)
        sheet += QStringLiteral("QTabWidget#CommandBars QToolButton { background: #e4e4e4; color: #202020; "
                                "border: 1px solid #9a9a9a; border-radius: 4px; padding: 2px; margin: 1px; } "
                                "QTabWidget#CommandBars QToolButton:hover { background: #ffffff; } "
                                "QTabWidget#CommandBars QToolButton:disabled { color: #707070; }");
    else
        sheet += QStringLiteral("QTabWidget#CommandBars QToolButton { color: #202020; }");
    setStyleSheet(sheet);
}

void Ribbon::clearRibbon() {
    for (QAction* a : std::as_const(m_actions)) delete a;
    m_actions.clear();
    m_commands.clear();
    m_popups.clear();
    while (count() > 0) {
        QWidget* page = widget(0);
        removeTab(0);
        delete page;
    }
}

int Ribbon::addRibbonTab(const QString& caption) {
    auto* page = new QWidget;
    auto* row = new QHBoxLayout(page);
    row->setContentsMargins(2, 2, 2, 2);
    row->setSpacing(0);
    row->addStretch(1);
    return addTab(page, caption);
}

int Ribbon::tabIndex(const QString& caption) const {
    for (int i = 0; i < count(); ++i)
        if (tabText(i) == caption) return i;
    return -1;
}

RibbonGroup* Ribbon::addGroup(int tab, const QString& caption) {
    QWidget* page = widget(tab);
    if (!page) return nullptr;
    auto* row = static_cast<QHBoxLayout*>(page->layout());
    if (row->count() > 1) {
        auto* line = new QFrame(page);
        line->setFrameShape(QFrame::VLine);
        line->setFrameShadow(QFrame::Sunken);
        row->insertWidget(row->count() - 1, line);
    }
    auto* group = new RibbonGroup(caption, page);
    row->insertWidget(row->count() - 1, group);
    return group;
}

QList<RibbonGroup*> Ribbon::groups(int tab) const {
    QWidget* page = widget(tab);
    return page ? page->findChildren<RibbonGroup*>(Qt::FindDirectChildrenOnly) : QList<RibbonGroup*>{};
}

QAction* Ribbon::makeAction(const Command& command, const QIcon& icon, bool enabled) {
    auto* a = new QAction(icon, command.caption, this);
    a->setEnabled(enabled);
    m_actions.append(a);
    m_commands.insert(a, command);
    // Queued: a command may rebuild the ribbon, action included.
    connect(a, &QAction::triggered, this, [this, command] {
        QMetaObject::invokeMethod(this, [this, command] { emit executed(command); }, Qt::QueuedConnection);
    });
    return a;
}

QAction* Ribbon::addButton(RibbonGroup* group, const Command& command, const QIcon& icon, bool enabled) {
    QAction* a = makeAction(command, icon, enabled);
    if (group) {
        QToolButton* b = makeButton(group);
        b->setDefaultAction(a);
        group->addButton(b);
    }
    return a;
}

QMenu* Ribbon::addPopup(RibbonGroup* group, const QString& caption, const QIcon& icon) {
    QToolButton* b = makeButton(group);
    b->setText(caption);
    b->setIcon(icon);
    b->setPopupMode(QToolButton::InstantPopup);
    auto* menu = new QMenu(caption, b);
    b->setMenu(menu);
    group->addButton(b);
    m_popups.append(b);
    return menu;
}

QAction* Ribbon::addPopupItem(QMenu* popup, const Command& command, const QIcon& icon, bool enabled) {
    QAction* a = makeAction(command, icon, enabled);
    popup->addAction(a);
    return a;
}

Command Ribbon::command(const QAction* action) const { return m_commands.value(action); }

QAction* Ribbon::findAction(const QString& caption) const {
    for (QAction* a : m_actions)
        if (m_commands.value(a).caption == caption) return a;
    return nullptr;
}

QAction* Ribbon::findKey(const QString& key) const {
    for (QAction* a : m_actions)
        if (m_commands.value(a).key.compare(key, Qt::CaseInsensitive) == 0) return a;
    return nullptr;
}

QStringList Ribbon::popupCaptions() const {
    QStringList out;
    for (const QToolButton* b : m_popups) out << b->text();
    return out;
}

}  // namespace pellavo::shell
