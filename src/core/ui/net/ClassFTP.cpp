#include "core/ui/net/ClassFTP.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QRegularExpression>
#include <QtCore/QSaveFile>
#include <QtCore/QUrl>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QTreeWidget>
#include <algorithm>
#include <cctype>
#include <cmath>
#include <curl/curl.h>
#include <mutex>

#include "core/ui/Messages.h"
#include "core/vb/Format.h"
#include "core/vb/VbError.h"

namespace pellavo::net {

namespace {

constexpr long kConnectTimeoutS = 15;
constexpr long kTransferTimeoutS = 120;

void initCurl() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

CURL* handle(void* p) { return static_cast<CURL*>(p); }

size_t appendTo(char* data, size_t size, size_t count, void* target) {
    static_cast<QByteArray*>(target)->append(data, static_cast<qsizetype>(size * count));
    return size * count;
}

size_t writeToFile(char* data, size_t size, size_t count, void* target) {
    auto* file = static_cast<QSaveFile*>(target);
    return file->write(data, static_cast<qint64>(size * count)) == qint64(size * count) ? size * count : 0;
}

size_t readFromFile(char* buffer, size_t size, size_t count, void* source) {
    const qint64 n = static_cast<QFile*>(source)->read(buffer, static_cast<qint64>(size * count));
    return n < 0 ? CURL_READFUNC_ABORT : static_cast<size_t>(n);
}

const QStringList kMonths = {"jan", "feb", "mar", "apr", "may", "jun", "jul", "aug", "sep", "oct", "nov", "dec"};

QDateTime unixDate(const QString& month, const QString& day, const QString& yearOrTime, const QDate& today) {
    const int m = kMonths.indexOf(month.left(3).toLower()) + 1;
    bool dayOk = false;
    const int d = day.toInt(&dayOk);
    if (m <= 0 || !dayOk) return {};
    if (yearOrTime.contains(u':')) {
        QTime t = QTime::fromString(yearOrTime, QStringLiteral("HH:mm"));
        if (!t.isValid()) t = QTime::fromString(yearOrTime, QStringLiteral("H:mm"));
        QDate date(today.year(), m, d);
        if (!t.isValid() || !date.isValid()) return {};
        if (date > today.addDays(1)) date = QDate(today.year() - 1, m, d);
        return date.isValid() ? QDateTime(date, t) : QDateTime();
    }
    bool yearOk = false;
    const int y = yearOrTime.toInt(&yearOk);
    const QDate date(y, m, d);
    return yearOk && date.isValid() ? QDateTime(date, QTime(0, 0)) : QDateTime();
}

}  // namespace

std::optional<FtpEntry> parseListingLine(const QString& rawLine, const QDate& today) {
    const QString line = QString(rawLine).remove(u'\r');
    if (line.trimmed().isEmpty()) return std::nullopt;

    // DOS form: "12-14-26  07:00AM       <DIR>          web"
    static const QRegularExpression dos(QStringLiteral(
        "^(\\S+)\\s+(\\S+)\\s+(<DIR>|\\d+)\\s+(.+)$"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression dosDate(QStringLiteral("^\\d{1,2}-\\d{1,2}-\\d{2,4}$"));
    // Unix form: kind and permissions, links, owner, group, size, month,
    // day, time or year, name.
    static const QRegularExpression unix(QStringLiteral(
        "^([-dlbcps])\\S*\\s+\\S+\\s+\\S+\\s+\\S+\\s+(\\S+)\\s+(\\S+)\\s+(\\S+)\\s+(\\S+)\\s(.+)$"));

    FtpEntry e;
    if (const auto m = unix.match(line); m.hasMatch()) {
        e.folder = m.captured(1) == QLatin1String("d");
        bool ok = false;
        e.size = m.captured(2).toLongLong(&ok);
        if (!ok || e.size < 0) e.size = 0;
        e.modified = unixDate(m.captured(3), m.captured(4), m.captured(5), today);
        e.name = m.captured(6);
        if (m.captured(1) == QLatin1String("l")) {
            const qsizetype arrow = e.name.indexOf(QLatin1String(" -> "));
            if (arrow > 0) e.name.truncate(arrow);
        }
    } else if (const auto d = dos.match(line); d.hasMatch() && dosDate.match(d.captured(1)).hasMatch()) {
        e.folder = d.captured(3).compare(QLatin1String("<DIR>"), Qt::CaseInsensitive) == 0;
        if (!e.folder) e.size = d.captured(3).toLongLong();
        const QStringList parts = d.captured(1).split(u'-');
        int year = parts[2].toInt();
        if (parts[2].size() == 2) year += year < 70 ? 2000 : 1900;
        const QDate date(year, parts[0].toInt(), parts[1].toInt());
        QTime time = QTime::fromString(d.captured(2).toUpper(), QStringLiteral("hh:mmAP"));
        if (!time.isValid()) time = QTime::fromString(d.captured(2), QStringLiteral("H:mm"));
        if (date.isValid() && time.isValid()) e.modified = QDateTime(date, time);
        e.name = d.captured(4);
    } else {
        return std::nullopt;
    }
    if (e.name.isEmpty() || e.name == QLatin1String(".") || e.name == QLatin1String("..")) return std::nullopt;
    return e;
}

FtpReply ultimaRespuesta(const QByteArray& headers) {
    const QList<QByteArray> lines = headers.split('\n');
    for (auto it = lines.crbegin(); it != lines.crend(); ++it) {
        const QByteArray l = it->trimmed();
        if (l.size() >= 4 && std::isdigit(uchar(l[0])) && std::isdigit(uchar(l[1])) && std::isdigit(uchar(l[2])) &&
            l[3] == ' ')
            return {l.left(3).toInt(), QString::fromUtf8(l)};
        if (l.size() == 3 && std::isdigit(uchar(l[0]))) return {l.toInt(), QString::fromUtf8(l)};
    }
    return {};
}

QString carpetaDePwd(const QString& text) {
    // 257 "<folder>" ..., a quote inside doubled.
    QString folder;
    const qsizetype open = text.indexOf(u'"');
    if (open < 0) return folder;
    for (qsizetype i = open + 1; i < text.size(); ++i) {
        if (text[i] == u'"') {
            if (i + 1 < text.size() && text[i + 1] == u'"') {
                folder += u'"';
                ++i;
                continue;
            }
            break;
        }
        folder += text[i];
    }
    return folder;
}

std::optional<QString> comandoCambiarDirectorio(const QString& actualConNulos, const QString& pathDirectorio) {
    const QString actual = QString(actualConNulos).remove(QChar(0));
    if (actual == QLatin1String("/") && pathDirectorio == kSubirNivel) return std::nullopt;
    if (pathDirectorio != kSubirNivel) return QStringLiteral("CWD ") + actual + u'/' + pathDirectorio;
    return QStringLiteral("CWD ") + actual.left(actual.lastIndexOf(u'/') + 1);
}

QString textoTamano(qint64 bytes) {
    const double kb = std::nearbyint(static_cast<double>(bytes) / 1024.0 * 100.0) / 100.0;
    return CStr(QVariant(kb)) + QStringLiteral(" Kb");
}

QString textoFecha(const QDateTime& modified) {
    if (!modified.isValid()) return serialToDate(0).date().toString(QStringLiteral("dd/MM/yyyy"));
    return CStr(QVariant(modified));
}

ClassFTP::ClassFTP() { initCurl(); }

ClassFTP::~ClassFTP() { limpiar(); }

void ClassFTP::Inicializar(QWidget* formulario) { m_form = formulario; }

void ClassFTP::Mostrar_Estado(const QString& text) {
    QObject* target = m_status.data();
    if (!target) return;
    if (auto* box = qobject_cast<QGroupBox*>(target)) box->setTitle(text);
    else if (auto* label = qobject_cast<QLabel*>(target)) label->setText(text);
    else if (auto* edit = qobject_cast<QLineEdit*>(target)) edit->setText(text);
    else if (auto* w = qobject_cast<QWidget*>(target)) w->setWindowTitle(text);
}

void ClassFTP::hourglass(bool on) {
    if (!m_form) pellavo::raise(err::ObjectNotSet);
    if (on) m_form->setCursor(Qt::WaitCursor);
    else m_form->unsetCursor();
}

QByteArray ClassFTP::baseUrl() const {
    QString host = m_servidor.trimmed();
    if (host.contains(u':') && !host.startsWith(u'[')) host = u'[' + host + u']';
    return "ftp://" + host.toUtf8() + ':' + QByteArray::number(m_puerto) + '/';
}

void ClassFTP::limpiar() {
    if (m_curl) curl_easy_cleanup(handle(m_curl));
    m_curl = nullptr;
    m_status = nullptr;
    m_list = nullptr;
    m_form = nullptr;
}

bool ClassFTP::ConectarFtp(QObject* controlStatus) {
    if (m_servidor.isEmpty() || m_usuario.isEmpty() || m_password.isEmpty()) {
        ui::MsgBox(QStringLiteral("No se puede conectar. Verifique el Nombre de usuario,"
                                  "El nombre del Servidor y la contraseña que estén establecidas"),
                   ui::Buttons::Ok, ui::Icon::Critical, ui::kDefaultTitle);
        return false;
    }
    m_status = controlStatus;
    Mostrar_Estado(QStringLiteral("...Intentando conectar a: ") + m_servidor);
    hourglass(true);
    if (m_curl) curl_easy_cleanup(handle(m_curl));
    m_curl = curl_easy_init();
    QString status;
    bool ok = false;
    if (!m_curl) {
        status = QStringLiteral("Error en la conexión a internet, compruebe la conexión");
    } else {
        CURL* c = handle(m_curl);
        const QByteArray user = m_usuario.toUtf8(), password = m_password.toUtf8();
        curl_easy_setopt(c, CURLOPT_USERNAME, user.constData());
        curl_easy_setopt(c, CURLOPT_PASSWORD, password.constData());
        curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "ftp");
        curl_easy_setopt(c, CURLOPT_NOPROXY, "*");
        curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutS);
        curl_easy_setopt(c, CURLOPT_FTP_FILEMETHOD, static_cast<long>(CURLFTPMETHOD_NOCWD));
        curl_easy_setopt(c, CURLOPT_FTP_USE_EPSV, 0L);  // passive: PASV
        curl_easy_setopt(c, CURLOPT_FTP_RESPONSE_TIMEOUT, kConnectTimeoutS);
        const Reply r = command(QString());
        ok = r.ok;
        if (ok) {
            status = QStringLiteral("Conectado a: ") + m_servidor;
        } else {
            status = QStringLiteral("Error. Compruebe los datos del servidor Ftp sin son correctos");
            curl_easy_cleanup(c);
            m_curl = nullptr;
        }
    }
    Mostrar_Estado(status);
    hourglass(false);
    return ok;
}

ClassFTP::Reply ClassFTP::command(const QString& line, int okFirstDigit) {
    Reply r;
    if (!m_curl) return r;
    CURL* c = handle(m_curl);
    QByteArray headers;
    const QByteArray url = baseUrl();
    curl_easy_setopt(c, CURLOPT_URL, url.constData());
    curl_easy_setopt(c, CURLOPT_NOBODY, 1L);
    curl_easy_setopt(c, CURLOPT_UPLOAD, 0L);
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, appendTo);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &headers);
    curl_easy_setopt(c, CURLOPT_TIMEOUT, kConnectTimeoutS);
    curl_slist* quote = nullptr;
    // "*": a refused command does not end the exchange; its reply says.
    const QByteArray cmd = "*" + line.toUtf8();
    if (!line.isEmpty()) quote = curl_slist_append(nullptr, cmd.constData());
    curl_easy_setopt(c, CURLOPT_QUOTE, quote);
    const CURLcode rc = curl_easy_perform(c);
    curl_easy_setopt(c, CURLOPT_QUOTE, nullptr);
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, nullptr);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, nullptr);
    curl_easy_setopt(c, CURLOPT_NOBODY, 0L);
    curl_slist_free_all(quote);
    const FtpReply reply = ultimaRespuesta(headers);
    m_lastCode = reply.code;
    m_lastReply = reply.text;
    r.code = reply.code;
    r.text = reply.text;
    r.ok = rc == CURLE_OK && (line.isEmpty() || reply.code / 100 == okFirstDigit);
    return r;
}

