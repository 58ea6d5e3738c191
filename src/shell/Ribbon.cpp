#include "shell/Ribbon.h"

#include <QtGui/QAction>
#include <QtGui/QFontMetrics>
#include <QtGui/QHelpEvent>
#include <QtGui/QScreen>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMenu>
#include <QtWidgets/QStyle>
#include <QtWidgets/QStyleOptionToolButton>
#include <QtWidgets/QStylePainter>
#include <QtWidgets/QToolTip>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>
#include <limits>

#include "core/ui/controls/NameCut.h"

namespace pellavo::shell {

namespace {

constexpr int kIconSize = 32;

// A name shown as stored, written for Qt's captions and menus, which take a
// lone "&" as a mnemonic.
QString asWritten(const QString& name) {
    QString t = name;
    return t.replace(u'&', QStringLiteral("&&"));
}

// A user's report: named as stored.
bool namedAsStored(const Command& command) { return command.parameter == QLatin1String("reportes"); }

const char* const kCaption = "pellavoCaption";

// The names a menu lists (the created reports, and the submenus of those
// with children), cut apart with the shared cutter to the room the screen
// leaves it each time it opens, whole in their tooltips: a menu of the
// ribbon takes at most half the screen's width, so that a submenu has the
// other half beside it; a submenu at most the wider side beside its parent
// menu, where it opens. Its "▸" marks and its submenus stay on the screen.
void fitNamesToScreen(QMenu* menu) {
    std::vector<std::pair<QAction*, QString>> entries;
    QStringList names;
    for (QAction* a : menu->actions()) {
        const QString name = a->property(kCaption).toString();
        if (name.isEmpty()) continue;
        entries.emplace_back(a, name);
        names << name;
        a->setText(asWritten(name));  // whole, to measure
        a->setToolTip(name);
    }
    if (entries.empty()) return;
    menu->setToolTipsVisible(true);
    QWidget* anchor = menu->parentWidget();
    const QScreen* screen = anchor ? anchor->screen() : menu->screen();
    if (!screen) return;
    const QRect desk = screen->availableGeometry();
    int room = desk.width() / 2;
    if (auto* parent = qobject_cast<QMenu*>(anchor); parent && parent->isVisible())
        room = std::max(desk.right() - parent->geometry().right(), parent->geometry().left() - desk.left());
    // A few pixels short of it: the cut names measured apart may come out a
    // pixel wider laid out in the menu.
    room -= 4;
    const int whole = menu->sizeHint().width();
    if (whole <= room) return;
    const QFontMetrics fm = menu->fontMetrics();
    int widest = 0;
    for (const QString& n : std::as_const(names)) widest = std::max(widest, fm.horizontalAdvance(n));
    const QHash<QString, QString> cuts = ui::NameCutter(names).cut(fm, std::max(1, widest - (whole - room)));
    for (const auto& [a, name] : entries) a->setText(asWritten(cuts.value(name, name)));
}

// A submenu Qt places where its parent menu stands when it has no room on
// the parent's right (it lines its right edge up with the parent's): moved
// beside the parent, on the side where it fits.
class BesideItsParent : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* menu = qobject_cast<QMenu*>(watched);
        auto* parent = menu ? qobject_cast<QMenu*>(menu->parentWidget()) : nullptr;
        if (event->type() != QEvent::Show || !parent || !parent->isVisible() || !menu->screen()) return false;
        const QRect p = parent->geometry(), m = menu->geometry(), desk = menu->screen()->availableGeometry();
        if (!m.intersects(p)) return false;
        if (p.right() + m.width() <= desk.right())
            menu->move(p.right() + 1, m.y());
        else if (p.left() - m.width() >= desk.left())
            menu->move(p.left() - m.width(), m.y());
        return false;
    }
};

void fitNamesWhenShown(QMenu* menu) {
    QObject::connect(menu, &QMenu::aboutToShow, menu, [menu] { fitNamesToScreen(menu); });
    menu->installEventFilter(new BesideItsParent(menu));
}

