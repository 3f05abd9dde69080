/*
 * Keeps the list of offered mail domains with their SMTP servers, and builds the sender address.
 * It reads and saves the account through the settings store, while the password goes to the secret
 * store.
 */
#include "core/mailaccount.h"

#include "core/settings.h"

namespace velmora {

namespace {
// The second entry's server is the domain itself; the others are "smtp." + domain.
constexpr std::array<MailDomain, 8> kDomains = {{
    {"163.com", "smtp.163.com"},
    {"sohu.com", "sohu.com"},
    {"qq.com", "smtp.qq.com"},
    {"126.com", "smtp.126.com"},
    {"sina.com", "smtp.sina.com"},
    {"yeah.net", "smtp.yeah.net"},
    {"139.com", "smtp.139.com"},
    {"aliyun.com", "smtp.aliyun.com"},
}};
}  // namespace

const std::array<MailDomain, 8>& DomainList() { return kDomains; }

std::string ServerForDomain(std::string_view domain) {
    for (const MailDomain& entry : kDomains) {
        // Compared exactly, byte by byte, so letter case matters.
        if (domain == entry.domain) return entry.server;
    }
    // An unlisted domain, or empty text, gives "smtp." followed by the text as given.
    return "smtp." + std::string(domain);
}

std::string SenderAddress(std::string_view userName, std::string_view mailDomain) {
    // The text is trimmed after joining, so only spaces before the user name and after the domain
    // go; spaces around the @ stay.
    return TrimSpaces(std::string(userName) + "@" + std::string(mailDomain));
}

std::string SenderAddress(const MailAccount& account) {
    return SenderAddress(account.userName, account.mailDomain);
}

MailAccount ReadMailAccountSettings(const SettingsStore& settings) {
    MailAccount account;
    account.userName = ReadSetting(settings, settings::kUser);
    // Read directly rather than through ReadSetting, so an absent key falls back to the first list
    // entry. A stored empty text stays empty.
    auto domain = settings.Read(settings::kDomain.section, settings::kDomain.key);
    account.mailDomain = domain ? *domain : kDomains[0].domain;
    auto server = settings.Read(settings::kServer.section, settings::kServer.key);
    account.smtpServer = server ? *server : kDomains[0].server;
    account.nickname = ReadSetting(settings, settings::kNickname);
    return account;
}

MailAccount ReadMailAccount(SettingsStore& settings, SecretStore& secrets) {
    MailAccount account = ReadMailAccountSettings(settings);
    // A password under the old key takes priority over the secret store. It is used for this run
    // whatever WritePassword gives, and the old key is removed either way.
    if (auto old = settings.Read(settings::kOldPassword.section, settings::kOldPassword.key)) {
        account.password = *old;
        // An empty old password is not written, which leaves whatever the secret store already
        // holds untouched.
        if (!old->empty()) secrets.WritePassword(*old);
        settings.Remove(settings::kOldPassword.section, settings::kOldPassword.key);
    } else {
        account.password = secrets.ReadPassword().value_or("");
    }
    return account;
}

void SaveMailAccountSettings(SettingsStore& settings, const MailAccount& account) {
    WriteSetting(settings, settings::kUser, account.userName);
    WriteSetting(settings, settings::kDomain, account.mailDomain);
    WriteSetting(settings, settings::kServer, account.smtpServer);
    WriteSetting(settings, settings::kNickname, account.nickname);
}

bool SaveMailAccount(SettingsStore& settings, SecretStore& secrets, const MailAccount& account) {
    SaveMailAccountSettings(settings, account);
    bool kept = true;
    // An empty password deletes the stored one rather than storing empty text. kept stays true
    // because a deletion reports nothing.
    if (account.password.empty()) {
        secrets.DeletePassword();
    } else if (secrets.ReadPassword() != account.password) {
        kept = secrets.WritePassword(account.password);
    }
    // The old key is removed on every save, whether or not the password was written.
    settings.Remove(settings::kOldPassword.section, settings::kOldPassword.key);
    return kept;
}

}  // namespace velmora