void ClassFTP::Desconectar() {
    if (m_curl) {
        curl_easy_cleanup(handle(m_curl));  // sends QUIT
        m_curl = nullptr;
    }
    Mostrar_Estado(QStringLiteral("Desconectado de: ") + m_servidor);
    limpiar();
}

QString ClassFTP::GetDirectorioActual() {
    const Reply r = command(QStringLiteral("PWD"));
    const QString folder = r.ok && r.code == 257 ? carpetaDePwd(r.text) : QString();
    m_actual = folder;
    return folder;
}

void ClassFTP::CambiarDirectorio(const QString& pathDirectorio) {
    const std::optional<QString> cwd = comandoCambiarDirectorio(m_actual, pathDirectorio);
    if (!cwd) return;
    hourglass(true);
    if (!command(*cwd).ok)
        Mostrar_Estado(pathDirectorio != kSubirNivel ? QStringLiteral("Error al cambiar de directorio")
                                                     : QStringLiteral("Error al cambiar de directorio."));
    hourglass(false);
}

void ClassFTP::CrearDirectorio(const QString& nameDirectorio) {
    if (!command(QStringLiteral("MKD ") + nameDirectorio).ok) {
        Mostrar_Estado(QStringLiteral("Error al crear el directorio, compruebe el nombre que sea válido"));
        return;
    }
    if (!m_list) return;
    auto* item = new QTreeWidgetItem(m_list, {nameDirectorio});
    item->setData(0, Qt::UserRole, kIconoCarpeta);
    m_list->setCurrentItem(m_list->topLevelItem(m_list->topLevelItemCount() - 1));
    m_list->setFocus();
}

