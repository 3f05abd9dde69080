#include "headless.h"

#include <cstdlib>

#include "core/settings.h"
#include "platform/qt/qtsecretstore.h"

namespace velmora::cli {

void StderrPrompter::Inform(const std::string& message, const std::string&) {
    m_err << "velmora-cli: " << message << "\n";
}

bool StderrPrompter::Confirm(const std::string& message, const std::string&) {
    // A command that says yes has said why in its own words.
    if (!m_confirm) m_err << "velmora-cli: " << message << " (no)\n";
    return m_confirm;
}

Headless::Headless(Context& context, Password password, bool confirm)
    : m_prompter(context.err(), confirm) {
    // With the password in the environment the secret store is not asked, unless an old
    // clear-text password is to be moved into it.
    const bool fromEnvironment =
        password == Password::Environment && std::getenv("VELMORA_PASSWORD") &&
        !m_settings.Read(settings::kOldPassword.section, settings::kOldPassword.key);
    if (password == Password::SecretStore ||
        (password == Password::Environment && !fromEnvironment))
        m_secrets = std::make_unique<QtSecretStore>();
    else
        m_secrets = std::make_unique<MemorySecretStore>();
    m_program = std::make_unique<Program>(
        context.dir(), m_parts.Platform(m_settings, *m_secrets, m_prompter, QualifiedHostName()));
    m_program->Load(password != Password::None);
    if (fromEnvironment) {
        MailAccount account = m_program->account();
        account.password = std::getenv("VELMORA_PASSWORD");
        m_program->SetAccount(account);
    }
    // An old password moved to the secret store leaves the settings file here.
    if (!m_settings.Sync())
        context.err() << "velmora-cli: cannot write the settings file " << m_settings.FilePath()
                      << "\n";
}

Headless::~Headless() { m_program.reset(); }

bool ReportWrite(Context& context, const WriteResult& result) {
    if (result) return true;
    context.err() << "velmora-cli: " << result.error() << "\n";
    return false;
}

}  // namespace velmora::cli