RibbonButton* makeButton(QWidget* parent) {
    auto* b = new RibbonButton(parent);
    b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    b->setIconSize(QSize(kIconSize, kIconSize));
    b->setAutoRaise(true);
    b->setMinimumWidth(64);
    return b;
}

// Whether a line of a caption fits room pixels as the style draws it: to
// the fraction of a pixel (a line a fraction wider, the style cuts).
bool lineFits(const QFontMetrics& fm, const QString& line, int room) {
    return QFontMetricsF(fm).horizontalAdvance(line) <= room;
}

// A text on two lines, broken at a blank (or, when asked, beside a "…")
// where the wider line is narrowest and no wider than `room` pixels (to the
// fraction of a pixel); empty when no break gives two such lines.
QString breakInTwo(const QString& text, const QFontMetrics& fm, qreal room, bool besideEllipsis) {
    const QFontMetricsF exact(fm);
    QString best;
    qreal widest = room;
    bool found = false;
    for (qsizetype i = 1; i < text.size(); ++i) {
        const bool blank = text[i] == u' ';
        if (!blank && !(besideEllipsis && (text[i] == QChar(0x2026) || text[i - 1] == QChar(0x2026)))) continue;
        const QString first = text.left(i).trimmed(), second = text.mid(blank ? i + 1 : i).trimmed();
        if (first.isEmpty() || second.isEmpty()) continue;
        const qreal w = std::max(exact.horizontalAdvance(first), exact.horizontalAdvance(second));
        if (w < widest || (!found && w <= widest)) {
            widest = w;
            found = true;
            best = first + u'\n' + second;
        }
    }
    return best;
}

// The caption on two lines, broken at the blank that leaves the wider line
// narrowest; the caption itself when it has no blank.
QString twoLineCaption(const QString& caption, const QFontMetrics& fm) {
    const QString two = breakInTwo(caption, fm, std::numeric_limits<qreal>::max(), false);
    return two.isEmpty() ? caption : two;
}

// Whether a caption could be shown as a text that leaves letters out at
// each "…" (its pieces in their order, the first beginning it and the last
// ending it unless a "…" stands before or after them).
bool readsAs(const QString& text, const QString& caption) {
    const QStringList pieces = text.split(QChar(0x2026));
    if (pieces.size() == 1) return text == caption;
    if (!caption.startsWith(pieces.front()) || !caption.endsWith(pieces.back())) return false;
    qsizetype at = pieces.front().size();
    for (qsizetype p = 1; p + 1 < pieces.size(); ++p) {
        const qsizetype found = caption.indexOf(pieces[p], at);
        if (found < 0) return false;
        at = found + pieces[p].size();
    }
    return caption.size() - pieces.back().size() >= at;
}

