#pragma once

#include <QString>
#include <memory>
#include <optional>
#include <string>

#include "platform/secretstore.h"
#include "platform/settingsstore.h"

namespace QKeychain {
class Job;
}

namespace velmora {

// The password in the desktop's secret store through QtKeychain (service "Velmora"). Each call
// waits for its answer in a local event loop, at most a bounded time. When no secret store
// answers (none installed, no D-Bus session, the time is up), the store falls back to keeping the
// password in memory for this run and says so through Persistent(); it never writes the password
// to a file of its own.
class QtSecretStore : public SecretStore {
  public:
    static constexpr int kDefaultWaitMs = 3000;

    explicit QtSecretStore(int waitMs = kDefaultWaitMs, QString service = QStringLiteral("Velmora"),
                           QString key = QStringLiteral("password"));

    bool Persistent() const override;
    std::optional<std::string> ReadPassword() override;
    [[nodiscard]] bool WritePassword(const std::string& password) override;
    void DeletePassword() override;

  private:
    enum class Backend { Unknown, Available, Unavailable };
    struct Result {
        bool answered = false;
        int error = 0;  // QKeychain::Error
        std::string text;
    };

    // Starts the job and waits for it to finish or the time to run out.
    Result Run(QKeychain::Job* job) const;
    // Reads from the secret store, deciding on the way whether there is one.
    Result ReadFromBackend() const;

    int m_waitMs;
    QString m_service;
    QString m_key;
    mutable Backend m_backend = Backend::Unknown;
    MemorySecretStore m_memory;
};

// The store a program run takes its password from: with VELMORA_PASSWORD set (a machine without
// a keyring, a script), that password, kept for the run only; else the desktop's secret store.
// An old clear-text password still to be moved into the secret store keeps the secret store, so
// it is not dropped into memory and lost.
std::unique_ptr<SecretStore> SecretStoreForThisRun(const SettingsStore& settings);

}  // namespace velmora
