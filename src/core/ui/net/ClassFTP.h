// A small FTP client: one server, one user, passive data connections. It
// moves between folders, lists a folder into a list, and uploads, downloads,
// renames and deletes files and folders. Progress and failures go as short
// status texts to a control the caller chooses (a group box's title, a
// label's or a line edit's text); the screen given by Inicializar shows the
// hourglass while it works. Every failed server call ends in its status text;
// nothing raises for it.
//
//     ClassFTP ftp;
//     ftp.Inicializar(window);
//     ftp.setServidor(host); ftp.setUsuario(user); ftp.setPassWord(password);
//     if (ftp.ConectarFtp(frame)) {
//         ftp.CambiarDirectorio(QStringLiteral("/web/actualizaciones"));
//         ftp.setListView(list);
//         ftp.ListarArchivos();
//         ftp.Desconectar();
//     }
//
// The server's folder is kept on the server: the client sends CWD, PWD, LIST,
// RETR, STOR, MKD, RMD, DELE, RNFR/RNTO on one control connection.
#pragma once
#include <QtCore/QDateTime>
#include <QtCore/QPointer>
#include <optional>
#include <QtCore/QString>

class QTreeWidget;
class QWidget;
class QObject;

namespace pellavo::net {

inline const QString kSubirNivel = QStringLiteral("../Subir un nivel");
inline const QString kIconoCarpeta = QStringLiteral("carpeta");
inline const QString kIconoArchivo = QStringLiteral("archivo");

// One entry of a folder listing, read from its listing line (Unix "ls -l"
// form or the DOS form). The kind comes from the line itself.
struct FtpEntry {
    QString name;
    bool folder = false;
    qint64 size = 0;
    QDateTime modified;  // invalid when the line's date does not read
};
// nullopt for a line that is not an entry ("total 12", blank lines).
std::optional<FtpEntry> parseListingLine(const QString& line, const QDate& today = QDate::currentDate());

// Size column: kilobytes to two decimals (halves to even), plain number in
// the locale's decimal mark, then " Kb" (1536 bytes: "1,5 Kb").
QString textoTamano(qint64 bytes);
// Modified column: the general date (date, then the time when it is not
// midnight); an unreadable date shows the zero date, 30/12/1899.
QString textoFecha(const QDateTime& modified);

// What the server said during one exchange (the control connection's
// reply lines, as they came): the code and the whole line of the last
// complete reply ("250 ..." or a bare "250"), code 0 and no text when there
// is none. The lines before it (a multi-line reply's "250-..." lines) count
// for nothing.
struct FtpReply {
    int code = 0;
    QString text;
};
FtpReply ultimaRespuesta(const QByteArray& headers);
// The folder a PWD reply names: the text between the first quote and the
// next single one, a doubled quote read as one; empty without a quote.
QString carpetaDePwd(const QString& replyText);
// The CWD command that moves from the current folder (as PWD named it, NULs
// dropped) into a child folder, or one level up for kSubirNivel; nullopt
// for going up from the root, which sends nothing.
std::optional<QString> comandoCambiarDirectorio(const QString& actual, const QString& pathDirectorio);

class ClassFTP {
public:
    ClassFTP();
    ~ClassFTP();  // the same clean-up as Desconectar, errors ignored
    ClassFTP(const ClassFTP&) = delete;
    ClassFTP& operator=(const ClassFTP&) = delete;

    // The screen that shows the hourglass. Operations that show it raise 91
    // while there is none.
    void Inicializar(QWidget* formulario);

    QString Usuario() const { return m_usuario; }
    void setUsuario(const QString& v) { m_usuario = v; }
    QString PassWord() const { return m_password; }
    void setPassWord(const QString& v) { m_password = v; }
    QString Servidor() const { return m_servidor; }
    void setServidor(const QString& v) { m_servidor = v; }
    int Puerto() const { return m_puerto; }
    void setPuerto(int v) { m_puerto = v; }
    QTreeWidget* ListView() const { return m_list; }
    void setListView(QTreeWidget* list) { m_list = list; }
    // 1: ASCII, anything else binary.
    qint32 TipoTransferencia() const { return m_tipo; }
    void setTipoTransferencia(qint32 v) { m_tipo = v; }

    // Empty server, user or password: the message box and false, no status.
    bool ConectarFtp(QObject* controlStatus);
    void Desconectar();
    QString GetDirectorioActual();
    void CambiarDirectorio(const QString& pathDirectorio);
    void CrearDirectorio(const QString& nameDirectorio);
    void SubirArchivo(const QString& localArchivo, const QString& nombreArchivoRemoto);
    void RenombrarArchivo(const QString& archivo, const QString& nuevoNombre);
    // sobreEscribir true makes the download fail when the local file exists.
    void ObtenerArchivo(const QString& archivoRemoto, const QString& archivoLocal, bool sobreEscribir);
    void EliminarArchivo(const QString& archivo);
    void EliminarDirectorio(const QString& directorio);
    void ListarArchivos();
    void Actualizar() { ListarArchivos(); }

    // The server's last reply in a message box ("Error " + code + ": " + text).
    void Mostrar_Respuesta_Servidor();

    bool conectado() const { return m_curl != nullptr; }

private:
    struct Reply {
        bool ok = false;
        int code = 0;
        QString text;
    };
    void Mostrar_Estado(const QString& text);
    void hourglass(bool on);
    QByteArray baseUrl() const;
    // Runs one command on the control connection and reads its reply.
    Reply command(const QString& line, int okFirstDigit = 2);
    void limpiar();

    QString m_usuario, m_password, m_servidor;
    int m_puerto = 21;
    QPointer<QTreeWidget> m_list;
    qint32 m_tipo = 0;
    QPointer<QWidget> m_form;
    QPointer<QObject> m_status;
    QString m_actual;  // the remembered current folder
    void* m_curl = nullptr;
    QString m_lastReply;
    int m_lastCode = 0;
};

}  // namespace pellavo::net