void ClassFTP::SubirArchivo(const QString& localArchivo, const QString& nombreArchivoRemoto) {
    bool ok = false;
    QFile file(localArchivo);
    if (m_curl && file.open(QIODevice::ReadOnly)) {
        CURL* c = handle(m_curl);
        const QByteArray url = baseUrl() + QUrl::toPercentEncoding(nombreArchivoRemoto, "/");
        curl_easy_setopt(c, CURLOPT_URL, url.constData());
        curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
        curl_easy_setopt(c, CURLOPT_READFUNCTION, readFromFile);
        curl_easy_setopt(c, CURLOPT_READDATA, &file);
        curl_easy_setopt(c, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(file.size()));
        curl_easy_setopt(c, CURLOPT_TRANSFERTEXT, m_tipo == 1 ? 1L : 0L);
        curl_easy_setopt(c, CURLOPT_TIMEOUT, kTransferTimeoutS);
        ok = curl_easy_perform(c) == CURLE_OK;
        curl_easy_setopt(c, CURLOPT_UPLOAD, 0L);
        curl_easy_setopt(c, CURLOPT_READDATA, nullptr);
        curl_easy_setopt(c, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(-1));
    }
    if (!ok) {
        Mostrar_Estado(QStringLiteral("Error al subir el fichero:") + nombreArchivoRemoto);
        return;
    }
    if (!m_list) return;
    auto* item = new QTreeWidgetItem(m_list, {nombreArchivoRemoto});
    item->setData(0, Qt::UserRole, kIconoArchivo);
    m_list->setCurrentItem(m_list->topLevelItem(m_list->topLevelItemCount() - 1));
    m_list->setFocus();
}

