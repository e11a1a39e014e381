/*
 * Keeps employee accounts in tbEmployee: adds them, changes and checks passwords, and looks up
 * names and stored codes. Every lookup canonicalises the given code and compares it with the
 * upper-cased stored code. Passwords are stored only as libsodium crypt strings made by
 * crypto_pwhash_str with the interactive limits.
 */
#include "hospital/database/accounts.h"

#include "base/error.h"
#include "db/statement.h"
#include "hospital/database/employeecode.h"
#include "startup/text.h"

#include <sodium.h>

namespace ward::hospital {

namespace {

void ensureSodium() {
    // Runs sodium_init once; a failed start is remembered, and every later call throws.
    static const bool ready = sodium_init() >= 0;
    if (!ready) throw Error(ErrorNumber::Database, QStringLiteral("The password library could not be started."));
}

QString hashPassword(const QString& password) {
    ensureSodium();
    // An empty password is refused before any hashing.
    if (password.isEmpty()) throw Error(ErrorNumber::Database, QStringLiteral("A password may not be empty."));
    const QByteArray utf8 = password.toUtf8();
    char hash[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(hash, utf8.constData(), static_cast<unsigned long long>(utf8.size()),
                          crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
        throw Error(ErrorNumber::Database, QStringLiteral("Not enough memory to protect the password."));
    // The crypt string is plain ASCII, so Latin-1 keeps it unchanged.
    return QString::fromLatin1(hash);
}

// Checks a password against a stored hash. An unknown employee is checked against a hash of a
// random password, so that a wrong code takes as long to refuse as a wrong password and the
// answer's timing does not tell which codes exist.
bool passwordMatches(const QByteArray& storedHash, const QString& password) {
    // Made on the first check only, so the cost of hashing it is paid once.
    static const QByteArray unknownEmployeeHash = hashPassword(Accounts::GeneratePassword()).toLatin1();
    // A stored hash counts only if it is non-empty and shorter than the crypt-string buffer,
    // leaving room for the terminator.
    const bool known = !storedHash.isEmpty() && storedHash.size() < crypto_pwhash_STRBYTES;
    const QByteArray& hash = known ? storedHash : unknownEmployeeHash;
    const QByteArray utf8 = password.toUtf8();
    const bool matches =
        crypto_pwhash_str_verify(hash.constData(), utf8.constData(), static_cast<unsigned long long>(utf8.size())) == 0;
    // The verify above runs in every case, so a known code is only allowed through when it also
    // matches.
    return known && matches;
}

QString employeeTable(const DbConnection& connection) {
    return connection.dialect().table(QStringLiteral("Build_File"), QStringLiteral("tbEmployee"));
}

// Finds an account by the canonical code bound to :code. Codes stored by older versions may hold
// lower-case letters; they are found all the same.
const QString kByCode = QStringLiteral(" WHERE upper(EmployeeCode) = :code");

} // namespace

// Counts UTF-16 code units, so "abc123" gives "at least 10 characters (it has 6)". An empty result
// means the password is acceptable.
QString Accounts::PasswordProblem(const QString& employeeCode, const QString& password) {
    constexpr int kShortest = 10;
    if (password.size() < kShortest)
        return QStringLiteral("The password must have at least %1 characters (it has %2).").arg(kShortest).arg(password.size());
    // Both sides are trimmed and compared without case, so " ab12cd34ef " is refused for the code
    // "AB12CD34EF".
    if (TrimSpaces(password).compare(TrimSpaces(employeeCode), Qt::CaseInsensitive) == 0)
        return QStringLiteral("The password may not be the employee code.");
    return QString();
}

namespace {
void requireAcceptablePassword(const QString& employeeCode, const QString& password) {
    const QString problem = Accounts::PasswordProblem(employeeCode, password);
    if (!problem.isEmpty()) throw Error(ErrorNumber::Database, problem + QStringLiteral(" Nothing was changed."));
}
} // namespace

QString Accounts::GeneratePassword() {
    ensureSodium();
    // Leaves out l, o, I, O, 0 and 1. The sizeof minus one drops the terminating NUL from the
    // choices.
    static const char alphabet[] = "abcdefghijkmnpqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789";
    QString password;
    // randombytes_uniform gives each of the 56 characters the same chance. Sixteen characters
    // clear the ten-character minimum.
    for (int i = 0; i < 16; ++i) password += QLatin1Char(alphabet[randombytes_uniform(sizeof(alphabet) - 1)]);
    return password;
}

// Checks run in order: code, name, password, then duplicate. Nothing is written unless all of them
// pass.
void Accounts::add(const QString& employeeCode, const QString& name, const QString& department, const QString& password) {
    const QString code = CanonicalEmployeeCode(employeeCode);
    if (code.isEmpty()) throw Error(ErrorNumber::Database, QStringLiteral("An employee code may not be empty."));
    if (TrimSpaces(name).isEmpty()) throw Error(ErrorNumber::Database, QStringLiteral("An employee name may not be empty."));
    requireAcceptablePassword(code, password);
    // storedCode matches without case, so an existing "ab12" blocks adding "AB12".
    if (!storedCode(code).isEmpty())
        throw Error(ErrorNumber::Database, QStringLiteral("An employee with the code %1 already exists.").arg(code));

    Statement insert(m_connection, QStringLiteral("INSERT INTO %1 (EmployeeCode, Name, Department, PasswordHash)"
                                                  " VALUES (:code, :name, :department, :hash)")
                                       .arg(employeeTable(m_connection)));
    // The name and department are stored trimmed, and only the hash of the password is stored.
    insert.bind(QStringLiteral(":code"), code)
        .bind(QStringLiteral(":name"), TrimSpaces(name))
        .bind(QStringLiteral(":department"), TrimSpaces(department))
        .bind(QStringLiteral(":hash"), hashPassword(password))
        .exec();
}

void Accounts::setPassword(const QString& employeeCode, const QString& password) {
    const QString code = CanonicalEmployeeCode(employeeCode);
    requireAcceptablePassword(code, password);
    // There is no existence check beforehand; the update itself shows whether the employee exists.
    Statement update(m_connection, QStringLiteral("UPDATE %1 SET PasswordHash = :hash").arg(employeeTable(m_connection)) + kByCode);
    update.bind(QStringLiteral(":hash"), hashPassword(password)).bind(QStringLiteral(":code"), code).exec();
    // No row changed means no employee has that code.
    if (update.rowsAffected() == 0)
        throw Error(ErrorNumber::Database, QStringLiteral("There is no employee with the code %1.").arg(code));
}

bool Accounts::verify(const QString& employeeCode, const QString& password) const {
    ensureSodium();
    Statement select(m_connection, QStringLiteral("SELECT PasswordHash FROM %1").arg(employeeTable(m_connection)) + kByCode);
    select.bind(QStringLiteral(":code"), CanonicalEmployeeCode(employeeCode)).exec();
    // A code with no row passes an empty hash, which passwordMatches replaces with its dummy hash.
    return passwordMatches(select.next() ? select.text(0).toLatin1() : QByteArray(), password);
}

QString Accounts::nameOf(const QString& employeeCode) const {
    Statement select(m_connection, QStringLiteral("SELECT Name FROM %1").arg(employeeTable(m_connection)) + kByCode);
    select.bind(QStringLiteral(":code"), CanonicalEmployeeCode(employeeCode)).exec();
    // An unknown code gives an empty name.
    return select.next() ? select.text(0) : QString();
}

QString Accounts::storedCode(const QString& employeeCode) const {
    Statement select(m_connection, QStringLiteral("SELECT EmployeeCode FROM %1").arg(employeeTable(m_connection)) + kByCode);
    select.bind(QStringLiteral(":code"), CanonicalEmployeeCode(employeeCode)).exec();
    // Returns the code as stored, which may differ in case from the one given; empty means no such
    // employee.
    return select.next() ? select.text(0) : QString();
}

} // namespace ward::hospital
