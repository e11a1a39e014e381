/*
 * Creates, reads and uses the Ed25519 key pair that signs audit checkpoints, through libsodium.
 * Generate writes the secret half and then the public half, each as one line made of a label and
 * base64. Load reads only the secret half and derives the public half from it. sign,
 * SignatureValid and KeyId work on raw key bytes, and every failure here is thrown as an Error
 * numbered FileNotFound.
 */
#include "audit/signingkey.h"

#include "base/error.h"
#include "base/privatefiles.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>

#include <sodium.h>

namespace ward::audit {

namespace {
const QByteArray kSecretLabel = "ward-audit-signing-key ed25519 ";
const QByteArray kPublicLabel = "ward-audit-public-key ed25519 ";

[[noreturn]] void fail(const QString& text) { throw Error(ErrorNumber::FileNotFound, text); }

void ensureSodium() {
    // sodium_init returns -1 only on failure and may be called again once started, so every entry
    // point calls this first.
    if (sodium_init() < 0) fail(QStringLiteral("The signing library could not be started."));
}

// The secret file is first created empty with owner-only permissions and only then opened and
// filled, so the key never sits in a file others could read; an existing file at the path stops
// this before anything is written.
void writeNew(const QString& file, const QByteArray& content, bool secret) {
    const QString shown = QDir::toNativeSeparators(file);
    if (QFile::exists(file)) fail(QStringLiteral("%1 already exists; no key was written.").arg(shown));
    if (secret && !CreatePrivateFile(file)) fail(QStringLiteral("Cannot create %1.").arg(shown));
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(content) != content.size() || !out.flush())
        fail(QStringLiteral("Cannot write %1: %2").arg(shown, out.errorString()));
}

QByteArray readLabelled(const QString& file, const QByteArray& label, int size) {
    const QString shown = QDir::toNativeSeparators(file);
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly)) fail(QStringLiteral("Cannot read %1: %2").arg(shown, in.errorString()));
    // Only the first line counts, read up to 4096 bytes and trimmed; a missing label yields an
    // empty key, which the size check rejects like any key of the wrong length.
    const QByteArray line = in.readLine(4096).trimmed();
    const QByteArray key = line.startsWith(label) ? QByteArray::fromBase64(line.mid(label.size())) : QByteArray();
    if (key.size() != size) fail(QStringLiteral("%1 holds no key of the expected kind.").arg(shown));
    return key;
}
} // namespace

void SigningKey::Generate(const QString& secretFile) {
    ensureSodium();
    const QString publicFile = secretFile + QStringLiteral(".pub");
    // The public file is checked before anything is written, and writeNew checks the secret file
    // first, so an existing file at either name leaves both untouched.
    if (QFile::exists(publicFile))
        fail(QStringLiteral("%1 already exists; no key was written.").arg(QDir::toNativeSeparators(publicFile)));
    QByteArray publicKey(crypto_sign_PUBLICKEYBYTES, '\0');
    QByteArray secretKey(crypto_sign_SECRETKEYBYTES, '\0');
    crypto_sign_keypair(reinterpret_cast<unsigned char*>(publicKey.data()), reinterpret_cast<unsigned char*>(secretKey.data()));
    writeNew(secretFile, kSecretLabel + secretKey.toBase64() + '\n', true);
    // The secret bytes are wiped from memory as soon as their file is written.
    sodium_memzero(secretKey.data(), static_cast<size_t>(secretKey.size()));
    writeNew(publicFile, kPublicLabel + publicKey.toBase64() + '\n', false);
}

SigningKey SigningKey::Load(const QString& secretFile) {
    ensureSodium();
    SigningKey key;
    key.m_secret = readLabelled(secretFile, kSecretLabel, crypto_sign_SECRETKEYBYTES);
    // An Ed25519 secret key carries its public half, so loading needs no .pub file.
    key.m_public.resize(crypto_sign_PUBLICKEYBYTES);
    crypto_sign_ed25519_sk_to_pk(reinterpret_cast<unsigned char*>(key.m_public.data()),
                                 reinterpret_cast<const unsigned char*>(key.m_secret.constData()));
    return key;
}

QByteArray SigningKey::sign(const QByteArray& message) const {
    QByteArray signature(crypto_sign_BYTES, '\0');
    crypto_sign_detached(reinterpret_cast<unsigned char*>(signature.data()), nullptr,
                         reinterpret_cast<const unsigned char*>(message.constData()),
                         static_cast<unsigned long long>(message.size()),
                         reinterpret_cast<const unsigned char*>(m_secret.constData()));
    return signature;
}

QByteArray LoadPublicKey(const QString& publicFile) {
    ensureSodium();
    return readLabelled(publicFile, kPublicLabel, crypto_sign_PUBLICKEYBYTES);
}

QString KeyId(const QByteArray& publicKey) {
    // The first 16 hex digits, that is 8 bytes, of the key's SHA-256.
    return QString::fromLatin1(QCryptographicHash::hash(publicKey, QCryptographicHash::Sha256).toHex().left(16));
}

bool SignatureValid(const QByteArray& message, const QByteArray& signature, const QByteArray& publicKey) {
    ensureSodium();
    // Wrong-sized inputs are refused before libsodium reads a fixed number of bytes from them.
    if (signature.size() != crypto_sign_BYTES || publicKey.size() != crypto_sign_PUBLICKEYBYTES) return false;
    return crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(signature.constData()),
                                       reinterpret_cast<const unsigned char*>(message.constData()),
                                       static_cast<unsigned long long>(message.size()),
                                       reinterpret_cast<const unsigned char*>(publicKey.constData())) == 0;
}

} // namespace ward::audit
