#include "headless.h"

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
    : m_context(context), m_prompter(context.err(), confirm) {
    if (password == Password::SecretStore)
        m_secrets = std::make_unique<QtSecretStore>();
    else if (password == Password::Environment)
        m_secrets = SecretStoreForThisRun(m_settings);
    else
        m_secrets = std::make_unique<MemorySecretStore>();
    m_program = std::make_unique<Program>(
        context.dir(), m_parts.Platform(m_settings, *m_secrets, m_prompter, QualifiedHostName()));
    m_program->Load(password != Password::None);
    // An old password moved to the secret store leaves the settings file here.
    if (!m_settings.Sync())
        context.err() << "velmora-cli: cannot write the settings file " << m_settings.FilePath()
                      << "\n";
}

Headless::~Headless() {
    // A damaged journal was said on stderr when it was read; the exit status says it too.
    if (m_program->JournalTroubleSeen()) m_context.MarkFailed();
    m_program.reset();
}

bool ReportWrite(Context& context, const WriteResult& result) {
    if (result) return true;
    context.err() << "velmora-cli: " << result.error() << "\n";
    return false;
}

}  // namespace velmora::cli
