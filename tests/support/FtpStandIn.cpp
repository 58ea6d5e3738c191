#include "FtpStandIn.h"

#include <QtCore/QDeadlineTimer>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <algorithm>

#ifndef PELLAVO_FTP_STANDIN_SCRIPT
#error "PELLAVO_FTP_STANDIN_SCRIPT must name tests/support/ftp_standin.py"
#endif

namespace pellavo::test {

FtpStandIn::FtpStandIn(const QString& user, const QString& password) {
    QDir(m_dir.path()).mkpath(QStringLiteral("root"));
    writeConfig();
    m_process.setStandardErrorFile(m_dir.filePath(QStringLiteral("stderr.log")));
    m_process.start(QStringLiteral("/usr/bin/python3"),
                    {QStringLiteral(PELLAVO_FTP_STANDIN_SCRIPT), root(), user, password,
                     m_dir.filePath(QStringLiteral("commands.log")), m_dir.filePath(QStringLiteral("config.json"))});
    // Python and its FTP library may take a while to start on a busy
    // machine: the wait only bounds a stand-in that never says its port.
    const QDeadlineTimer deadline(60000);
    QByteArray line;
    if (m_process.waitForStarted(int(deadline.remainingTime())))
        while (!line.contains('\n') && m_process.state() == QProcess::Running && !deadline.hasExpired()) {
            m_process.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime())));
            line += m_process.readAllStandardOutput();
        }
    m_port = static_cast<quint16>(line.trimmed().toUInt());
    if (m_port != 0) return;
    QFile err(m_dir.filePath(QStringLiteral("stderr.log")));
    err.open(QIODevice::ReadOnly);
    m_failure = QStringLiteral("the FTP stand-in did not start (%1): output \"%2\", errors:\n%3")
                    .arg(m_process.state() == QProcess::NotRunning
                             ? (m_process.error() == QProcess::FailedToStart
                                    ? m_process.errorString()
                                    : QStringLiteral("it ended with code %1").arg(m_process.exitCode()))
                             : QStringLiteral("no port within a minute"),
                         QString::fromUtf8(line), QString::fromUtf8(err.readAll().right(4000)));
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
