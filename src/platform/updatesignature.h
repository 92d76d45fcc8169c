#pragma once

#include <QByteArray>
#include <QFuture>
#include <QString>

namespace platform {

// An update's program file carries an Ed25519 signature at its end:
//   program bytes | 64-byte signature over the program bytes | trailer
// The trailer is the 16 bytes of kUpdateSignatureTrailer. An ELF program runs
// unchanged with bytes appended after it.
inline constexpr char kUpdateSignatureTrailer[] = "LOOMERY-SIG-V1\n\n";  // 16 bytes
inline constexpr int kUpdateSignatureTrailerSize = 16;
inline constexpr int kEd25519SignatureSize = 64;
inline constexpr int kEd25519PublicKeySize = 32;
// No update is larger than this: a download past it is stopped, and a file
// past it is never checked.
inline constexpr qint64 kMaxUpdateBytes = qint64(256) * 1024 * 1024;

// The public key updates must be signed with, compiled in from the build
// option LOOMERY_UPDATE_PUBLIC_KEY (hex). Empty when none was given, and
// then every update is refused. Tests may replace it.
QByteArray pinnedUpdatePublicKey();
void setPinnedUpdatePublicKeyForTesting(const QByteArray &rawKey);

// Checks the file's appended signature against a raw 32-byte Ed25519 public
// key. Fails closed: a missing, truncated or wrong signature, a wrong key, an
// unreadable file, a file larger than kMaxUpdateBytes or any error of the
// crypto library gives false. The file is mapped, not read into memory.
bool verifyUpdateSignature(const QString &path, const QByteArray &rawPublicKey);
// The same check on a thread of its own, so a large file does not hold up the
// caller's event loop; the future carries the result.
QFuture<bool> verifyUpdateSignatureInBackground(const QString &path, const QByteArray &rawPublicKey);

// Signs program bytes with a raw 32-byte Ed25519 private key (seed); returns
// the bytes to append (signature and trailer), or empty on error. Used by the
// release tool and the tests.
QByteArray signUpdatePayload(const QByteArray &payload, const QByteArray &rawPrivateKey);

// Raw public key of a raw private key, or empty on error.
QByteArray ed25519PublicKeyOf(const QByteArray &rawPrivateKey);

}  // namespace platform
