/*
 * Copies a tree or table view into a table printer and draws it on the process-wide printer,
 * together with a logo, header lines and a footer. ImprimirListView runs the whole job: logo,
 * header lines, Importar_ListView to fill the table, DrawTable, then the footer. The text and
 * table steps share the printer's current position, so their order sets the layout. Page breaks
 * come back from the table through its NewPage callback. PrinterFlex offers just the header lines
 * and the page-break handler, for a table that its caller draws.
 */
#include "printing/PrintListView.h"

#include <QtGui/QFontMetricsF>
#include <QtGui/QIcon>
#include <QtGui/QPixmap>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QStyle>
#include <QtWidgets/QTableView>
#include <QtWidgets/QTreeView>
#include <cmath>

#include "core/Globals.h"
#include "core/ui/Messages.h"
#include "core/ui/grid/ReportGrid.h"
#include "core/vb/Format.h"
#include "core/vb/VbError.h"
#include "printing/PrintSurface.h"

namespace pellavo::printing {

namespace {

// Function-local so that the provider is built on first use, whichever code asks for it first;
// until one is set it is an empty function.
LogoProvider& logoProvider() {
    static LogoProvider provider;
    return provider;
}

// Starts a new printer page when the table printer draws on the printer.
void newPrinterPage(PrintSurface& objOutput, bool&, bool&, int) {
    // Addresses are compared, so a table drawn on another surface gets no new page from this
    // handler.
    if (&objOutput == &Printer()) objOutput.NewPage();
}

double sizeOrEight(quint8 size) {
    return size == 0 ? 8.0 : double(size);
}

QColor colour(qint64 bgr) {
    return ui::colorFromBgr(bgr);
}

// Null for views of other kinds; Importar_ListView then takes the columns in model order, each one
// inch wide.
const QHeaderView* headerOf(const QAbstractItemView& list) {
    if (auto tree = qobject_cast<const QTreeView*>(&list)) return tree->header();
    if (auto table = qobject_cast<const QTableView*>(&list)) return table->horizontalHeader();
    return nullptr;
}

// Table printer alignment of a column: 0 left, 1 centred, 2 right.
int columnAlignment(const QAbstractItemModel& model, int logical) {
    // The header's own alignment wins; the first row is asked only when the header has none. The
    // mask drops the vertical flags: right plus vertically centred, 0x82, becomes 0x02 and gives
    // 2.
    QVariant a = model.headerData(logical, Qt::Horizontal, Qt::TextAlignmentRole);
    if (!a.isValid() && model.rowCount() > 0) a = model.data(model.index(0, logical), Qt::TextAlignmentRole);
    const int h = a.isValid() ? a.toInt() & Qt::AlignHorizontal_Mask : 0;
    if (h & Qt::AlignRight) return 2;
    if (h & Qt::AlignHCenter) return 1;
    return 0;
}

// An icon is rendered at the requested size, while pixmaps and images keep their own pixels. Other
// decorations, a colour for example, give a null image.
QImage iconImage(const QVariant& decoration, QSize size, double dpi) {
    QImage image;
    switch (decoration.typeId()) {
    case QMetaType::QIcon:
        image = decoration.value<QIcon>().pixmap(size).toImage();
        break;
    case QMetaType::QPixmap:
        image = decoration.value<QPixmap>().toImage();
        break;
    case QMetaType::QImage:
        image = decoration.value<QImage>();
        break;
    default:
        return {};
    }
    if (image.isNull()) return image;
    // Stamps the screen resolution on the image, so that its physical size equals its size on
    // screen: 96 dpi gives 3780 dots per metre, and 16 pixels then measure about 240 twips.
    const int dpm = int(std::lrint(dpi / 0.0254));
    image.setDotsPerMeterX(dpm);
    image.setDotsPerMeterY(dpm);
    return image;
}

}  // namespace

void setReportLogoProvider(LogoProvider provider) {
    logoProvider() = std::move(provider);
}

// Asks the provider at each call and keeps no copy; with no provider the image is null, which
// ImprimirListView takes as no logo.
QImage reportLogo() {
    return logoProvider() ? logoProvider()() : QImage();
}

QString textoImpresoPor(const QDate& date) {
    // The locale is fixed to Spanish so that the names do not follow the system language. The day
    // has two digits: the fifth prints as 05.
    const QLocale spanish(QLocale::Spanish);
    return QStringLiteral("Impreso el dia ") + spanish.dayName(date.dayOfWeek(), QLocale::LongFormat) +
           QStringLiteral(" ") + date.toString(QStringLiteral("dd")) + QStringLiteral(" de ") +
           spanish.standaloneMonthName(date.month(), QLocale::LongFormat).toLower() + QStringLiteral(" de ") +
           date.toString(QStringLiteral("yyyy")) + QStringLiteral(" por el usuario: ") + G().Nombre_Usuario;
}

// ---- Importar_ListView

void Importar_ListView(clsTablePrintL& table, const QAbstractItemView& list, double fitWidth, bool withIcons) {
    const QAbstractItemModel* model = list.model();
    if (!model) raise(err::ObjectNotSet);
    const QHeaderView* header = headerOf(list);
    const int itemCount = model->rowCount();
    const int columnCount = model->columnCount();
    const double dpi = list.logicalDpiX() > 0 ? list.logicalDpiX() : 96.0;
    // There are 1440 twips to the inch: at 96 dpi a pixel is 15 twips, so a column 100 pixels wide
    // becomes 1500.
    const double twipsPerPixel = 1440.0 / dpi;

    // The logical column shown at each place, and its width in twips.
    auto logicalAt = [&](int visual) { return header ? header->logicalIndex(visual) : visual; };
    auto widthOf = [&](int logical) {
        return header ? header->sectionSize(logical) * twipsPerPixel : 1440.0;
    };

    table.setRows(itemCount);
    table.setCols(columnCount);

    // Icon room: blanks in front of each item text so that its icon does not
    // cover it.
    bool icons = false;
    // One decoration anywhere in the first column is enough to indent all rows, which keeps their
    // texts aligned with each other.
    if (withIcons) {
        for (int i = 0; i < itemCount && !icons; ++i)
            icons = model->data(model->index(i, 0), Qt::DecorationRole).isValid();
    }
    // A view with no usable icon size of its own falls back to the style's small icon size.
    QSize iconSize = list.iconSize();
    if (!iconSize.isValid() || iconSize.isEmpty()) {
        const int side = list.style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, &list);
        iconSize = QSize(side, side);
    }
    int room = 0;
    if (icons) {
        const double blank = QFontMetricsF(list.font()).horizontalAdvance(u' ') * twipsPerPixel;
        // Whole blanks that fit in the icon's width, plus two for the rounded-off part and a gap.
        // A 16 pixel icon at 96 dpi is 240 twips; with a blank of 60 twips that is 4 + 2 = 6
        // blanks.
        room = int(std::floor(iconSize.width() * twipsPerPixel / blank)) + 2;
    }

