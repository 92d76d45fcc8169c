/*
 * Signs and checks update files that end in an Ed25519 signature and a fixed trailer, using
 * OpenSSL. verifyUpdateSignature() maps the file and splits it into payload and tail, and
 * verifySigned() checks the trailer before the signature. The background variant runs the same
 * check on its own thread and reports through a future. signUpdatePayload() produces the matching
 * tail. The OpenSSL objects sit in owning pointers, so early returns release them.
 */
#include "platform/updatesignature.h"

#include <QFile>
#include <QPromise>
#include <QThread>

#include <openssl/evp.h>

#include <memory>

namespace platform {

namespace {

QByteArray &testKey()
{
    static QByteArray key;
    return key;
}
// Kept apart from the key so that a test can also set an empty one.
bool &testKeySet()
{
    static bool set = false;
    return set;
}

struct PkeyFree
{
    void operator()(EVP_PKEY *key) const { EVP_PKEY_free(key); }
};
struct MdCtxFree
{
    void operator()(EVP_MD_CTX *ctx) const { EVP_MD_CTX_free(ctx); }
};
using PkeyPtr = std::unique_ptr<EVP_PKEY, PkeyFree>;
using MdCtxPtr = std::unique_ptr<EVP_MD_CTX, MdCtxFree>;

constexpr int kEd25519PrivateKeySize = 32;

// The key of a raw 32-byte Ed25519 private key (seed), or null.
PkeyPtr privateKeyFrom(const QByteArray &rawPrivateKey)
{
    if (rawPrivateKey.size() != kEd25519PrivateKeySize)
        return nullptr;
    return PkeyPtr(EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr,
                                                reinterpret_cast<const unsigned char *>(rawPrivateKey.constData()),
                                                size_t(rawPrivateKey.size())));
}

// The payload's signature check; tail holds the signature and the trailer.
bool verifySigned(const uchar *payload, qint64 payloadSize, const uchar *tail, const QByteArray &rawPublicKey)
{
    // A cheap comparison that turns away unsigned files before any key work.
    if (QByteArrayView(tail + kEd25519SignatureSize, kUpdateSignatureTrailerSize)
        != QByteArrayView(kUpdateSignatureTrailer, kUpdateSignatureTrailerSize))
        return false;

    PkeyPtr key(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr,
                                            reinterpret_cast<const unsigned char *>(rawPublicKey.constData()),
                                            size_t(rawPublicKey.size())));
    if (!key)
        return false;
    MdCtxPtr ctx(EVP_MD_CTX_new());
    // The digest is null because Ed25519 does its own hashing; it also needs the one-shot call
    // below instead of piecewise updates.
    if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1)
        return false;
    // Only 1 means valid; 0 and negative values are failures.
    return EVP_DigestVerify(ctx.get(), tail, size_t(kEd25519SignatureSize), payload, size_t(payloadSize)) == 1;
}

}  // namespace

QByteArray pinnedUpdatePublicKey()
{
    if (testKeySet())
        return testKey();
    const QByteArray key = QByteArray::fromHex(QByteArrayLiteral(LOOMERY_UPDATE_PUBLIC_KEY));
    // 64 hex digits give the 32 bytes needed. Any other length becomes an empty key, which
    // verifyUpdateSignature() rejects.
    return key.size() == kEd25519PublicKeySize ? key : QByteArray();
}

void setPinnedUpdatePublicKeyForTesting(const QByteArray &rawKey)
{
    testKey() = rawKey;
    testKeySet() = true;
}

bool verifyUpdateSignature(const QString &path, const QByteArray &rawPublicKey)
{
    if (rawPublicKey.size() != kEd25519PublicKeySize)
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const qint64 size = file.size();
    const qint64 tail = kEd25519SignatureSize + kUpdateSignatureTrailerSize;
    // The tail is 64 + 16 = 80 bytes, and an 80-byte file is refused because its payload would be
    // empty.
    if (size <= tail || size > kMaxUpdateBytes)
        return false;
    // Mapped rather than read: a large program costs address space, not a
    // copy of itself in memory.
    uchar *data = file.map(0, size);
    if (!data)
        return false;
    // In a 1000-byte file the payload is bytes 0 to 919, the signature starts at 920 and the
    // trailer at 984.
    const bool valid = verifySigned(data, size - tail, data + size - tail, rawPublicKey);
    file.unmap(data);
    return valid;
}

QFuture<bool> verifyUpdateSignatureInBackground(const QString &path, const QByteArray &rawPublicKey)
{
    QPromise<bool> promise;
    // The future must be taken before the promise moves into the worker.
    QFuture<bool> future = promise.future();
    promise.start();
    // The path and key are captured by value, as the caller's may be gone before the thread runs.
    // The lambda is mutable because it changes the promise.
    QThread *worker = QThread::create([promise = std::move(promise), path, rawPublicKey]() mutable {
        promise.addResult(verifyUpdateSignature(path, rawPublicKey));
        promise.finish();
    });
    // The thread object deletes itself once finished, so nobody has to hold or join it.
    QObject::connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    worker->start();
    return future;
}

QByteArray signUpdatePayload(const QByteArray &payload, const QByteArray &rawPrivateKey)
{
    const PkeyPtr key = privateKeyFrom(rawPrivateKey);
    if (!key)
        return QByteArray();
    MdCtxPtr ctx(EVP_MD_CTX_new());
    if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1)
        return QByteArray();
    QByteArray signature(kEd25519SignatureSize, '\0');
    // Goes in as the buffer's size and comes back as the bytes written, which must be exactly 64.
    size_t length = size_t(signature.size());
    if (EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char *>(signature.data()), &length,
                       reinterpret_cast<const unsigned char *>(payload.constData()), size_t(payload.size()))
            != 1
        || length != size_t(kEd25519SignatureSize))
        return QByteArray();
    // The explicit size leaves out the string literal's terminating null.
    return signature + QByteArray(kUpdateSignatureTrailer, kUpdateSignatureTrailerSize);
}

QByteArray ed25519PublicKeyOf(const QByteArray &rawPrivateKey)
{
    const PkeyPtr key = privateKeyFrom(rawPrivateKey);
    if (!key)
        return QByteArray();
    QByteArray pub(kEd25519PublicKeySize, '\0');
    size_t length = size_t(pub.size());
    if (EVP_PKEY_get_raw_public_key(key.get(), reinterpret_cast<unsigned char *>(pub.data()), &length) != 1)
        return QByteArray();
    return pub;
}

}  // namespace platform
