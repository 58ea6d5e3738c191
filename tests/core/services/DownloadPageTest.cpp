/*
 * Checks how a download address is put together from the site line of Seteos_Nube.ini and a path,
 * and how it is passed to a replaceable opener. The first test walks a table of file contents and
 * expected addresses; the second swaps in openers that record or refuse, so the outcome can be
 * seen without a browser.
 */
#include <gtest/gtest.h>

#include <QtCore/QList>
#include <QtCore/QUrl>

#include "TestSupport.h"
#include "core/services/DownloadPage.h"

using namespace pellavo;

TEST(DownloadPage, SiteSettingToHttpsUrl) {
    test::ProgramDir dir;
    struct Case {
        QByteArray file;  // Seteos_Nube.ini; empty = no file
        QString path;
        QString url;      // empty = nothing to open
    };
    // The key is matched without regard to case and blanks around the site are trimmed; a port and
    // a folder in the site are kept.
    const QList<Case> cases = {
        {{}, "/actualizaciones/Dorvane.msi", {}},
        {"Servidor: nube.local\r\n", "/actualizaciones/Dorvane.msi", {}},
        {"Descargas:   \r\n", "/x.msi", {}},
        {"Servidor: nube.local\r\ndescargas:  bajadas.example.test \r\n", "/actualizaciones/Dorvane.msi",
         "https://bajadas.example.test/actualizaciones/Dorvane.msi"},
        // Whatever scheme was written, the page is https; a trailing "/" is not doubled.
        {"Descargas: http://bajadas.example.test/\r\n", "actualizaciones/a.msi",
         "https://bajadas.example.test/actualizaciones/a.msi"},
        {"Descargas: 127.0.0.1:8443/sitio\n", "/a.msi", "https://127.0.0.1:8443/sitio/a.msi"},
        {"Descargas: mal sitio\n", "/a.msi", {}},
        {"Descargas: ftp://x.test\n", "/a.msi", {}},
    };
    for (const Case& c : cases) {
        // A null array stands for no file, so the one left by an earlier case has to be removed.
        if (c.file.isNull())
            QFile::remove(dir.file("Seteos_Nube.ini"));
        else
            dir.write("Seteos_Nube.ini", c.file);
        EXPECT_EQ(downloadPageUrl(c.path).toString(), c.url) << c.file.toStdString();
    }
}

TEST(DownloadPage, OpenerReplacedAndNothingOpenedWithoutSite) {
    test::ProgramDir dir;
    QList<QUrl> opened;
    {
        ScopedPageOpener rec([&](const QUrl& url) {
            opened.append(url);
            return true;
        });
        EXPECT_FALSE(openDownloadPage("/actualizaciones/Dorvane.msi"));
        EXPECT_TRUE(opened.isEmpty());

        dir.write("Seteos_Nube.ini", "Descargas: 127.0.0.1\r\n");
        EXPECT_TRUE(openDownloadPage("/actualizaciones/Dorvane.msi"));
        ASSERT_EQ(opened.size(), 1);
        EXPECT_EQ(opened[0].toString(), "https://127.0.0.1/actualizaciones/Dorvane.msi");

        // The opener's failure is passed on.
        ScopedPageOpener failing([](const QUrl&) { return false; });
        EXPECT_FALSE(openDownloadPage("/a.msi"));
    }
    // The failing opener, installed while "rec" was still alive, took its place, so the second
    // address was never recorded.
    EXPECT_EQ(opened.size(), 1);
}