    table.setHeaderRows(1);
    table.setHasFooter(false);
    table.setLineThickness(1);
    table.setHeaderLineThickness(table.LineThickness() * 2);
    table.setCellXOffset(60);
    table.setCellYOffset(30);
    table.CenterMergedHeader = false;
    table.ResizeCellsToPicHeight = true;
    table.PrintHeaderOnEveryPage = true;
    // The blanks were measured in this same font, so the room kept for the icons depends on both
    // staying equal.
    const FontRef font = makeFont(list.font());
    table.setHeaderFont(-1, -1, font);
    table.setFontMatrix(-1, -1, font);

    // Sum of the screen widths, needed below to share out fitWidth in proportion.
    double total = 0;
    for (int k = 0; k < columnCount; ++k) {
        const int logical = logicalAt(k);
        table.setColAlignment(k, columnAlignment(*model, logical));
        total += widthOf(logical);
        table.setHeaderText(0, k, model->headerData(logical, Qt::Horizontal, Qt::DisplayRole).toString());
    }

    const QString blanks(room, u' ');
    for (int i = 0; i < itemCount; ++i) {
        table.setTextMatrix(i, 0, blanks + model->data(model->index(i, 0), Qt::DisplayRole).toString());
        if (icons) {
            const QImage picture = iconImage(model->data(model->index(i, 0), Qt::DecorationRole), iconSize, dpi);
            if (!picture.isNull()) table.setPictureMatrix(i, 0, makePicture(picture));
        }
        for (int k = 1; k < columnCount; ++k) {
            // The item text stays in the first column wherever it is shown.
            const int logical = logicalAt(k);
            if (logical >= 1)
                table.setTextMatrix(i, k, model->data(model->index(i, logical), Qt::DisplayRole).toString());
        }
    }

    for (int k = 0; k < columnCount; ++k) {
        const double width = widthOf(logicalAt(k));
        // With fitWidth 9000, columns of 1500 and 4500 twips (total 6000) become 2250 and 6750. A
        // fitWidth of 0 or less keeps the screen widths.
        table.setColWidth(k, fitWidth > 0 ? Dividir(fitWidth * width, total) : width);
    }
}

// ---- PrintListView

PrintListView::PrintListView() = default;
PrintListView::~PrintListView() = default;