void ClassFTP::RenombrarArchivo(const QString& archivo, const QString& nuevoNombre) {
    const bool ok = command(QStringLiteral("RNFR ") + archivo, 3).ok && command(QStringLiteral("RNTO ") + nuevoNombre).ok;
    if (!ok) {
        Mostrar_Estado(QStringLiteral("Error al renombrar el fichero:") + nuevoNombre);
        return;
    }
    if (!m_list) return;
    if (QTreeWidgetItem* item = m_list->currentItem()) item->setText(0, nuevoNombre);
    m_list->setFocus();
}

void ClassFTP::ObtenerArchivo(const QString& archivoRemoto, const QString& archivoLocal, bool sobreEscribir) {
    bool ok = false;
    if (m_curl && !(sobreEscribir && QFileInfo::exists(archivoLocal))) {
        QSaveFile file(archivoLocal);
        if (file.open(QIODevice::WriteOnly)) {
            CURL* c = handle(m_curl);
            const QByteArray url = baseUrl() + QUrl::toPercentEncoding(archivoRemoto, "/");
            curl_easy_setopt(c, CURLOPT_URL, url.constData());
            curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, writeToFile);
            curl_easy_setopt(c, CURLOPT_WRITEDATA, &file);
            curl_easy_setopt(c, CURLOPT_TRANSFERTEXT, m_tipo == 1 ? 1L : 0L);
            curl_easy_setopt(c, CURLOPT_TIMEOUT, kTransferTimeoutS);
            ok = curl_easy_perform(c) == CURLE_OK;
            curl_easy_setopt(c, CURLOPT_WRITEDATA, nullptr);
            curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, nullptr);
            ok = ok && file.commit();
            if (!ok) file.cancelWriting();
        }
    }
    if (!ok) {
        Mostrar_Estado(QStringLiteral("Error al intentar descargar el fichero: ") + archivoRemoto);
        return;
    }
    Mostrar_Estado(QStringLiteral("Archivo descargado correctamente:"));
    if (m_list) m_list->setFocus();
}

