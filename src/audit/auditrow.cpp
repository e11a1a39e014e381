/*
 * Computes a row's chain link: each field, its number included, enters SHA-256 as a UTF-8 byte
 * count, a colon and the bytes, and the result is returned as lower-case hex.
 */
#include "audit/auditrow.h"

#include <QCryptographicHash>

namespace ward::audit {

QString RowHash(const Row& row) {
    QCryptographicHash hash(QCryptographicHash::Sha256);
    const auto add = [&hash](const QString& field) {
        const QByteArray utf8 = field.toUtf8();
        // Counts bytes, not characters, as link_journal's octet_length does. For example, "é"
        // enters as "2:" and its two bytes.
        hash.addData(QByteArray::number(utf8.size()) + ':');
        hash.addData(utf8);
    };
    add(QString::number(row.seq));
    add(row.eventTime);
    add(row.employeeCode);
    add(row.host);
    add(row.osUser);
    add(row.action);
    add(row.admission);
    add(row.details);
    add(row.prevHash);
    return QString::fromLatin1(hash.result().toHex());
}

} // namespace ward::audit
