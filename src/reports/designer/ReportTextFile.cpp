/*
 * Exports reports to a Windows-1252 text file of tagged lines and imports them back. Export builds
 * each report's text from reportes and detalle_reporte, and writes the file only after all of it
 * has converted. Import picks a handler by the tag a line contains and gathers a report into cells
 * numbered like the columns of detalle_reporte. The report is stored when the next "Reporte:" line
 * or the end of the file arrives, each in its own transaction, so a failure keeps the reports
 * stored before it. Chart, totals, grouping and drill-down SQL are not carried in the file.
 */
#include "reports/designer/ReportTextFile.h"

#include <QtCore/QFile>
#include <QtCore/QSaveFile>
#include <array>
#include <iconv.h>
#include <optional>

#include "core/db/Connection.h"
#include "core/db/ReadOnly.h"
#include "core/db/TextBounds.h"
#include "core/vb/VbError.h"
#include "reports/designer/ReportDefinition.h"

namespace pellavo::reports {

namespace {

const QString kCrLf = QStringLiteral("\r\n");
// Highest cell number an option may use; the arrays hold one more element because cells are
// addressed by column position and cell 0 stays unused.
constexpr int kCeldas = 1000;

QString textoReportTextFile(const QVariant& v) { return v.isNull() ? QString() : v.toString(); }

// Owns one iconv descriptor, closed in the destructor. Copying is deleted because two owners would
// close the same descriptor. The constructor takes the target encoding first, as iconv_open does.
class Iconv {
public:
    Iconv(const char* to, const char* from) : m_cd(iconv_open(to, from)) {
        if (m_cd == reinterpret_cast<iconv_t>(-1)) raise(err::InvalidProcedureCall, QStringLiteral("iconv"));
    }
    ~Iconv() { iconv_close(m_cd); }
    Iconv(const Iconv&) = delete;
    Iconv& operator=(const Iconv&) = delete;
    // Converts in whole; on a sequence the target lacks (or an invalid one)
    // returns nothing and the offset of that sequence in `in`.
    std::optional<QByteArray> convert(QByteArray in, qsizetype* badAt = nullptr) {
        // Puts the descriptor back in its initial state, so a conversion that stopped halfway
        // cannot affect the next one on the same object.
        iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
        // Four output bytes per input byte cover both directions used here: a Windows-1252 byte
        // needs at most three in UTF-8, and the other way never grows. A failure below is
        // therefore about the input and not about lack of room.
        QByteArray out(in.size() * 4 + 4, Qt::Uninitialized);
        char* ip = in.data();
        size_t il = size_t(in.size());
        char* op = out.data();
        size_t ol = size_t(out.size());
        if (iconv(m_cd, &ip, &il, &op, &ol) == size_t(-1)) {
            // iconv leaves ip at the sequence it could not convert, so the difference is a byte
            // offset, not a character count.
            if (badAt) *badAt = ip - in.data();
            return std::nullopt;
        }
        out.truncate(op - out.data());
        return out;
    }

private:
    iconv_t m_cd;
};

// Every line is written with its break in front, so texts can be joined directly and the file
// begins with an empty line. A report no longer stored gives an empty text and leaves nombre as it
// was.
QString textoReporte(db::Connection& conn, qint64 id, QString* nombre) {
    auto r = conn.open(QStringLiteral("select Nombre, Icono from reportes where Id = ?"), {id}, db::LockType::ReadOnly);
    if (r->eof()) return {};
    *nombre = textoReportTextFile(r->value(0));
    QString s = kCrLf + QStringLiteral("Reporte: ") + *nombre + kCrLf + QStringLiteral("Icono: ") + textoReportTextFile(r->value(1));
    r.reset();
    // The columns are read by position, so this relies on the declared order of detalle_reporte: 1
    // to 3 are option, name and main SQL, and filter n starts at 4n.
    auto o = conn.open(QStringLiteral("select * from detalle_reporte where id = ?"), {id}, db::LockType::ReadOnly);
    for (; !o->eof(); o->moveNext()) {
        s += kCrLf + QStringLiteral("Opcion: ") + textoReportTextFile(o->value(1)) + kCrLf + QStringLiteral("Nombre: ") +
             textoReportTextFile(o->value(2)) + kCrLf + QStringLiteral("Sql: ") + textoReportTextFile(o->value(3));
        for (int n = 1; n <= 10; ++n) {
            // Filter 1 occupies columns 4 to 7 and filter 10 columns 40 to 43. A slot without a
            // name is left out, and the label counts from 0, so slot 3 is written as F2.
            const QString nom = textoReportTextFile(o->value(4 * n));
            if (nom.isEmpty()) continue;
            const QString f = QStringLiteral("F") + QString::number(n - 1);
            s += kCrLf + f + QStringLiteral(" Nom: ") + nom + kCrLf + f + QStringLiteral(" Tipo: ") +
                 textoReportTextFile(o->value(4 * n + 1)) + kCrLf + f + QStringLiteral(" Remp: ") + textoReportTextFile(o->value(4 * n + 2)) +
                 kCrLf + f + QStringLiteral(" Sql: ") + textoReportTextFile(o->value(4 * n + 3));
        }
    }
    return s;
}

// The import's reading of one file.
class Lector {
public:
    Lector(db::Connection& conn, const QByteArray& bytes) : m_conn(conn), m_bytes(bytes) {}

