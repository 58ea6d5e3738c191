// Font installer: copies a TrueType file into the user's font folder and
// registers it with the running program; uninstalling removes it again.
// Failures raise VbError with the numbers below and Spanish texts.
#pragma once
#include <QtCore/QString>

namespace pellavo::printing {

namespace fonterr {
constexpr int NoFontsFolder = static_cast<int>(0x80040001u);
constexpr int NoFileName = static_cast<int>(0x80040003u);
constexpr int NoPath = static_cast<int>(0x80040004u);
constexpr int FileNotFound = static_cast<int>(0x80040005u);
constexpr int AddFontFailed = static_cast<int>(0x80040006u);
constexpr int RemoveFontFailed = static_cast<int>(0x80040008u);
}  // namespace fonterr

class jrInstalarFuente {
public:
    // fontsFolder empty: the user's font folder. Raises NoFontsFolder when
    // there is none.
    explicit jrInstalarFuente(const QString& fontsFolder = {});

    QString DirectorioFuentesSistema() const { return m_fontsFolder; }
    // Removes the font; with BorrarFichero also its file in the font folder
    // (a file already gone is no error).
    void Desinstalar(bool BorrarFichero);
    // Copies PathTTF + FicheroTTF into the font folder and registers it.
    void Instalar();
    // Trimmed; always ends with a folder separator.
    void setPathTTF(const QString& vData);
    QString PathTTF() const { return m_path; }
    void setFicheroTTF(const QString& vData) { m_file = vData.trimmed(); }
    QString FicheroTTF() const { return m_file; }

private:
    QString m_fontsFolder;
    QString m_path;
    QString m_file;
};

}  // namespace pellavo::printing
