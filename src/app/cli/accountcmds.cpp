// The mail account: show it, change it, and keep the password in the secret store.
#include <cstdlib>
#include <ostream>

#include "cli.h"
#include "core/settings.h"
#include "headless.h"
#include "platform/qt/consoleinput.h"

namespace velmora::cli {
namespace {

// Runs the 'account' command: RunAccount parses the arguments and hands 'show' to RunShow and
// 'set' to RunSet. RunShow prints the account through Headless without ever printing the password.
// RunSet checks every option and reads any new password before it touches the settings, applies
// the changes through Program, syncs the settings, and only then stores the password. Bad
// arguments throw UsageError, and a failed write returns kExitFailed. The 256 limit here is the
// one ReadPassword enforces and names in its message.
constexpr size_t kMaxPasswordLength = 256;
// RunSet prints this when no secret store takes the password, whether the store was missing before
// SaveAccount or after it.
constexpr const char* kNoSecretStore =
    "no secret store is available to keep the password (no desktop keyring answers);\n"
    "set VELMORA_PASSWORD in the environment of 'velmora-cli send' instead";

constexpr const char* kAccountHelp =
    "Usage: velmora-cli account show\n"
    "       velmora-cli account set [--user U] [--domain D] [--server HOST[:PORT]]\n"
    "                               [--nickname N] [--security auto|tls|starttls|none]\n"
    "                               [--ca-file FILE] [--password]\n\n"
    "The mail account cards are sent from: user name and mail domain (the sender's address\n"
    "is USER@DOMAIN), the SMTP server (port 25 unless HOST:PORT names another), the default\n"
    "sender nickname, and how the connection is secured:\n"
    "  auto      TLS from the start on port 465, else STARTTLS when the server offers it;\n"
    "            without encryption the password is only sent to this machine (default)\n"
    "  tls       TLS from the start\n"
    "  starttls  STARTTLS, required\n"
    "  none      no encryption at all: the password goes in clear\n\n"
    "Certificates are checked against the system's authorities; --ca-file names a PEM file\n"
    "of further ones, for a server whose certificate is self-signed or from a private\n"
    "authority (--ca-file \"\" takes it away again).\n\n"
    "'show' never prints the password. 'set' changes only what it is given; --domain\n"
    "without --server also sets the server: the provider's own for a domain of the\n"
    "account dialog's list, else smtp.DOMAIN. With --password the password is read from\n"
    "VELMORA_PASSWORD, else asked for on the terminal without echo, and kept in the\n"
    "desktop's secret store (never in the settings); with no secret store that fails, and\n"
    "VELMORA_PASSWORD is to be set when sending.\n\n"
    "Settings file: $XDG_CONFIG_HOME/Velmora/Velmora.conf\n";

int RunShow(Context& context) {
    Headless headless(context, Headless::Password::SecretStore);
    // Records whether the settings held the old clear-text password key at this point; the warning
    // at the end depends on it.
    const bool oldClearPassword =
        headless.settings()
            .Read(settings::kOldPassword.section, settings::kOldPassword.key)
            .has_value();
    const Program& program = headless.program();
    const MailAccount& account = program.account();
    const bool persistent = program.PasswordPersistent();
    std::ostream& out = context.out();
    out << "user:      " << account.userName << "\n"
        << "domain:    " << account.mailDomain << "\n"
        << "address:   " << SenderAddress(account) << "\n"
        << "server:    " << account.smtpServer << "\n"
        << "nickname:  " << account.nickname << "\n"
        << "security:  " << SmtpSecurityName(program.security()) << "\n"
        << "ca file:   "
        << (program.caFile().empty() ? "none (the system's authorities)" : program.caFile()) << "\n"
        << "password:  ";
    // The environment variable comes first in what is reported, whether or not a secret store
    // exists, and its value is never printed.
    if (std::getenv("VELMORA_PASSWORD")) {
        out << "taken from VELMORA_PASSWORD\n";
    } else if (!persistent) {
        out << "no secret store available; set VELMORA_PASSWORD when sending\n";
    } else {
        out << (account.password.empty() ? "not set\n" : "kept in the secret store\n");
    }
    // The warning goes to err only when the old clear-text password had nowhere persistent to go;
    // with a secret store nothing is said.
    if (oldClearPassword && !persistent)
        context.err() << "velmora-cli account: the password found in clear in the settings was "
                         "removed from them;\nno secret store can keep it: set VELMORA_PASSWORD "
                         "when sending\n";
    return kExitOk;
}

// Takes the environment variable first and otherwise prompts on the terminal without echo; no line
// at all, as opposed to an empty line, is a usage error. size() counts bytes, so 86 three-byte
// UTF-8 characters (258 bytes) are already over the limit.
std::string ReadPassword() {
    std::string password;
    if (const char* fromEnvironment = std::getenv("VELMORA_PASSWORD")) {
        password = fromEnvironment;
    } else {
        auto typed = ReadHiddenLine("Password: ");
        if (!typed) throw UsageError("no password given");
        password = *typed;
    }
    if (password.empty()) throw UsageError("the password is empty");
    if (password.size() > kMaxPasswordLength)
        throw UsageError("the password is longer than 256 characters");
    return password;
}

// Every check and the password prompt run before Headless is built, so a bad option or an
// abandoned prompt leaves the settings as they were.
int RunSet(Context& context, const Args& args) {
    const auto user = args.value("--user");
    const auto domain = args.value("--domain");
    auto server = args.value("--server");
    const auto nickname = args.value("--nickname");
    const auto security = args.value("--security");
    const auto caFile = args.value("--ca-file");
    const bool password = args.flag("--password");
    if (!user && !domain && !server && !nickname && !security && !caFile && !password)
        throw UsageError("nothing to set");
    // An empty one clears the setting.
    if (caFile && !caFile->empty()) ExpectReadableCaFile(*caFile);
    if (security && !ParseSmtpSecurity(*security))
        throw UsageError("--security takes auto, tls, starttls or none, not '" + *security + "'");
    // --domain on its own derives the server from ServerForDomain; an explicit --server always
    // wins.
    if (domain && !server) server = ServerForDomain(*domain);
    const std::string newPassword = password ? ReadPassword() : std::string();

    // Reading the account moves an old clear-text password out of the settings before
    // anything new goes in.
    Headless headless(context,
                      password ? Headless::Password::SecretStore : Headless::Password::None);
    Program& program = headless.program();
    MailAccount account = program.account();
    if (user) account.userName = *user;
    if (domain) account.mailDomain = *domain;
    if (server) account.smtpServer = *server;
    if (nickname) account.nickname = *nickname;
    // The account is stored here with the password Program already had, so the settings change
    // even when the password step later fails.
    program.SetAccount(account);
    if (security) program.SetSecurity(*ParseSmtpSecurity(*security));
    if (caFile) program.SetCaFile(*caFile);
    // The settings are synced before the password is handled, so a missing secret store still
    // leaves the other changes written.
    if (!headless.settings().Sync()) {
        context.err() << "velmora-cli account: cannot write the settings file\n";
        return kExitFailed;
    }
    if (password) {
        account.password = newPassword;
        program.SetAccount(account);
        // PasswordPersistent is asked both before and after SaveAccount: the store must be there
        // beforehand and still count as persistent afterwards. Any of the three failing gives the
        // same message.
        if (!program.PasswordPersistent() || !program.SaveAccount() ||
            !program.PasswordPersistent()) {
            context.err() << "velmora-cli account: " << kNoSecretStore << "\n";
            return kExitFailed;
        }
    }
    return kExitOk;
}

int RunAccount(Context& context, const std::vector<std::string>& argv) {
    // --password is the only flag; every other option takes a value.
    const Args args(argv,
                    {"--user", "--domain", "--server", "--nickname", "--security", "--ca-file"},
                    {"--password"});
    if (args.help()) {
        context.out() << kAccountHelp;
        return kExitOk;
    }
    if (args.positionals().empty()) throw UsageError("missing 'show' or 'set'");
    const std::string& action = args.positionals().front();
    args.ExpectPositionals(1, action);
    if (action == "show") {
        // argv still holds the action word itself, so any second argument, including an option
        // 'set' would accept, is refused here.
        if (argv.size() > 1) throw UsageError("'show' takes no options");
        return RunShow(context);
    }
    if (action == "set") return RunSet(context, args);
    throw UsageError("unknown action '" + action + "' (show or set)");
}

const Registration kAccount({"account", "show or change the mail account", kAccountHelp,
                             RunAccount});

}  // namespace
}  // namespace velmora::cli
