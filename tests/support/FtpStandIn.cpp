#include "FtpStandIn.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>

#ifndef PELLAVO_FTP_STANDIN_SCRIPT
#error "PELLAVO_FTP_STANDIN_SCRIPT must name tests/support/ftp_standin.py"
#endif

namespace pellavo::test {

FtpStandIn::FtpStandIn(const QString& user, const QString& password) {
    QDir(m_dir.path()).mkpath(QStringLiteral("root"));
    writeConfig();
    m_process.setStandardErrorFile(QProcess::nullDevice());
    m_process.start(QStringLiteral("/usr/bin/python3"),
                    {QStringLiteral(PELLAVO_FTP_STANDIN_SCRIPT), root(), user, password,
                     m_dir.filePath(QStringLiteral("commands.log")), m_dir.filePath(QStringLiteral("config.json"))});
    if (!m_process.waitForStarted(5000)) return;
    QByteArray line;
    while (!line.contains('\n') && m_process.waitForReadyRead(10000)) line += m_process.readAllStandardOutput();
    m_port = static_cast<quint16>(line.trimmed().toUInt());
}

FtpStandIn::~FtpStandIn() {
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

QString FtpStandIn::root() const { return m_dir.filePath(QStringLiteral("root")); }

void FtpStandIn::addFile(const QString& ftpPath, const QByteArray& content) {
    const QString path = root() + ftpPath;
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    if (f.open(QIODevice::WriteOnly)) f.write(content);
}

void FtpStandIn::addFolder(const QString& ftpPath) { QDir().mkpath(root() + ftpPath); }

QStringList FtpStandIn::commands() const {
    QFile f(m_dir.filePath(QStringLiteral("commands.log")));
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts);
}

void FtpStandIn::clearCommands() { QFile::remove(m_dir.filePath(QStringLiteral("commands.log"))); }

void FtpStandIn::refuseLogin(bool on) {
    m_config[QStringLiteral("refuse_login")] = on;
    writeConfig();
}

void FtpStandIn::refuseCwd(const QStringList& folders) {
    m_config[QStringLiteral("refuse_cwd")] = QJsonArray::fromStringList(folders);
    writeConfig();
}

void FtpStandIn::dropListing(bool on) {
    m_config[QStringLiteral("drop_list")] = on;
    writeConfig();
}

void FtpStandIn::setListing(const QString& folder, const QStringList& lines) {
    QJsonObject listings = m_config.value(QStringLiteral("listings")).toObject();
    listings[folder] = QJsonArray::fromStringList(lines);
    m_config[QStringLiteral("listings")] = listings;
    writeConfig();
}

void FtpStandIn::writeConfig() {
    QFile f(m_dir.filePath(QStringLiteral("config.json")));
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) f.write(QJsonDocument(m_config).toJson());
}

}  // namespace pellavo::test
