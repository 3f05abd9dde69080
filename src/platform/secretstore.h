#pragma once

#include <optional>
#include <string>

namespace velmora {

// Where the mail password is kept: the desktop's secret store, never the settings store.
class SecretStore {
  public:
    virtual ~SecretStore() = default;
    // False when no secret store can be reached; the password is then kept for this run only.
    virtual bool Persistent() const = 0;
    virtual std::optional<std::string> ReadPassword() = 0;
    // False when the password could not be stored.
    [[nodiscard]] virtual bool WritePassword(const std::string& password) = 0;
    virtual void DeletePassword() = 0;
};

// The password for this run only: the fallback when no secret store is available, and tests.
class MemorySecretStore : public SecretStore {
  public:
    bool Persistent() const override { return false; }
    std::optional<std::string> ReadPassword() override { return m_password; }
    [[nodiscard]] bool WritePassword(const std::string& password) override {
        m_password = password;
        return true;
    }
    void DeletePassword() override { m_password.reset(); }

  private:
    std::optional<std::string> m_password;
};

}  // namespace velmora
