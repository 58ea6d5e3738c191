// List-view enhancer: attached to a list (a tree view in report form), it
// draws the column header from a skin picture with a hot look under the mouse
// and a pressed look while an item is held, shows a tooltip over the list on
// request, and edits cells in place through a borderless line editor laid
// over the cell.
//
// The skin is a horizontal strip of nine slices: 0 and 2 the left and right
// edges of an item in the normal look, 3/4/5 left, middle and right of the
// hot item, 6/7/8 the same while the button is held; the header background
// is taken from x = 1 with the width of one slice.
//
// Editing: a double click opens the editor on the cell of the last
// mouse-down, only while Permitir_Edicion is on (each double click switches
// it off again) and when BeforeEdit does not cancel. Enter commits (AfterEdit
// may cancel) and moves the cell to edit next; Esc, scrolling and a cancelled
// commit close the editor without writing. Colours are VB colour numbers.
#pragma once
#include <QtCore/QObject>
#include <QtCore/QPersistentModelIndex>
#include <QtCore/QPoint>
#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtCore/QVariant>
#include <QtGui/QImage>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QStyledItemDelegate>

class QLineEdit;
class QTreeView;
class QAbstractItemView;

namespace pellavo::printing {

// Process-wide switch that lets a double click open the cell editor.
inline bool Permitir_Edicion = false;

// Cuts a text to fit a width, ending in "..." when cut; empty when not even
// one character fits with the ellipsis.
QString FitText(const QFontMetrics& metrics, QString text, int available);

class cSubclassListView;

// The skinned header.
class SkinHeaderView : public QHeaderView {
    Q_OBJECT
public:
    explicit SkinHeaderView(QWidget* parent = nullptr);

    void setSkin(const QImage& skin);
    const QImage& skin() const { return m_skin; }
    int sliceWidth() const { return m_sliceWidth; }
    void setIconRight(bool on) { m_iconRight = on; }
    void setTextColors(const QColor& normal, const QColor& hot) {
        m_normalColor = normal;
        m_hotColor = hot;
    }
    void setSystemFont(bool on) { m_systemFont = on; }

    int hotColumn() const { return m_hotColumn; }
    bool pressed() const { return m_pressed; }
    bool hotSuppressed() const { return m_hotSuppressed; }

    QSize sizeHint() const override;

signals:
    // The mouse left the header.
    void hoverEnded();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    void drawSlice(QPainter& p, int slice, const QRect& target) const;

    QImage m_skin;
    int m_sliceWidth = 0;
    int m_hotColumn = -1;
    bool m_pressed = false;
    bool m_hotSuppressed = false;
    bool m_iconRight = false;
    bool m_systemFont = false;
    QColor m_normalColor = Qt::black;
    QColor m_hotColor = Qt::black;
};

// Creates the line editor and hands its keys and focus to the enhancer.
class CellEditDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit CellEditDelegate(cSubclassListView* owner);
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;

protected:
    bool eventFilter(QObject* object, QEvent* event) override;

private:
    cSubclassListView* m_owner;
};

class cSubclassListView : public QObject {
    Q_OBJECT
public:
    explicit cSubclassListView(QObject* parent = nullptr);
    ~cSubclassListView() override;

    // Shows a tooltip over the list, at the place of the last mouse-down;
    // Icon 0 none, 1 information, 2 warning, 3 error; Style 1 balloon. Times
    // in milliseconds. Always False; does nothing without an attached list.
    bool SowToolTipText(const QString& Title, const QString& TipText, int Icon, int Style, bool Centered,
                        const QVariant& ForeColor, const QVariant& BackColor, int VisibleTime, int DelayTime);
    // Takes the tooltip away.
    void Destroy();

    void setSkinPicture(const QImage& Value);
    QImage SkinPicture() const { return m_skinPicture; }
    void setIconAlingmentRight(bool New_Value);
    bool IconAlingmentRight() const { return m_iconRight; }
    void setTextNormalColor(qint64 New_Color);
    qint64 TextNormalColor() const { return m_textNormalColor; }
    void setTextResalteColor(qint64 New_Color);
    qint64 TextResalteColor() const { return m_textResalteColor; }
    bool HedersFontBlod() const { return m_headersFontBold; }
    void setHedersFontBlod(bool New_Value);
    // Repaints the list and its header.
    void RefreshColData();
    // Caption of a header item, cut to 31 characters; empty for no item.
    QString GetListviewColumn(const QHeaderView* hwnd, int pColumn) const;
    // Colours of the cell editor.
    void SetPropertyTextBoxEdit(qint64 pBackColor, qint64 pForeColor);
    // Width of the list's vertical scroll bar when it is needed, else 0.
    int GetScrollListViewWidth(const QAbstractItemView* hwnd) const;
    // Attaches to a list (the first one only). Always False.
    bool SubClassListView(QTreeView* ListView);

    // Opens the editor on EditRow, EditColumn.
    void ShowEditBox();

    // State.
    QTreeView* listView() const;
    SkinHeaderView* header() const { return m_header.data(); }
    int EditRow() const { return m_lastHitRow; }
    int EditColumn() const { return m_lastHitColumn; }
    QPoint lastHitPoint() const { return m_lastHitPoint; }
    bool editBoxVisible() const;
    QLineEdit* editBox() const;
    bool toolTipShown() const { return m_toolTip; }
    int sliceWidth() const;

signals:
    void BeforeEdit(int Columna, bool& Cancel);
    void AfterEdit(int Columna, bool& Cancel, QVariant& Value);
    void KeyPress(int Columna, bool& Cancel, int& KeyAscii);
    void Change(int Columna, QVariant& Value);

protected:
    bool eventFilter(QObject* object, QEvent* event) override;

private:
    friend class CellEditDelegate;
    void listMouseDown(const QPoint& pos);
    void listDblClick();
    void LoadEditText();
    void CommitEdit();
    void hideEditBox();
    void editorCreated(QLineEdit* editor);
    // Returns true when the key was taken.
    bool editKeyPress(QKeyEvent* event);
    void editLostFocus();
    void showToolTipNow();
    QString cellText(int row, int column) const;

    QPointer<QTreeView> m_list;
    QPointer<SkinHeaderView> m_header;
    QPointer<QAbstractItemDelegate> m_previousDelegate;
    CellEditDelegate* m_delegate = nullptr;
    QPointer<QLineEdit> m_editor;
    QPersistentModelIndex m_editIndex;
    bool m_boxShown = false;
    QString m_tag;
    QColor m_boxBack = Qt::white;
    QColor m_boxFore = Qt::black;

    QPoint m_lastHitPoint;
    int m_lastHitRow = 0;
    int m_lastHitColumn = 0;

    QImage m_skinPicture;
    bool m_iconRight = false;
    qint64 m_textNormalColor = 0;
    qint64 m_textResalteColor = 0;
    bool m_headersFontBold = false;

    bool m_toolTip = false;
    QString m_tipTitle;
    QString m_tipText;
    int m_tipIcon = 0;
    int m_tipStyle = 0;
    bool m_tipCentered = false;
    qint64 m_tipFore = 0;
    qint64 m_tipBack = 0;
    int m_visibleTime = 5000;
    int m_delayTime = 0;
};

}  // namespace pellavo::printing
