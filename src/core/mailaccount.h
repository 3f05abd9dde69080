#pragma once

#include <array>
#include <string>
#include <string_view>

#include "core/text.h"
#include "platform/secretstore.h"
#include "platform/settingsstore.h"

namespace velmora {

// The sender's mail account.
struct MailAccount {
    std::string userName;
    std::string mailDomain;
    std::string password;
    std::string smtpServer;  // host, or host ":" port
    std::string nickname;

    friend bool operator==(const MailAccount&, const MailAccount&) = default;
};

struct MailDomain {
    const char* domain;
    const char* server;
};

// The eight domains the account dialog offers, each with its SMTP server. The first is the
// default.
const std::array<MailDomain, 8>& DomainList();

// The server the account dialog fills in when a domain is chosen: the server of the list entry
// that matches exactly (with letter case), else "smtp." followed by the text.
std::string ServerForDomain(std::string_view domain);

// Reads the account from the settings, all but the password, which is left empty.
MailAccount ReadMailAccountSettings(const SettingsStore& settings);

// Reads the account from the settings and the password from the secret store. A password still
// kept in the settings under the old key is moved to the secret store and the key removed; when
// the secret store cannot keep it, it stays in memory for this run and the key is removed all the
// same, so no password is left in clear.
MailAccount ReadMailAccount(SettingsStore& settings, SecretStore& secrets);

// Writes the account to the settings, all but the password.
void SaveMailAccountSettings(SettingsStore& settings, const MailAccount& account);

// Writes the account to the settings and the password to the secret store. Gives false when the
// secret store could not keep the password.
[[nodiscard]] bool SaveMailAccount(SettingsStore& settings, SecretStore& secrets,
                                   const MailAccount& account);

// "user@domain", trimmed of spaces at both ends: the sender's address in SMTP commands.
std::string SenderAddress(std::string_view userName, std::string_view mailDomain);
std::string SenderAddress(const MailAccount& account);

}  // namespace velmora