void ClassFTP::EliminarArchivo(const QString& archivo) {
    if (!command(QStringLiteral("DELE ") + archivo).ok)
        Mostrar_Estado(QStringLiteral("Error. No se pudo eliminar el archivo: ") + archivo);
}

void ClassFTP::EliminarDirectorio(const QString& directorio) {
    if (!command(QStringLiteral("RMD ") + directorio).ok)
        Mostrar_Estado(QStringLiteral("Error. No se pudo eliminar el Directorio: ") + directorio);
}

void ClassFTP::ListarArchivos() {
    hourglass(true);
    QByteArray listing;
    bool ok = false;
    if (m_curl) {
        CURL* c = handle(m_curl);
        const QByteArray url = baseUrl();
        curl_easy_setopt(c, CURLOPT_URL, url.constData());
        curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, appendTo);
        curl_easy_setopt(c, CURLOPT_WRITEDATA, &listing);
        curl_easy_setopt(c, CURLOPT_TRANSFERTEXT, 0L);
        curl_easy_setopt(c, CURLOPT_TIMEOUT, kTransferTimeoutS);
        ok = curl_easy_perform(c) == CURLE_OK;
        curl_easy_setopt(c, CURLOPT_WRITEDATA, nullptr);
        curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, nullptr);
    }
    QList<FtpEntry> entries;
    // A listing cut short counts as nothing found.
    if (ok) {
        const QDate today = QDate::currentDate();
        for (const QByteArray& line : listing.split('\n'))
            if (auto e = parseListingLine(QString::fromUtf8(line), today)) entries.append(*e);
    }
    if (m_list) {
        m_list->setSortingEnabled(false);
        m_list->clear();
        auto* up = new QTreeWidgetItem(m_list, {kSubirNivel});
        up->setData(0, Qt::UserRole, kIconoCarpeta);
        for (const FtpEntry& e : entries) {
            auto* item = new QTreeWidgetItem(m_list, {e.name});
            item->setData(0, Qt::UserRole, e.folder ? kIconoCarpeta : kIconoArchivo);
            if (!e.folder) item->setText(1, textoTamano(e.size));
            item->setText(2, textoFecha(e.modified));
        }
        if (!entries.isEmpty()) {
            m_list->setSortingEnabled(true);
            m_list->sortByColumn(0, Qt::AscendingOrder);
        }
    }
    hourglass(false);
}

void ClassFTP::Mostrar_Respuesta_Servidor() {
    ui::MsgBox(QStringLiteral("Error ") + QString::number(m_lastCode) + QStringLiteral(": ") + m_lastReply,
               ui::Buttons::Ok, ui::Icon::Critical, ui::kDefaultTitle);
}

}  // namespace pellavo::net
