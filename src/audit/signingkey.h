#pragma once

#include <QByteArray>
#include <QString>

namespace ward::audit {

// An Ed25519 key pair (libsodium) that signs audit checkpoints. The secret half lives in a file
// readable by its owner only; the public half, in the same name with ".pub", verifies.
class SigningKey {
public:
    // Writes a new pair to `secretFile` and `secretFile`.pub; refuses to replace either. Throws ward::Error.
    static void Generate(const QString& secretFile);
    // Reads the secret half written by Generate. Throws ward::Error.
    static SigningKey Load(const QString& secretFile);

    QByteArray sign(const QByteArray& message) const;
    const QByteArray& publicKey() const { return m_public; }

private:
    QByteArray m_secret;
    QByteArray m_public;
};

// Reads a public key written by SigningKey::Generate. Throws ward::Error.
QByteArray LoadPublicKey(const QString& publicFile);

// A short name of a public key (hex of its hash), so a checkpoint says which key signed it.
QString KeyId(const QByteArray& publicKey);

bool SignatureValid(const QByteArray& message, const QByteArray& signature, const QByteArray& publicKey);

} // namespace ward::audit
