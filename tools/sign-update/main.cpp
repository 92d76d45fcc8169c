// Signs an update for the automatic update: appends an Ed25519 signature to a
// program file. The private key never enters the repository.
//
//   sign-update --new-key KEYFILE        makes a key pair; prints the public key (hex)
//   sign-update KEYFILE PROGRAM OUTPUT   writes PROGRAM with its signature to OUTPUT
//   sign-update --public KEYFILE         prints the public key of KEYFILE (hex)
//
// KEYFILE holds the 32-byte private key as hex. Build the program with
// -DLOOMERY_UPDATE_PUBLIC_KEY=<the printed hex> so it accepts the signed files.
#include "platform/updatesignature.h"

#include <QCoreApplication>
#include <QFile>
#include <QSaveFile>

#include <openssl/rand.h>

#include <cstdio>

namespace {

QByteArray readKey(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return QByteArray::fromHex(file.readAll().trimmed());
}

int fail(const char *message)
{
    std::fprintf(stderr, "sign-update: %s\n", message);
    return 1;
}

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() == 2 && args[0] == QLatin1String("--new-key")) {
        QByteArray seed(32, '\0');
        if (RAND_bytes(reinterpret_cast<unsigned char *>(seed.data()), 32) != 1)
            return fail("no random bytes");
        QSaveFile out(args[1]);
        if (!out.open(QIODevice::WriteOnly))
            return fail("cannot write the key file");
        out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        out.write(seed.toHex() + '\n');
        if (!out.commit())
            return fail("cannot write the key file");
        std::printf("%s\n", platform::ed25519PublicKeyOf(seed).toHex().constData());
        return 0;
    }
    if (args.size() == 2 && args[0] == QLatin1String("--public")) {
        const QByteArray pub = platform::ed25519PublicKeyOf(readKey(args[1]));
        if (pub.isEmpty())
            return fail("not a key file");
        std::printf("%s\n", pub.toHex().constData());
        return 0;
    }
    if (args.size() != 3)
        return fail("usage: sign-update KEYFILE PROGRAM OUTPUT | --new-key KEYFILE | --public KEYFILE");
    const QByteArray key = readKey(args[0]);
    QFile program(args[1]);
    if (!program.open(QIODevice::ReadOnly))
        return fail("cannot read the program");
    const QByteArray payload = program.readAll();
    const QByteArray tail = platform::signUpdatePayload(payload, key);
    if (tail.isEmpty())
        return fail("signing failed (is KEYFILE a key?)");
    QSaveFile out(args[2]);
    if (!out.open(QIODevice::WriteOnly) || out.write(payload) != payload.size() || out.write(tail) != tail.size()
        || !out.commit())
        return fail("cannot write the output");
    QFile::setPermissions(args[2], program.permissions());
    return 0;
}
