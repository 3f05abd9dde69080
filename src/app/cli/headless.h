#pragma once

#include <memory>
#include <ostream>
#include <string>

#include "cli.h"
#include "platform/prompter.h"
#include "platform/qt/qtprogramparts.h"
#include "platform/qt/qtsettingsstore.h"
#include "platform/secretstore.h"
#include "program/program.h"

namespace velmora::cli {

// velmora-cli answers no questions: messages go to stderr; a question gets the answer the
// command chose (a command that queues without a Flash card says yes after the warning).
class StderrPrompter : public Prompter {
  public:
    StderrPrompter(std::ostream& err, bool confirm) : m_err(err), m_confirm(confirm) {}
    void Inform(const std::string& message, const std::string& = "Velmora") override;
    bool Confirm(const std::string& message, const std::string& = "Velmora") override;
    std::string Ask(const std::string&, const std::string&, const std::string&) override {
        return {};
    }

  private:
    std::ostream& m_err;
    bool m_confirm;
};

// The program on velmora-cli's platform: Qt's settings, timers and connections, the system
// clock, messages on stderr. Every command that reads or changes the data folder goes through
// it, as the desktop program does.
class Headless {
  public:
    enum class Password {
        None,         // the secret store is not asked
        SecretStore,  // the desktop's secret store
        Environment,  // VELMORA_PASSWORD, else the secret store
    };

    Headless(Context& context, Password password, bool confirm = false);
    ~Headless();

    Program& program() { return *m_program; }
    QtSettingsStore& settings() { return m_settings; }
    SecretStore& secrets() { return *m_secrets; }

  private:
    Context& m_context;
    QtSettingsStore m_settings;
    std::unique_ptr<SecretStore> m_secrets;
    StderrPrompter m_prompter;
    QtProgramParts m_parts;
    std::unique_ptr<Program> m_program;
};

// Says what could not be written; true when nothing failed.
bool ReportWrite(Context& context, const WriteResult& result);

}  // namespace velmora::cli