// A caption cut at whole words: its first words, a run of words and its
// last words (any of them none), "…" for the words left out, broken in two
// lines of room pixels; no other caption of the tab could be shown so. The
// one that shows most letters; empty when none fits.
QString wordCut(const QString& caption, const QStringList& captions, const QFontMetrics& fm, int room) {
    const QStringList words = caption.split(u' ', Qt::SkipEmptyParts);
    const int k = int(words.size());
    QString best;
    int shown = 0;
    const auto textOf = [&](const std::vector<std::pair<int, int>>& runs) {
        QString t;
        int at = 0;
        for (const auto& [from, to] : runs) {
            if (from > at) t += QChar(0x2026);
            else if (!t.isEmpty()) t += u' ';
            t += QStringList(words.mid(from, to - from)).join(u' ');
            at = to;
        }
        if (at < k) t += QChar(0x2026);
        return t;
    };
    for (int a = 0; a < k; ++a)              // first words [0, a)
        for (int d = std::max(a, 1); d <= k; ++d)  // last words [d, k)
            for (int b = a; b <= d; ++b)
                for (int c = b; c <= d; ++c) {  // a run [b, c) between them
                    if ((b == c) != (b == a)) continue;  // an empty run counts once
                    std::vector<std::pair<int, int>> runs;
                    if (a > 0) runs.emplace_back(0, a);
                    if (c > b) runs.emplace_back(b, c);
                    if (d < k) runs.emplace_back(d, k);
                    int letters = 0;
                    for (const auto& [from, to] : runs)
                        for (int w = from; w < to; ++w) letters += int(words[w].size());
                    if (runs.empty() || letters <= shown || letters == int(caption.size())) continue;
                    const QString t = textOf(runs);
                    // Two lines of the room hold no wider text (less the
                    // blank the break takes).
                    if (!t.contains(QChar(0x2026)) || fm.horizontalAdvance(t) > 2 * room + fm.horizontalAdvance(u' ') + 2)
                        continue;
                    if (std::any_of(captions.begin(), captions.end(),
                                    [&](const QString& o) { return o != caption && readsAs(t, o); }))
                        continue;
                    const QString two = breakInTwo(t, fm, room, true);
                    if (two.isEmpty()) continue;
                    best = two;
                    shown = letters;
                }
    return best;
}

// The captions of a tab's buttons studied as a set, so that a caption that
// two lines of its button cannot hold is cut apart from the tab's other
// captions as the lists cut their names (core/ui/controls/NameCut.h): the
// whole caption cut to about two lines' room, as readable as the room
// allows, then broken in two. Kept on the tab, studied again when its
// captions or the type change, cut again when the room does.
class CaptionCuts : public QObject {
public:
    static constexpr const char* kName = "pellavo_captionCuts";
    explicit CaptionCuts(QWidget* page) : QObject(page) { setObjectName(QLatin1String(kName)); }

    static CaptionCuts& of(QWidget* page) {
        auto* kept = dynamic_cast<CaptionCuts*>(page->findChild<QObject*>(QLatin1String(kName), Qt::FindDirectChildrenOnly));
        return kept ? *kept : *new CaptionCuts(page);
    }

    // A caption two lines of room pixels cannot hold, cut apart and broken
    // in two; empty when no cut of it could be broken so.
    QString cut(const QStringList& captions, const QFontMetrics& fm, const QString& caption, int room) {
        const QString type = QStringLiteral("%1/%2/%3/%4")
                                 .arg(fm.fontDpi())
                                 .arg(fm.height())
                                 .arg(fm.averageCharWidth())
                                 .arg(fm.horizontalAdvance(QStringLiteral("Consumo por Corral")));
        if (captions != m_captions || type != m_type) {
            m_captions = captions;
            m_type = type;
            m_names = ui::NameCutter(captions);
            m_cuts.clear();
        }
        auto found = m_cuts.constFind(room);
        if (found == m_cuts.constEnd()) found = m_cuts.insert(room, cutAll(fm, room));
        return found->value(caption);
    }

private:
    // The captions of the tab that two lines cannot hold, cut apart from
    // all its captions: each at whole words where two lines hold such a
    // cut that shows as many letters, else to the widest room for which its cut breaks into two lines
    // that fit (a cut that tells a caption apart reads unlike any cut of
    // another caption, whatever room that one was cut to); where
    // two of those read alike all the same (a room too narrow to tell them
    // apart), all of them to the widest room for which every one breaks so.
    QHash<QString, QString> cutAll(const QFontMetrics& fm, int room) const {
        QStringList long_;
        for (const QString& c : m_captions) {
            const QStringList two = twoLineCaption(c, fm).split(u'\n');
            if (std::any_of(two.begin(), two.end(), [&](const QString& l) { return !lineFits(fm, l, room); }))
                long_ << c;
        }
        if (long_.isEmpty()) return {};
        const int step = std::max(1, fm.averageCharWidth() / 2);
        std::vector<QHash<QString, QString>> byRoom;
        for (int both = 2 * room; both > 0; both -= step) byRoom.push_back(m_names.cut(fm, both, Qt::ElideMiddle));
        const auto broken = [&](const QHash<QString, QString>& cuts, const QString& c) {
            return breakInTwo(cuts.value(c, c), fm, room, true);
        };
        QHash<QString, QString> own;
        QSet<QString> shown;
        // The letters a cut shows.
        const auto letters = [](const QString& t) {
            return std::count_if(t.begin(), t.end(), [](QChar ch) { return ch.isLetterOrNumber(); });
        };
        for (const QString& c : std::as_const(long_)) {
            QString two;
            for (const QHash<QString, QString>& cuts : byRoom)
                if (two = broken(cuts, c); !two.isEmpty()) break;
            // Whole words, unless they show fewer letters.
            if (const QString words = wordCut(c, m_captions, fm, room); !words.isEmpty() && letters(words) >= letters(two))
                two = words;
            if (two.isEmpty()) continue;
            own.insert(c, two);
            shown.insert(two);
        }
        if (own.size() == long_.size() && shown.size() == long_.size()) return own;
        for (const QHash<QString, QString>& cuts : byRoom) {
            QHash<QString, QString> out;
            for (const QString& c : std::as_const(long_)) {
                const QString two = broken(cuts, c);
                if (two.isEmpty()) break;
                out.insert(c, two);
            }
            if (out.size() == long_.size()) return out;
        }
        return {};
    }

