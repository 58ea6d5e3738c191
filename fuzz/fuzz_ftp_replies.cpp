// The FTP client's reading of the server's replies: what the server sent
// during one exchange (the control connection's lines, a multi-line reply's
// lines included) cut to its last complete reply, as every command reads it;
// that reply's text read as a PWD answer into the current folder; the CWD
// commands built from that folder to go into a child and one level up; and
// the text the client shows for the last reply.
#include <cstddef>
#include <cstdint>

#include <QtCore/QCoreApplication>
#include <QtWidgets/QTreeWidget>

#include "core/ui/net/ClassFTP.h"

using namespace pellavo;

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    static QCoreApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray headers(reinterpret_cast<const char*>(data), qsizetype(size));
    const net::FtpReply r = net::ultimaRespuesta(headers);
    if (r.code < 0 || r.code > 999) __builtin_trap();
    (void)(QStringLiteral("Error ") + QString::number(r.code) + QStringLiteral(": ") + r.text);
    // The client reads the folder only from a 257; any text is read here.
    const QString folder = net::carpetaDePwd(r.text);
    if (folder.size() > r.text.size()) __builtin_trap();
    for (const QString& to : {net::kSubirNivel, QStringLiteral("viejas")}) {
        const std::optional<QString> cwd = net::comandoCambiarDirectorio(folder, to);
        if (cwd && !cwd->startsWith(QLatin1String("CWD "))) __builtin_trap();
    }
    return 0;
}
