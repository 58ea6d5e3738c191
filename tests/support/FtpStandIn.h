// The FTP stand-in: a real FTP server (tests/support/ftp_standin.py) on a
// free port of 127.0.0.1 serving a temporary folder with one account. It
// records every command it receives and can be scripted to refuse the login
// or a CWD, drop a listing's data connection or send listing lines of the
// test's own.
#pragma once
#include <QtCore/QJsonObject>
#include <QtCore/QProcess>
#include <QtCore/QStringList>
#include <QtCore/QTemporaryDir>

namespace pellavo::test {

class FtpStandIn {
public:
    FtpStandIn(const QString& user, const QString& password);
    ~FtpStandIn();
    FtpStandIn(const FtpStandIn&) = delete;
    FtpStandIn& operator=(const FtpStandIn&) = delete;

    bool started() const { return m_port != 0; }
    // Why it did not start (what it wrote, its errors), for the failure message.
    QString failure() const { return m_failure; }
    quint16 port() const { return m_port; }
    // The served folder ("/" on the server).
    QString root() const;
    // Creates a file (and its folders) under the served folder.
    void addFile(const QString& ftpPath, const QByteArray& content = QByteArray());
    void addFolder(const QString& ftpPath);

    // The commands received so far, one line each, in order.
    QStringList commands() const;
    void clearCommands();

    void refuseLogin(bool on);
    void refuseCwd(const QStringList& folders);  // "*" for every folder
    void dropListing(bool on);
    void setListing(const QString& folder, const QStringList& lines);

private:
    void writeConfig();

    QTemporaryDir m_dir;
    QProcess m_process;
    quint16 m_port = 0;
    QString m_failure;
    QJsonObject m_config;
};

}  // namespace pellavo::test