void PrintListView::ImprimirListView(const QAbstractItemView& ListView, const QString& Cerrar, const QString& Enc) {
    try {
        PrintSurface& printer = Printer();
        CTPL = std::make_unique<clsTablePrintL>();
        // The handler captures this; it is stored in a table that this object owns.
        CTPL->NewPage = [this](PrintSurface& o, bool& top, bool& cancel, int lastRow) {
            CTPL_NewPage(o, top, cancel, lastRow);
        };

        // Painted at its natural size. PaintPicture takes explicit coordinates, so the header
        // lines still start from the current position.
        const QImage logo = reportLogo();
        if (!logo.isNull())
            printer.PaintPicture(logo, 10000, 20, pictureWidthHimetric(logo) * kTwipsPerHimetric,
                                 pictureHeightHimetric(logo) * kTwipsPerHimetric);

        Imprimir_Encabezado(Enc);
        // 1134 twips is twice the 567 twip margin set below, about 1 cm on each side; -1 turns the
        // scaling off.
        const double fitWidth = m_ajustarColumnas ? printer.ScaleWidth() - 1134 : -1;
        Importar_ListView(*CTPL, ListView, fitWidth, m_printerIconos);
        CTPL->setMarginBottom(567);
        CTPL->setMarginLeft(567);
        CTPL->setMarginTop(567);
        printer.setCurrentY(printer.CurrentY() + CTPL->MarginTop());
        // The header lines may have left their own colour on the printer.
        printer.setForeColor(Qt::black);
        CTPL->DrawTable(printer, 0, 1);

        if (!m_textPiePagina.isEmpty()) {
            printer.setCurrentX(0);
            printer.setCurrentY(printer.CurrentY() + 250);
            printer.setCurrentY(printer.CurrentY() + 250);
            printer.setFontSize(sizeOrEight(m_sizePiePagina));
            printer.setForeColor(colour(m_colorPiePagina));
            // The leading line break prints as an empty line in the footer's font size, on top of
            // the 500 twips already skipped.
            printer.Print(QStringLiteral("\n") + m_textPiePagina);
        }
        // With a text in Cerrar the job and the table printer stay open, so the caller can go on
        // printing and read tablePrinter().
        if (Cerrar.isEmpty()) {
            printer.EndDoc();
            CTPL.reset();
        }
    } catch (const VbError& e) {
        ui::MsgBox(e.description(), ui::Buttons::Ok, ui::Icon::Critical, QStringLiteral("Error"));
    } catch (const std::exception& e) {
        ui::MsgBox(QString::fromLocal8Bit(e.what()), ui::Buttons::Ok, ui::Icon::Critical, QStringLiteral("Error"));
    }
}

void PrintListView::Imprimir_Encabezado(const QString& Enc) {
    PrintSurface& printer = Printer();
    // Printing an empty text still moves down one line, in whatever font is current at that
    // moment.
    printer.Print(QString());
    if (!Enc.isEmpty()) {
        // Enc replaces both stored header lines and borrows the size and colour of the second.
        printer.setFontSize(sizeOrEight(m_sizeEncabezado2));
        printer.setForeColor(colour(m_colorEncabezado2));
        printer.Print(Enc);
    } else {
        if (!m_textEncabezado1.isEmpty()) {
            printer.setFontSize(sizeOrEight(m_sizeEncabezado1));
            printer.setForeColor(colour(m_colorEncabezado1));
            printer.Print(m_textEncabezado1);
        }
        if (!m_textEncabezado2.isEmpty()) {
            printer.setFontSize(sizeOrEight(m_sizeEncabezado2));
            printer.setForeColor(colour(m_colorEncabezado2));
            printer.Print(m_textEncabezado2);
        }
    }
    if (!m_textEncabezado1.isEmpty() || !m_textEncabezado2.isEmpty()) printer.setCurrentY(printer.CurrentY() + 250);
}

void PrintListView::CTPL_NewPage(PrintSurface& objOutput, bool& TopMarginAlreadySet, bool& bCancel,
                                 int lLastPrintedRow) {
    newPrinterPage(objOutput, TopMarginAlreadySet, bCancel, lLastPrintedRow);
}

// ---- PrinterFlex

void PrinterFlex::setcTP(std::shared_ptr<clsTablePrint> table) {
    m_cTP = std::move(table);
    // Replaces any handler the table already had. The new one is a free function that keeps no
    // pointer to this object, so the table may outlive it. A null table just lets go of the old
    // one, which keeps its handler.
    if (m_cTP) m_cTP->NewPage = newPrinterPage;
}

void PrinterFlex::Imprimir_Encabezado() {
    PrintSurface& printer = Printer();
    printer.Print(QString());
    if (!m_textEncabezado1.isEmpty()) {
        printer.setFontSize(sizeOrEight(m_sizeEncabezado1));
        printer.setForeColor(colour(m_colorEncabezado1));
        printer.Print(m_textEncabezado1);
    }
    if (!m_textEncabezado2.isEmpty()) {
        printer.setFontSize(sizeOrEight(m_sizeEncabezado2));
        printer.setForeColor(colour(m_colorEncabezado2));
        printer.Print(m_textEncabezado2);
    }
    if (!m_textEncabezado1.isEmpty() || !m_textEncabezado2.isEmpty()) printer.setCurrentY(printer.CurrentY() + 250);
}

}  // namespace pellavo::printing