    QStringList m_captions;
    QString m_type;
    ui::NameCutter m_names;
    QHash<int, QHash<QString, QString>> m_cuts;
};

}  // namespace

RibbonButton::RibbonButton(QWidget* parent) : QToolButton(parent) {}

QString RibbonButton::captionText() const {
    // As the style draws it: a mnemonic "&" shows nothing.
    QString t = text();
    t.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    t.remove(u'&');
    t.replace(u'\x01', u'&');
    return t;
}

// The size the style gives the button for that caption (one line or two),
// as QToolButton works out its own.
QSize RibbonButton::hintFor(const QString& caption) const {
    QStyleOptionToolButton opt;
    initStyleOption(&opt);
    const QFontMetrics fm = fontMetrics();
    int w = opt.iconSize.width(), h = opt.iconSize.height();
    QSize textSize = fm.size(Qt::TextShowMnemonic, caption.isEmpty() ? QStringLiteral(" ") : asWritten(caption));
    textSize.setWidth(textSize.width() + fm.horizontalAdvance(u' ') * 2);
    h += 4 + textSize.height();
    w = std::max(w, textSize.width());
    opt.rect.setSize(QSize(w, h));
    if (popupMode() == QToolButton::MenuButtonPopup) w += style()->pixelMetric(QStyle::PM_MenuButtonIndicator, &opt, this);
    return style()->sizeFromContents(QStyle::CT_ToolButton, &opt, QSize(w, h), this);
}

const RibbonButton::Measures& RibbonButton::measures() const {
    const QString caption = captionText();
    const QString key = caption + QChar(0x1f) + font().key() + QChar(0x1f) +
                        QString::number(quintptr(style())) + u' ' + QString::number(logicalDpiY()) + u' ' +
                        QString::number(iconSize().width()) + u'x' + QString::number(iconSize().height()) + u' ' +
                        QString::number(int(popupMode())) + u' ' + QString::number(int(toolButtonStyle()));
    if (key == m_measures.key) return m_measures;
    const QString two = twoLineCaption(caption, fontMetrics());
    m_measures.key = key;
    m_measures.one = hintFor(caption).width();
    m_measures.two = hintFor(two).width();
    // Two lines' height whatever the caption.
    m_measures.height = hintFor(two.contains(u'\n') ? two : caption + QStringLiteral("\nx")).height();
    return m_measures;
}

QSize RibbonButton::sizeHint() const {
    const Measures& m = measures();
    return QSize(m_twoLines ? m.two : m.one, m.height);
}

