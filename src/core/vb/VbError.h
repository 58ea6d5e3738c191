// Run-time error carrying a VB/ADO error number and its description.
#pragma once
#include <QtCore/QString>
#include <exception>

namespace pellavo {

class VbError : public std::exception {
public:
    VbError(int number, QString description);
    int number() const noexcept { return m_number; }
    const QString& description() const noexcept { return m_description; }
    const char* what() const noexcept override { return m_what.c_str(); }

private:
    int m_number;
    QString m_description;
    std::string m_what;
};

// Error numbers callers test for.
namespace err {
constexpr int InvalidProcedureCall = 5;
constexpr int Overflow = 6;
constexpr int OutOfMemory = 7;
constexpr int SubscriptOutOfRange = 9;
constexpr int DivisionByZero = 11;
constexpr int TypeMismatch = 13;
constexpr int BadFileNameOrNumber = 52;
constexpr int FileNotFound = 53;
constexpr int FileAlreadyExists = 58;
constexpr int InputPastEndOfFile = 62;
constexpr int PathFileAccess = 75;
constexpr int PermissionDenied = 70;
constexpr int PathNotFound = 76;
constexpr int ObjectNotSet = 91;
constexpr int InvalidUseOfNull = 94;
constexpr int ObjectUnloaded = 364;
constexpr int InvalidPropertyValue = 380;
constexpr int FormAlreadyDisplayed = 400;
constexpr int CantShowNonModal = 401;
constexpr int ObjectRequired = 424;
constexpr int BofOrEof = 3021;
constexpr int ItemNotFound = 3265;
constexpr int ObjectClosed = 3704;
constexpr int DialogCancelled = 32755;
// ADO errors are negative HRESULTs.
constexpr int AdoSyntax = static_cast<int>(0x80040E14u);          // statement refused
constexpr int AdoMultipleStep = static_cast<int>(0x80040E21u);    // multiple-step operation failed
constexpr int AdoProvider = static_cast<int>(0x80004005u);        // provider failure, file missing or locked
constexpr int AdoAuthentication = static_cast<int>(0x80040E4Du);  // login refused
constexpr int AdoEmptyCommand = static_cast<int>(0x80040E0Cu);    // empty command text
}  // namespace err

// The description of a run-time error number, in Spanish ("El subíndice está
// fuera del intervalo", "Desbordamiento", ...); empty when unknown.
QString vbErrorDescription(int number);
// Throws VbError(number, vbErrorDescription(number)).
[[noreturn]] void raise(int number);
[[noreturn]] void raise(int number, const QString& description);

}  // namespace pellavo