    // Reads the file to its end or to the first VbError, which is returned in the result instead
    // of raised. m_nombre still holds the report being read at that moment, and so names the one
    // that was lost.
    Importacion leer() {
        Importacion res;
        try {
            std::optional<QString> linea = siguiente();
            while (linea) {
                // A copy, because linea is assigned again while the handlers still use this text.
                const QString l = *linea;
                if (l.contains(QLatin1String("Reporte:"))) {
                    reporte(l, res);
                    linea = siguiente();
                } else if (l.contains(QLatin1String("Icono:"))) {
                    m_abierta = nullptr;
                    m_icono = entero(l, QStringLiteral("El número de icono de la línea %1 no es válido"));
                    linea = siguiente();
                } else if (l.contains(QLatin1String("Opcion:"))) {
                    linea = opcion(l);
                } else if (l.contains(QLatin1String("Nom:"))) {
                    filtro(l);
                    linea = siguiente();
                } else {
                    // A filter SQL typed on several lines goes on here.
                    if (m_abierta) {
                        *m_abierta += kCrLf + l;
                        acotar(*m_abierta, m_abiertaNombre);
                    }
                    linea = siguiente();
                }
            }
            // A report is otherwise stored only when the next "Reporte:" line appears, so the last
            // one has to be stored here.
            if (!m_nombre.isEmpty()) grabar(res);
        } catch (const VbError& e) {
            res.completa = false;
            res.numero = e.number();
            res.descripcion = e.description();
            res.reporte = m_nombre;
        }
        return res;
    }

private:
    // The next line, decoded; none at the end of the file. A line ends at
    // CR LF or at a lone CR.
    std::optional<QString> siguiente() {
        if (m_pos >= m_bytes.size()) return std::nullopt;
        qsizetype fin = m_bytes.indexOf('\r', m_pos);
        if (fin < 0) fin = m_bytes.size();
        const QByteArray raw = m_bytes.mid(m_pos, fin - m_pos);
        // Without a final CR, fin is the size and m_pos ends one past it, which is why the end
        // test above uses >=. A lone LF does not end a line and stays in its text.
        m_pos = fin + 1;
        if (m_pos < m_bytes.size() && m_bytes[m_pos] == '\n') ++m_pos;
        ++m_numero;
        const auto utf8 = m_decoder.convert(raw);
        if (!utf8)
            raise(5, QStringLiteral("La línea %1 tiene caracteres que no son de Windows-1252").arg(m_numero));
        return QString::fromUtf8(*utf8);
    }
    // The next line of an option or filter, which the file must hold.
    QString obligatoria() {
        auto s = siguiente();
        if (!s) raise(err::InputPastEndOfFile, QStringLiteral("El archivo termina a mitad de un reporte"));
        return *s;
    }
    // The value: what follows the first colon and its blank.
    QString valor(const QString& l) const {
        // In "Nombre: Ventas" the colon is at 6 and the value starts at 8. "Nombre: " has exactly
        // 8 characters and gives an empty value, while "Nombre:" is too short and raises.
        const qsizetype inicio = l.indexOf(QLatin1Char(':')) + 2;
        if (inicio > l.size()) raise(5, QStringLiteral("La línea %1 no tiene valor").arg(m_numero));
        return l.mid(inicio);
    }
    int entero(const QString& l, const QString& descripcion) const {
        bool ok = false;
        const int n = l.mid(l.indexOf(QLatin1Char(':')) + 1).trimmed().toInt(&ok);
        // Limits the number to the range of a signed 16-bit integer.
        if (!ok || n < -32768 || n > 32767) raise(err::TypeMismatch, descripcion.arg(m_numero));
        return n;
    }
    QString& celda(int n) {
        if (n > kCeldas)
            raise(err::SubscriptOutOfRange,
                  QStringLiteral("La opción leída hasta la línea %1 tiene demasiados valores").arg(m_numero));
        return m_celdas[size_t(m_opcion)][size_t(n)];
    }