QSize RibbonButton::minimumSizeHint() const { return sizeHint(); }

int RibbonButton::twoLineSaving() const {
    const Measures& m = measures();
    return std::max(0, m.one - m.two);
}

void RibbonButton::setTwoLines(bool on) {
    if (on == m_twoLines) return;
    m_twoLines = on;
    updateGeometry();
}

int RibbonButton::captionRoom() const {
    // The label's room inside the button's frame, as the style elides it.
    QStyleOptionToolButton opt;
    initStyleOption(&opt);
    const int frame = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, this);
    return width() - 2 * frame;
}

QString RibbonButton::shownCaption() const {
    const QString caption = captionText();
    const QFontMetrics fm = fontMetrics();
    const int room = captionRoom();
    if (lineFits(fm, caption, room)) return caption;
    QStringList lines = twoLineCaption(caption, fm).split(u'\n');
    if (std::all_of(lines.begin(), lines.end(), [&](const QString& l) { return lineFits(fm, l, room); }))
        return lines.join(u'\n');
    // Cut apart from the tab's other captions.
    if (QWidget* page = parentWidget() ? parentWidget()->parentWidget() : nullptr) {
        QStringList captions;
        for (const RibbonButton* b : page->findChildren<RibbonButton*>()) captions << b->captionText();
        const QString cut = CaptionCuts::of(page).cut(captions, fm, caption, room);
        if (!cut.isEmpty()) return cut;
    }
    for (QString& line : lines) line = ui::cutName(fm, line, room, Qt::ElideMiddle);
    return lines.join(u'\n');
}

bool RibbonButton::captionCut() const {
    const QString shown = shownCaption();
    const QString caption = captionText();
    return shown != caption && shown != twoLineCaption(caption, fontMetrics());
}

bool RibbonButton::event(QEvent* event) {
    // A caption cut to its button reads whole as its tooltip.
    if (event->type() == QEvent::ToolTip && captionCut()) {
        QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), captionText(), this);
        return true;
    }
    return QToolButton::event(event);
}

void RibbonButton::paintEvent(QPaintEvent*) {
    QStylePainter p(this);
    QStyleOptionToolButton opt;
    initStyleOption(&opt);
    // Drawn as shown: an "&" of it is no mnemonic.
    opt.text = asWritten(shownCaption());
    p.drawComplexControl(QStyle::CC_ToolButton, opt);
}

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

void RibbonGroup::addButton(QToolButton* button) {
    if (m_dropDown)
        m_buttons->insertWidget(m_buttons->indexOf(m_dropDown), button);
    else
        m_buttons->addWidget(button);
    m_own.append(button);
    m_menuCurrent = false;
    if (m_collapsed) button->hide();
}

int RibbonGroup::buttonCount() const { return int(m_own.size()); }

QList<QToolButton*> RibbonGroup::buttons() const { return m_own; }

