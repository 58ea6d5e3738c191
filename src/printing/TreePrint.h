// The tree printer: a tree view printed on Printer() as an indented outline,
// one node per line, with connector lines, centred titles and a footer of
// date, time and "-Page n-" on every page.
#pragma once
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QString>

class QTreeView;
class QModelIndex;

namespace pellavo::printing {

class ClassImtree : public QObject {
    Q_OBJECT
public:
    explicit ClassImtree(QObject* parent = nullptr);

    // The tree to print.
    QPointer<QTreeView> tvwToPrint;

    // 1: from the first top-level node, with every later top-level node;
    // 2: the selected node and its subtree.
    int PrintStyle() const { return m_printStyle; }
    void setPrintStyle(int NewV) { m_printStyle = NewV; }
    // 1: connector lines; 2: the same indentation without lines; other: flush left.
    int ConnectorStyle() const { return m_connectorStyle; }
    void setConnectorStyle(int NewV) { m_connectorStyle = NewV; }
    bool SecondTitleFontBold() const { return m_secondTitleFontBold; }
    void setSecondTitleFontBold(bool NewV) { m_secondTitleFontBold = NewV; }
    bool TitleFontBold() const { return m_titleFontBold; }
    void setTitleFontBold(bool NewV) { m_titleFontBold = NewV; }
    qint16 SecondTitleFontSize() const { return m_secondTitleFontSize; }
    void setSecondTitleFontSize(qint16 NewV) { m_secondTitleFontSize = NewV; }
    qint16 TitleFontSize() const { return m_titleFontSize; }
    void setTitleFontSize(qint16 NewV) { m_titleFontSize = NewV; }
    bool PrintFooter() const { return m_printFooter; }
    void setPrintFooter(bool NewV) { m_printFooter = NewV; }
    QString SecondTitle() const { return m_secondTitle; }
    void setSecondTitle(const QString& NewV) { m_secondTitle = NewV; }
    QString Title() const { return m_title; }
    void setTitle(const QString& NewV) { m_title = NewV; }
    bool FontBold() const { return m_fontBold; }
    void setFontBold(bool NewV) { m_fontBold = NewV; }
    qint16 FontSize() const { return m_fontSize; }
    void setFontSize(qint16 NewV) { m_fontSize = NewV; }

    // Prints the tree and ends the print job. Errors (no tree, no start
    // node: 91) go to the caller.
    void PrintTvw();

signals:
    void ProcessingTreeView();
    void SendingToPrinter();
    void PrintJobComplete();

private:
    void PrintTitles();
    void PrintPageFooter();
    void PrintNodes(const QModelIndex& start);
    void DrawConnectorDown(int indent);
    void DrawConnectorAcross();
    void DrawVerticalConnector(int x, int y);

    int m_printStyle = 0;
    int m_connectorStyle = 0;
    bool m_secondTitleFontBold = false;
    bool m_titleFontBold = false;
    qint16 m_secondTitleFontSize = 0;
    qint16 m_titleFontSize = 0;
    bool m_printFooter = false;
    QString m_secondTitle;
    QString m_title;
    bool m_fontBold = false;
    qint16 m_fontSize = 0;
};

}  // namespace pellavo::printing