    void reporte(const QString& l, Importacion& res) {
        m_abierta = nullptr;
        // The previous report is stored before its cells are cleared. If that raises, m_nombre is
        // still the previous name, so the error is reported against the right report.
        if (!m_nombre.isEmpty()) grabar(res);
        // Cleared also after a line that names no report, so that what was
        // read under it goes into no other report.
        for (auto& o : m_celdas) o.fill(QString());
        m_nombre = valor(l);
    }
    // An option: number, name and main SQL, which runs on over the lines
    // that hold no tag. Gives the line that ended it.
    std::optional<QString> opcion(const QString& l) {
        m_abierta = nullptr;
        const int n = entero(l, QStringLiteral("El número de opción de la línea %1 no es válido"));
        if (n < 0 || n > 2)
            raise(err::SubscriptOutOfRange, QStringLiteral("La opción de la línea %1 no es 0, 1 ni 2").arg(m_numero));
        m_opcion = n;
        m_contador = 1;
        celda(1) = QString::number(n);
        // The counter holds the last cell filled. Left at 3, it makes the first filter take cells
        // 4 to 7 and the second 8 to 11, matching the table's columns.
        m_contador = 2;
        celda(2) = valor(obligatoria());
        m_contador = 3;
        celda(3) = valor(obligatoria());
        acotar(celda(3), nombreSqlOpcion(m_opcion));
        for (;;) {
            auto s = siguiente();
            if (!s) return s;
            // "Nombre:" does not match "Nom:", since a "b" follows the "m". An "Icono:" line does
            // not end the SQL either and is added to it.
            if (s->contains(QLatin1String("Nom:")) || s->contains(QLatin1String("Reporte:")) ||
                s->contains(QLatin1String("Opcion:")))
                return s;
            celda(3) += kCrLf + *s;
            acotar(celda(3), nombreSqlOpcion(m_opcion));
        }
    }
    // A filter's four lines: name, type, replacement text and load SQL.
    void filtro(const QString& l) {
        m_abierta = nullptr;
        for (int i = 0; i < 4; ++i) {
            ++m_contador;
            QString& c = celda(m_contador);
            c = valor(i == 0 ? l : obligatoria());
            if (i == 3) {
                // The pointer stays valid because the cells are fixed arrays that never move. Each
                // new tag resets it, so later lines cannot be added to this filter.
                m_abierta = &c;
                m_abiertaNombre = nombreSqlFiltro(m_opcion, celda(m_contador - 3));
                acotar(c, m_abiertaNombre);
            }
        }
    }
    // An SQL text read so far longer than a report's text may be stops the
    // import of its report.
    void acotar(const QString& texto, const QString& cual) const {
        if (db::textTooLong(texto))
            raise(err::ReadOnlyRefused, db::textTooLongText(texto.size(), cual + QStringLiteral(" del reporte ") + m_nombre,
                                                            QStringLiteral("no se importa")));
    }

