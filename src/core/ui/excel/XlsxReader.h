// A small reader of .xlsx workbooks: sheet names and typed cell values.
#pragma once
#include <QtCore/QHash>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariant>
#include <memory>

namespace pellavo::ui::excel {

struct XlsxCell {
    enum class Type { Empty, Number, Text, Boolean, Date, DateTime, Time, Error };
    Type type = Type::Empty;
    // double, QString, bool, QDate, QDateTime, QTime; the error text ("#N/A") for Error.
    QVariant value;
    // The stored number of Number/Date/DateTime/Time cells (day serials for dates).
    double number = 0;

    bool isEmpty() const { return type == Type::Empty; }
};

class XlsxSheet {
public:
    const QString& name() const { return m_name; }
    // Highest row and column holding a cell (1-based); 0 when the sheet is empty.
    int rowCount() const { return m_rows; }
    int columnCount() const { return m_columns; }
    // 1-based, as in the sheet ("B3" = row 3, column 2). Empty outside the data.
    XlsxCell cell(int row, int column) const;
    QVariant value(int row, int column) const { return cell(row, column).value; }

private:
    friend class XlsxReader;
    QString m_name;
    int m_rows = 0;
    int m_columns = 0;
    QHash<quint64, XlsxCell> m_cells;
};

class XlsxReader {
public:
    // Raises VbError: 53 when the file is missing, 75 when it cannot be read,
    // 321 when it is not a workbook.
    explicit XlsxReader(const QString& path);
    ~XlsxReader();
    XlsxReader(const XlsxReader&) = delete;
    XlsxReader& operator=(const XlsxReader&) = delete;

    QStringList sheetNames() const;
    // Raises 9 for a sheet that does not exist; names compare without case.
    XlsxSheet sheet(int index) const;
    XlsxSheet sheet(const QString& name) const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

}  // namespace pellavo::ui::excel