void RibbonGroup::setCollapsed(bool on) {
    if (on == m_collapsed) return;
    m_collapsed = on;
    if (on && !m_dropDown) {
        m_dropDown = makeButton(this);
        m_dropDown->setObjectName(QStringLiteral("RibbonGroupMenu"));
        m_dropDown->setText(asWritten(m_caption));
        m_dropDown->setPopupMode(QToolButton::InstantPopup);
        m_dropDown->setMenu(new QMenu(asWritten(m_caption), m_dropDown));
        // A list longer than the desktop is high scrolls, in every style.
        m_dropDown->setStyleSheet(QStringLiteral("QMenu { menu-scrollable: 1; }"));
        m_buttons->addWidget(m_dropDown);
    }
    if (on && !m_menuCurrent) {
        // The same actions as the buttons: an entry runs its command as its
        // button does, switched off as it is.
        QMenu* old = m_dropDown->menu();
        auto* menu = new QMenu(old->title(), m_dropDown);
        fitNamesWhenShown(menu);
        for (QToolButton* b : std::as_const(m_own)) {
            if (QMenu* own = b->menu()) {
                QMenu* sub = menu->addMenu(b->icon(), b->text());
                sub->menuAction()->setProperty(kCaption, b->property(kCaption));
                sub->addActions(own->actions());
                fitNamesWhenShown(sub);
            } else if (QAction* a = b->defaultAction()) {
                menu->addAction(a);
            }
        }
        m_dropDown->setMenu(menu);
        delete old;
        if (!m_own.isEmpty()) m_dropDown->setIcon(m_own.front()->icon());
        m_menuCurrent = true;
    }
    for (QToolButton* b : std::as_const(m_own)) b->setHidden(on);
    if (m_dropDown) m_dropDown->setHidden(!on);
}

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
    // The buttons' least widths do not widen the window past the desktop:
    // the tab fits them to its width (fitCaptions).
    page->setMinimumWidth(1);
    page->installEventFilter(this);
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
    if (namedAsStored(command)) {
        // Qt's own icon text and tooltip would drop its "&" and "...".
        a->setText(asWritten(command.caption));
        a->setIconText(asWritten(command.caption));
        a->setToolTip(command.caption);
        // Its name, which its menus cut to their room (fitNamesToScreen).
        a->setProperty(kCaption, command.caption);
    }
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
        fitLater(group->parentWidget());
    }
    return a;
}

QMenu* Ribbon::addPopup(RibbonGroup* group, const QString& caption, const QIcon& icon, bool asStored) {
    QToolButton* b = makeButton(group);
    const QString written = asStored ? asWritten(caption) : caption;
    b->setText(written);
    b->setProperty(kCaption, caption);
    if (asStored) b->setToolTip(caption);
    b->setIcon(icon);
    b->setPopupMode(QToolButton::InstantPopup);
    auto* menu = new QMenu(written, b);
    if (asStored) fitNamesWhenShown(menu);
    b->setMenu(menu);
    group->addButton(b);
    fitLater(group->parentWidget());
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

bool Ribbon::eventFilter(QObject* watched, QEvent* event) {
    // Fitted again at each new width, and when shown: buttons added since
    // its last fit (the created reports) count then.
    if (event->type() == QEvent::Resize || event->type() == QEvent::Show)
        if (auto* page = qobject_cast<QWidget*>(watched); page && indexOf(page) >= 0) fitCaptions(page);
    return QTabWidget::eventFilter(watched, event);
}

void Ribbon::fitLater(QWidget* page) {
    if (!page || page->property("pellavoFitQueued").toBool()) return;
    page->setProperty("pellavoFitQueued", true);
    QMetaObject::invokeMethod(
        page,
        [this, page] {
            page->setProperty("pellavoFitQueued", false);
            if (indexOf(page) >= 0) fitCaptions(page);
        },
        Qt::QueuedConnection);
}

namespace {

// Narrows the widest of these buttons, down to one width for all of them,
// until they free `excess` pixels (or reach their least width), so that a
// short caption stays whole and the long ones are cut alike.
void narrowWidest(const QList<RibbonButton*>& buttons, int excess) {
    if (excess <= 0 || buttons.isEmpty()) return;
    std::vector<int> widths;
    for (const RibbonButton* b : buttons) widths.push_back(b->sizeHint().width());
    std::sort(widths.begin(), widths.end(), std::greater<>());
    int cap = widths.front(), above = 0;
    for (size_t i = 0; i < widths.size(); ++i) {
        const int next = i + 1 < widths.size() ? widths[i + 1] : 0;
        // Lowering the i + 1 widest from widths[i] to next frees this much.
        const int frees = int(i + 1) * (widths[i] - next);
        if (above + frees >= excess) {
            cap = widths[i] - (excess - above + int(i)) / int(i + 1);
            break;
        }
        above += frees;
        cap = next;
    }
    for (RibbonButton* b : buttons) b->setMaximumWidth(std::max(cap, b->minimumWidth()));
}

// The layout and the layouts inside it worked out again: a group's row of
// buttons keeps its size hint until it is told.
void invalidateAll(QLayout* layout) {
    if (!layout) return;
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem* item = layout->itemAt(i);
        if (QLayout* inner = item->layout()) {
            invalidateAll(inner);
        } else if (QWidget* w = item->widget(); w && w->layout()) {
            invalidateAll(w->layout());
            // The outer layout keeps the widget's size hint until told.
            w->updateGeometry();
        }
    }
    layout->invalidate();
}

// What narrowing the buttons to their least width frees.
int freedAtLeast(const QList<RibbonButton*>& buttons) {
    int frees = 0;
    for (const RibbonButton* b : buttons) frees += std::max(0, b->sizeHint().width() - b->minimumWidth());
    return frees;
}

}  // namespace

