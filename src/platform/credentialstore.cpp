// glib's headers use "signals" as a member name; keep Qt's keyword out of them.
#pragma push_macro("signals")
#undef signals
#include <libsecret/secret.h>
#pragma pop_macro("signals")

#include "platform/credentialstore.h"

#include <QByteArray>

namespace platform {

namespace {

const SecretSchema *loomerySchema()
{
    // Static because callers receive a pointer to it. The entry with a null name ends the
    // attribute list.
    static const SecretSchema schema = {
        "org.quillhollow.Loomery",
        SECRET_SCHEMA_NONE,
        {
            {"name", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {nullptr, SecretSchemaAttributeType(0)},
        },
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    return &schema;
}

CredentialStore *g_override = nullptr;

}  // namespace

CredentialStore &CredentialStore::instance()
{
    // The override is checked on each call, so the default store is not built while a test store
    // is set.
    if (g_override)
        return *g_override;
    static SecretServiceCredentialStore store;
    return store;
}

void CredentialStore::setInstanceForTesting(CredentialStore *store)
{
    g_override = store;
}

QString SecretServiceCredentialStore::read(const QString &name)
{
    // A value whose last write failed lives only in memory and takes precedence, as the service
    // may still hold an older one.
    if (m_memoryOnly.value(name))
        return m_memory.value(name);
    const QByteArray key = name.toUtf8();
    GError *error = nullptr;
    // The attributes are passed as name and value pairs ended by a null pointer.
    gchar *secret = secret_password_lookup_sync(loomerySchema(), nullptr, &error,
                                                "name", key.constData(), nullptr);
    if (error) {
        g_error_free(error);
        m_reached = false;
        return m_memory.value(name);
    }
    m_reached = true;
    // Null without an error means there is no such entry, so the service still counts as reached.
    if (!secret)
        return QString();
    // Copied into a QString before libsecret's buffer is released.
    const QString value = QString::fromUtf8(secret);
    secret_password_free(secret);
    return value;
}

bool SecretServiceCredentialStore::write(const QString &name, const QString &value)
{
    const QByteArray key = name.toUtf8();
    const QByteArray label = "Loomery " + key;
    const QByteArray secret = value.toUtf8();
    GError *error = nullptr;
    const gboolean stored = secret_password_store_sync(
        loomerySchema(), SECRET_COLLECTION_DEFAULT, label.constData(), secret.constData(), nullptr,
        &error, "name", key.constData(), nullptr);
    if (error || !stored) {
        if (error)
            g_error_free(error);
        m_reached = false;
        // Both hashes change together: the value and the mark that makes read() skip the service.
        // The next successful write clears them.
        m_memory.insert(name, value);
        m_memoryOnly.insert(name, true);
        return true;
    }
    m_reached = true;
    m_memory.remove(name);
    m_memoryOnly.remove(name);
    return true;
}

bool SecretServiceCredentialStore::remove(const QString &name)
{
    // The memory copy goes first, so read() cannot return it even if the service call fails.
    m_memory.remove(name);
    m_memoryOnly.remove(name);
    const QByteArray key = name.toUtf8();
    GError *error = nullptr;
    secret_password_clear_sync(loomerySchema(), nullptr, &error, "name", key.constData(), nullptr);
    // Only the error is tested, because the call also returns false when no entry matched.
    if (error) {
        g_error_free(error);
        m_reached = false;
        return true;
    }
    m_reached = true;
    return true;
}

}  // namespace platform
