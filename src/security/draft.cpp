/*
 * Serializes a draft (time, stamp, boxes, and diagram views as PNG) with QDataStream and encrypts
 * it with XChaCha20-Poly1305 under the employee's key. The employee code and the admission are
 * bound to it as associated data. A sealed draft is the magic header, a random nonce, and the
 * ciphertext with its tag. OpenDraft checks the header and length, authenticates with the same
 * bound data, and reads the fields back in the order SealDraft wrote them; any failure gives
 * nothing rather than a partial draft.
 */
#include "security/draft.h"

#include <QBuffer>
#include <QDataStream>
#include <QImageReader>
#include <QImageWriter>
#include <QIODevice>
#include <QScopeGuard>

#include <sodium.h>

namespace ward::security {

namespace {
// Starts every sealed draft and also the bound data.
const QByteArray kMagic("WARD-DRAFT-1\n");
constexpr qsizetype kNonceBytes = crypto_aead_xchacha20poly1305_ietf_NPUBBYTES;
constexpr qsizetype kTagBytes = crypto_aead_xchacha20poly1305_ietf_ABYTES;

// The NUL keeps pairs apart: code "12" with admission "3" binds different bytes from code "1" with
// admission "23".
QByteArray boundData(const QString& employeeCode, const QString& admission) {
    return kMagic + employeeCode.toUtf8() + '\0' + admission.toUtf8();
}

// A damaged or hostile picture gives an error, never a huge allocation.
constexpr int kPictureAllocationLimitMb = 64;

QByteArray png(const QImage& image) {
    QByteArray data;
    QBuffer buffer(&data);
    // If writing fails the array stays empty, and such a view later decodes to a null image, which
    // makes OpenDraft fail.
    QImageWriter(&buffer, "png").write(image);
    return data;
}

// Taken by value because QBuffer needs a non-const array to wrap.
QImage fromPng(QByteArray data) {
    QBuffer buffer(&data);
    QImageReader reader(&buffer, "png");
    reader.setAllocationLimit(kPictureAllocationLimitMb);
    return reader.read();
}

const auto* bytes(const QByteArray& data) { return reinterpret_cast<const unsigned char*>(data.constData()); }
auto* bytes(QByteArray& data) { return reinterpret_cast<unsigned char*>(data.data()); }
} // namespace

QByteArray SealDraft(const Draft& draft, const DraftKey& key) {
    QByteArray plain;
    {
        QDataStream out(&plain, QIODevice::WriteOnly);
        out.setVersion(QDataStream::Qt_6_4);
        // This order is the file format; OpenDraft reads exactly this sequence, so both must
        // change together.
        out << draft.writtenAt << draft.loadedStamp << static_cast<qint32>(draft.entries.size());
        for (const DraftEntry& entry : draft.entries) out << entry.name << entry.caption << entry.text;
        out << static_cast<qint32>(draft.views.size());
        for (const DraftView& view : draft.views) out << view.name << png(view.image);
    }
    QByteArray nonce(kNonceBytes, '\0');
    // A fresh random nonce for every seal, written in clear after the header.
    randombytes_buf(bytes(nonce), static_cast<size_t>(nonce.size()));
    const QByteArray bound = boundData(draft.employeeCode, draft.admission);
    // Room for the plaintext plus the authentication tag.
    QByteArray cipher(plain.size() + kTagBytes, '\0');
    unsigned long long cipherSize = 0;
    crypto_aead_xchacha20poly1305_ietf_encrypt(bytes(cipher), &cipherSize, bytes(plain),
                                               static_cast<unsigned long long>(plain.size()), bytes(bound),
                                               static_cast<unsigned long long>(bound.size()), nullptr,
                                               bytes(nonce), key.data());
    // The serialized plaintext is wiped once it is encrypted.
    sodium_memzero(plain.data(), static_cast<size_t>(plain.size()));
    cipher.resize(static_cast<qsizetype>(cipherSize));
    return kMagic + nonce + cipher;
}

std::optional<Draft> OpenDraft(const QByteArray& sealed, const QString& employeeCode, const QString& admission,
                               const DraftKey& key) {
    // The shortest valid input is header, nonce and a bare tag (empty plaintext). The check also
    // keeps cipher.size() - kTagBytes from going negative below.
    if (!sealed.startsWith(kMagic) || sealed.size() < kMagic.size() + kNonceBytes + kTagBytes) return std::nullopt;
    const QByteArray nonce = sealed.mid(kMagic.size(), kNonceBytes);
    const QByteArray cipher = sealed.mid(kMagic.size() + kNonceBytes);
    // Built from the caller's values, so a wrong employee or admission fails authentication just
    // like a wrong key.
    const QByteArray bound = boundData(employeeCode, admission);
    QByteArray plain(cipher.size() - kTagBytes, '\0');
    unsigned long long plainSize = 0;
    if (crypto_aead_xchacha20poly1305_ietf_decrypt(bytes(plain), &plainSize, nullptr, bytes(cipher),
                                                   static_cast<unsigned long long>(cipher.size()), bytes(bound),
                                                   static_cast<unsigned long long>(bound.size()), bytes(nonce),
                                                   key.data()) != 0)
        return std::nullopt;
    plain.resize(static_cast<qsizetype>(plainSize));
    // Wipes the decrypted bytes on every return path, including the early returns below.
    const auto forget = qScopeGuard([&plain] { sodium_memzero(plain.data(), static_cast<size_t>(plain.size())); });
    Draft draft;
    draft.employeeCode = employeeCode;
    draft.admission = admission;
    QDataStream in(plain);
    in.setVersion(QDataStream::Qt_6_4);
    qint32 count = 0;
    in >> draft.writtenAt >> draft.loadedStamp >> count;
    // The status check stops reading once the stream runs short. A negative count skips the loop
    // and is rejected at the end.
    for (qint32 i = 0; i < count && in.status() == QDataStream::Ok; ++i) {
        DraftEntry entry;
        in >> entry.name >> entry.caption >> entry.text;
        draft.entries << entry;
    }
    qint32 views = 0;
    in >> views;
    for (qint32 i = 0; i < views && in.status() == QDataStream::Ok; ++i) {
        DraftView view;
        QByteArray picture;
        in >> view.name >> picture;
        view.image = fromPng(picture);
        // A picture that does not decode or exceeds the allocation limit rejects the whole draft.
        if (view.image.isNull()) return std::nullopt;
        draft.views << view;
    }
    // Truncated streams and negative counts are rejected only here, after everything has been
    // read.
    if (in.status() != QDataStream::Ok || count < 0 || views < 0) return std::nullopt;
    return draft;
}

} // namespace ward::security
