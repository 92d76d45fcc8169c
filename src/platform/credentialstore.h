#pragma once

#include <QHash>
#include <QString>

namespace platform {

// The platform's protected credential store: the one place the program keeps a
// secret (the community session token). On Linux it is the Secret Service over
// D-Bus; when that cannot be reached, values live in memory for this run only
// and never reach a plain file.
class CredentialStore
{
public:
    virtual ~CredentialStore() = default;

    // Empty when the entry is missing.
    virtual QString read(const QString &name) = 0;
    // Replaces any earlier entry. Returns false only when even the fallback failed.
    virtual bool write(const QString &name, const QString &value) = 0;
    virtual bool remove(const QString &name) = 0;

    // The store the program uses. Created on first use.
    static CredentialStore &instance();
    // Tests may swap in a store of their own; pass nullptr to restore the default.
    // The caller keeps ownership.
    static void setInstanceForTesting(CredentialStore *store);
};

// Secret Service backend (libsecret). Entries are stored under the schema
// "org.quillhollow.Loomery" with the attribute "name". Falls back to memory
// when the service answers with an error.
class SecretServiceCredentialStore : public CredentialStore
{
public:
    QString read(const QString &name) override;
    bool write(const QString &name, const QString &value) override;
    bool remove(const QString &name) override;

    // True when the last operation reached the Secret Service.
    bool lastReachedService() const { return m_reached; }

private:
    QHash<QString, QString> m_memory;  // values the service refused, this run only
    QHash<QString, bool> m_memoryOnly;
    bool m_reached = false;
};

// Memory only; for tests and as the last resort.
class MemoryCredentialStore : public CredentialStore
{
public:
    QString read(const QString &name) override { return m_values.value(name); }
    bool write(const QString &name, const QString &value) override
    {
        m_values.insert(name, value);
        return true;
    }
    bool remove(const QString &name) override
    {
        m_values.remove(name);
        return true;
    }

private:
    QHash<QString, QString> m_values;
};

}  // namespace platform
