#pragma once

#include <QByteArray>
#include <QString>
#include <exception>

namespace ward {

// An error as the hospital system reports it: a number and a description. Everything that fails
// in the program throws this, so that each window's error rule (show the description and go on,
// or let it reach the top-level handler) sees one kind of failure.
class Error : public std::exception {
public:
    Error(long number, QString description);

    long number() const { return m_number; }
    const QString& description() const { return m_description; }
    const char* what() const noexcept override { return m_what.constData(); }

private:
    long m_number;
    QString m_description;
    QByteArray m_what;
};

// Error numbers the program raises itself, in the numbering the hospital system uses.
namespace ErrorNumber {
constexpr long InvalidUseOfNull = 94;             // a component member has no value
constexpr long ObjectVariableNotSet = 91;         // a session object was released or never made
constexpr long CannotCreateObject = 429;          // a component that is not registered
constexpr long FileNotFound = 53;
constexpr long Database = -2147217900;            // a statement failed on the server
constexpr long RowChanged = -2147217864;          // optimistic lock: the row changed since it was read
constexpr long ConnectionFailed = -2147467259;    // the database could not be reached
constexpr long ConnectionLost = 3709;             // the session with the database server broke
constexpr long Cancelled = 3712;                  // work on the database called off before it ended
constexpr long BadFileFormat = 321;
constexpr long Printer = 482;                     // a printer or a printout file that fails
constexpr long Internal = 51;                     // a failure that is not one of the hospital system's errors
} // namespace ErrorNumber

} // namespace ward
