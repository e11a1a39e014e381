/*
 * Derives each employee's draft key from her password with Argon2id and a per-employee random salt
 * kept in a private file. Key and salt are held in a mutex-guarded in-memory table. derive has to
 * succeed for an employee before keyOf or saltOf return anything; until then keyOf gives nothing
 * and saltOf an empty array. forgetAll wipes every key and empties the table.
 */
#include "security/draftkeys.h"

#include "base/privatefiles.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QMutex>
#include <QSaveFile>

#include <sodium.h>

namespace ward::security {

namespace {
// Value-initialized key and empty salt until derive fills them.
struct Kept {
    DraftKey key{};
    QByteArray salt;
};

// Read by the drafts' writing thread as well.
QMutex& keysMutex() {
    static QMutex mutex;
    return mutex;
}
QHash<QString, Kept>& keys() {
    static QHash<QString, Kept> kept;
    return kept;
}

// An existing salt is reused only at exactly the salt size. A missing, unreadable or wrong-length
// file gets a fresh salt that replaces it, so drafts named and sealed with the old salt are no
// longer found.
QByteArray readOrMakeSalt(const QString& folder) {
    const QString path = QDir(folder).filePath(QStringLiteral("salt"));
    QFile existing(path);
    if (existing.open(QIODevice::ReadOnly)) {
        const QByteArray salt = existing.readAll();
        if (salt.size() == crypto_pwhash_SALTBYTES) return salt;
    }
    QByteArray salt(crypto_pwhash_SALTBYTES, '\0');
    randombytes_buf(salt.data(), static_cast<size_t>(salt.size()));
    // An empty result means the folder or file could not be made private or could not be written.
    if (!MakePrivateFolder(folder) || !CreatePrivateFile(path)) return {};
    QSaveFile file(path);
    // QSaveFile commits the whole salt or nothing, so a short salt file is never left behind.
    if (!file.open(QIODevice::WriteOnly) || file.write(salt) != salt.size() || !file.commit()) return {};
    return salt;
}
} // namespace

QString DraftKeys::employeeFolder(const QString& draftFolder, const QString& employeeCode) {
    // The code as hexadecimal: any code makes a plain file name.
    return QDir(draftFolder).filePath(QString::fromLatin1(employeeCode.toUtf8().toHex()));
}

bool DraftKeys::derive(const QString& draftFolder, const QString& employeeCode, const QString& password) {
    if (sodium_init() < 0) return false;
    const QByteArray salt = readOrMakeSalt(employeeFolder(draftFolder, employeeCode));
    if (salt.isEmpty()) return false;
    Kept kept;
    kept.salt = salt;
    // The password bytes are wiped right after hashing.
    QByteArray secret = password.toUtf8();
    const int failed = crypto_pwhash(kept.key.data(), kept.key.size(), secret.constData(),
                                     static_cast<unsigned long long>(secret.size()),
                                     reinterpret_cast<const unsigned char*>(salt.constData()),
                                     crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE,
                                     crypto_pwhash_ALG_ARGON2ID13);
    sodium_memzero(secret.data(), static_cast<size_t>(secret.size()));
    if (failed) return false;
    const QMutexLocker locker(&keysMutex());
    // Replaces any earlier key for the same code.
    keys().insert(employeeCode, kept);
    // Wipes the local copy; the table keeps its own.
    sodium_memzero(kept.key.data(), kept.key.size());
    return true;
}

std::optional<DraftKey> DraftKeys::keyOf(const QString& employeeCode) {
    const QMutexLocker locker(&keysMutex());
    const auto found = keys().constFind(employeeCode);
    if (found == keys().constEnd()) return std::nullopt;
    return found->key;
}

QByteArray DraftKeys::saltOf(const QString& employeeCode) {
    const QMutexLocker locker(&keysMutex());
    // value() falls back to a default Kept, so an unknown code gives an empty salt.
    return keys().value(employeeCode).salt;
}

void DraftKeys::forgetAll() {
    const QMutexLocker locker(&keysMutex());
    for (Kept& kept : keys()) sodium_memzero(kept.key.data(), kept.key.size());
    keys().clear();
}

} // namespace ward::security
