#include "security/draft.h"

#include <QDataStream>
#include <QIODevice>

#include <sodium.h>

namespace ward::security {

namespace {
const QByteArray kMagic("WARD-DRAFT-1\n");
constexpr qsizetype kNonceBytes = crypto_aead_xchacha20poly1305_ietf_NPUBBYTES;
constexpr qsizetype kTagBytes = crypto_aead_xchacha20poly1305_ietf_ABYTES;

QByteArray boundData(const QString& employeeCode, const QString& admission) {
    return kMagic + employeeCode.toUtf8() + '\0' + admission.toUtf8();
}

const auto* bytes(const QByteArray& data) { return reinterpret_cast<const unsigned char*>(data.constData()); }
auto* bytes(QByteArray& data) { return reinterpret_cast<unsigned char*>(data.data()); }
} // namespace

QByteArray SealDraft(const Draft& draft, const DraftKey& key) {
    QByteArray plain;
    {
        QDataStream out(&plain, QIODevice::WriteOnly);
        out.setVersion(QDataStream::Qt_6_4);
        out << draft.writtenAt << draft.loadedStamp << static_cast<qint32>(draft.entries.size());
        for (const DraftEntry& entry : draft.entries) out << entry.name << entry.caption << entry.text;
    }
    QByteArray nonce(kNonceBytes, '\0');
    randombytes_buf(bytes(nonce), static_cast<size_t>(nonce.size()));
    const QByteArray bound = boundData(draft.employeeCode, draft.admission);
    QByteArray cipher(plain.size() + kTagBytes, '\0');
    unsigned long long cipherSize = 0;
    crypto_aead_xchacha20poly1305_ietf_encrypt(bytes(cipher), &cipherSize, bytes(plain),
                                               static_cast<unsigned long long>(plain.size()), bytes(bound),
                                               static_cast<unsigned long long>(bound.size()), nullptr,
                                               bytes(nonce), key.data());
    sodium_memzero(plain.data(), static_cast<size_t>(plain.size()));
    cipher.resize(static_cast<qsizetype>(cipherSize));
    return kMagic + nonce + cipher;
}

std::optional<Draft> OpenDraft(const QByteArray& sealed, const QString& employeeCode, const QString& admission,
                               const DraftKey& key) {
    if (!sealed.startsWith(kMagic) || sealed.size() < kMagic.size() + kNonceBytes + kTagBytes) return std::nullopt;
    const QByteArray nonce = sealed.mid(kMagic.size(), kNonceBytes);
    const QByteArray cipher = sealed.mid(kMagic.size() + kNonceBytes);
    const QByteArray bound = boundData(employeeCode, admission);
    QByteArray plain(cipher.size() - kTagBytes, '\0');
    unsigned long long plainSize = 0;
    if (crypto_aead_xchacha20poly1305_ietf_decrypt(bytes(plain), &plainSize, nullptr, bytes(cipher),
                                                   static_cast<unsigned long long>(cipher.size()), bytes(bound),
                                                   static_cast<unsigned long long>(bound.size()), bytes(nonce),
                                                   key.data()) != 0)
        return std::nullopt;
    plain.resize(static_cast<qsizetype>(plainSize));
    Draft draft;
    draft.employeeCode = employeeCode;
    draft.admission = admission;
    QDataStream in(plain);
    in.setVersion(QDataStream::Qt_6_4);
    qint32 count = 0;
    in >> draft.writtenAt >> draft.loadedStamp >> count;
    for (qint32 i = 0; i < count && in.status() == QDataStream::Ok; ++i) {
        DraftEntry entry;
        in >> entry.name >> entry.caption >> entry.text;
        draft.entries << entry;
    }
    sodium_memzero(plain.data(), static_cast<size_t>(plain.size()));
    if (in.status() != QDataStream::Ok || count < 0) return std::nullopt;
    return draft;
}

} // namespace ward::security