    // Stores the report read so far with three option rows, including options the file did not
    // mention. Hijo is not set, so an imported report is top-level. The id is recorded and the
    // name cleared only after the transaction has succeeded.
    void grabar(Importacion& res) {
        static const QString sql = []() -> QString {
            QStringList cols = {QStringLiteral("id"), QStringLiteral("Opcion"), QStringLiteral("Nombre"),
                                QStringLiteral("SQLdb")}, marks;
            for (int n = 1; n <= 10; ++n) {
                const QString k = QString::number(n);
                cols << QStringLiteral("Filtro") + k << QStringLiteral("Tipo") + k
                     << QStringLiteral("reemplazo") + k << QStringLiteral("SQL") + k;
            }
            for (qsizetype i = 0; i < cols.size(); ++i) marks << QStringLiteral("?");
            return QStringLiteral("insert into detalle_reporte (") + cols.join(QLatin1Char(',')) +
                   QStringLiteral(") values (") + marks.join(QLatin1Char(',')) + QLatin1Char(')');
        }();
        qint64 id = 0;
        db::runTransaction(m_conn, [&] {
            m_conn.execute(QStringLiteral("insert into reportes (Nombre, Icono) values (?, ?)"),
                           {m_nombre, QString::number(m_icono)});
            id = m_conn.lastInsertId();
            for (int k = 0; k < 3; ++k) {
                const auto& c = m_celdas[size_t(k)];
                // The values must follow the column list built above: four here and forty filter
                // cells, 4 to 43, for its 44 marks. Opcion comes from k, not from cell 1.
                db::Params p = {id, QString::number(k), c[2], c[3]};
                for (int i = 4; i <= 43; ++i) p << c[size_t(i)];
                m_conn.execute(sql, p);
            }
        });
        res.ids << id;
        m_nombre.clear();
    }

    db::Connection& m_conn;
    QByteArray m_bytes;
    qsizetype m_pos = 0;
    int m_numero = 0;      // number of the line last read, from 1
    Iconv m_decoder{"UTF-8", "CP1252"};
    QString m_nombre;
    int m_icono = 0;
    int m_opcion = 0;
    int m_contador = 0;
    std::array<std::array<QString, kCeldas + 1>, 3> m_celdas{};
    QString* m_abierta = nullptr;  // the filter SQL that continuation lines go on
    QString m_abiertaNombre;       // and what that text is
};

}  // namespace

QString textoReportes(db::Connection& conn, const QList<qint64>& ids) {
    QString s, nombre;
    for (qint64 id : ids) s += textoReporte(conn, id, &nombre);
    return s;
}

QString Exportacion::mensaje() const {
    // Both values go in one arg call, so a report name that contains "%2" is not itself replaced.
    return QStringLiteral("El reporte \"%1\" contiene el carácter \"%2\", que no se puede guardar en el archivo de "
                          "texto. No se exportó ningún reporte.")
        .arg(reporte, QString(caracter));
}

Exportacion exportarReportes(db::Connection& conn, const QList<qint64>& ids, const QString& path) {
    Exportacion res;
    Iconv enc("CP1252", "UTF-8");
    QByteArray bytes;
    for (qint64 id : ids) {
        QString nombre;
        const QString s = textoReporte(conn, id, &nombre);
        const QByteArray utf8 = s.toUtf8();
        qsizetype at = 0;
        const auto cp = enc.convert(utf8, &at);
        // One character outside Windows-1252 ends the whole export before the file is opened, so
        // an existing file at path is untouched.
        if (!cp) {
            res.reporte = nombre;
            // The offset falls at the start of a UTF-8 sequence, so decoding from there gives the
            // offending character first.
            const QString resto = QString::fromUtf8(utf8.mid(at));
            res.caracter = resto.isEmpty() ? QChar() : resto.at(0);
            return res;
        }
        bytes += *cp;
    }
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves the earlier file in place.
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit())
        raise(err::PathFileAccess, f.errorString());
    res.escrito = true;
    return res;
}

QString Importacion::mensaje() const {
    QString s = QStringLiteral("Error ") + descripcion + QStringLiteral(" en procedimiento CmdImpo_Click");
    // The name is empty when the failure came before a report's name was read; the message then
    // holds only the error.
    if (!reporte.isEmpty())
        s += QStringLiteral("\nNo se importó el reporte \"%1\"; los reportes anteriores del archivo quedaron "
                            "guardados.")
                 .arg(reporte);
    return s;
}

QString Importacion::titulo() const { return QStringLiteral(" Error ") + QString::number(numero); }

Importacion importarReportes(db::Connection& conn, const QString& path) {
    QFile f(path);
    // A file that cannot be opened is reported through the result, like errors in its content, so
    // callers have a single path to check.
    if (!f.open(QIODevice::ReadOnly)) {
        Importacion res;
        res.completa = false;
        res.numero = err::FileNotFound;
        res.descripcion = QStringLiteral("No se pudo abrir el archivo %1").arg(path);
        return res;
    }
    Lector lector(conn, f.readAll());
    return lector.leer();
}

}  // namespace pellavo::reports