void Ribbon::fitCaptions(QWidget* page) {
    const QList<RibbonGroup*> groups = page->findChildren<RibbonGroup*>(Qt::FindDirectChildrenOnly);
    for (RibbonGroup* g : groups) g->setCollapsed(false);
    QList<RibbonButton*> buttons;
    for (RibbonButton* b : page->findChildren<RibbonButton*>())
        if (!b->isHidden()) buttons.append(b);
    for (RibbonButton* b : std::as_const(buttons)) b->setMaximumWidth(QWIDGETSIZE_MAX);
    const auto excessNow = [page] {
        invalidateAll(page->layout());
        return page->layout()->sizeHint().width() - page->width();
    };
    // Every caption on one line, then a second line for those that save
    // most room, until the tab's buttons fit; what is still too much.
    const auto onTwoLinesAsNeeded = [&] {
        for (RibbonButton* b : std::as_const(buttons)) b->setTwoLines(false);
        int excess = excessNow();
        std::vector<std::pair<int, RibbonButton*>> bySaving;
        for (RibbonButton* b : std::as_const(buttons)) bySaving.emplace_back(b->twoLineSaving(), b);
        std::stable_sort(bySaving.begin(), bySaving.end(),
                         [](const auto& a, const auto& b) { return a.first > b.first; });
        for (const auto& [saving, b] : bySaving) {
            if (excess <= 0 || saving <= 0) break;
            b->setTwoLines(true);
            excess -= saving;
        }
        return excess > 0 ? excessNow() : excess;
    };
    int excess = onTwoLinesAsNeeded();
    if (excess <= 0 || buttons.isEmpty()) return;
    // Still too wide on two lines: the group of most buttons (the created
    // reports) gives up the room, its widest buttons first, down to their
    // least width; where that is not enough it collapses into one drop-down,
    // and the other captions start again from one line in the room it left.
    RibbonGroup* most = nullptr;
    for (RibbonGroup* g : groups)
        if (g->buttonCount() > 1 && (!most || g->buttonCount() >= most->buttonCount())) most = g;
    if (most) {
        QList<RibbonButton*> own;
        for (RibbonButton* b : std::as_const(buttons))
            if (b->parentWidget() == most) own.append(b);
        if (freedAtLeast(own) >= excess) {
            narrowWidest(own, excess);
            return;
        }
        most->setCollapsed(true);
        for (RibbonButton* b : std::as_const(own)) buttons.removeOne(b);
        if (RibbonButton* d = most->dropDown()) {
            d->setMaximumWidth(QWIDGETSIZE_MAX);
            buttons.append(d);
        }
        excess = onTwoLinesAsNeeded();
        if (excess <= 0) return;
    }
    // Too narrow a window even so: every button gives up room.
    narrowWidest(buttons, excess);
}

QStringList Ribbon::popupCaptions() const {
    QStringList out;
    for (const QToolButton* b : m_popups) out << b->property(kCaption).toString();
    return out;
}

}  // namespace pellavo::shell
