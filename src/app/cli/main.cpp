// velmora-cli: the program's headless commands, on the same engine as the desktop program.
#include <QCoreApplication>
#include <exception>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli.h"
#include "recorderpart.h"

using namespace velmora::cli;

namespace {

// Prints the data folder's lookup order and then one line for each registered command.
void PrintUsage(std::ostream& out) {
    out << "Usage: velmora-cli [--appdir DIR] COMMAND [ARGS...]\n"
           "       velmora-cli COMMAND --help\n\n"
           "Sends e-mail greeting cards and keeps their collections; the headless side of\n"
           "Velmora. The data folder is DIR, else $VELMORA_HOME, else the program's folder when\n"
           "it holds a writable dat/, else ~/.local/share/Velmora (created from the shipped\n"
           "data on first use).\n\nCommands:\n";
    for (const auto& [name, command] : Commands()) {
        out << "  " << name;
        // Pads each name to 12 columns: "render" gets 6 spaces plus the two that follow. A name of
        // 12 characters or more gets no padding.
        for (size_t i = name.size(); i < 12; ++i) out << ' ';
        out << "  " << command.summary << "\n";
    }
    out << "\nExit status: 0 success, 1 the work ran but something failed, 2 bad input.\n";
}

// The options before the command, and where the command's name stands (args.size() when
// none is given). Read before the application is made: a command that plays cards needs one
// with windows.
struct Invocation {
    std::optional<std::string> appdir;
    // Index of the command's name in args. It equals args.size() when only options were given, and
    // main prints the usage for that case.
    size_t command = 0;
    bool help = false;
};

// Reads only the options before the first word that does not start with "--"; that word is the
// command. Options after it belong to the command. --help returns at once and ignores the rest.
// For example, {"--appdir","/d","render","x"} gives appdir "/d" and command 2.
Invocation ReadLeadingOptions(const std::vector<std::string>& args) {
    Invocation invocation;
    size_t& next = invocation.command;
    // rfind with position 0 is a prefix test: it only matches "--" at the start.
    while (next < args.size() && args[next].rfind("--", 0) == 0) {
        const std::string& option = args[next];
        if (option == "--help") {
            invocation.help = true;
            return invocation;
        }
        if (option == "--appdir") {
            if (next + 1 >= args.size()) throw UsageError("--appdir needs a folder");
            invocation.appdir = args[next + 1];
            next += 2;
        } else if (option.rfind("--appdir=", 0) == 0) {
            // 9 is the length of "--appdir=", so "--appdir=/d" gives "/d". An empty value after
            // the "=" is kept as an empty string.
            invocation.appdir = option.substr(9);
            ++next;
        } else {
            throw UsageError("unknown option " + option);
        }
    }
    return invocation;
}

}  // namespace

int main(int argc, char** argv) {
    // Messages quote pages, session files, servers and list files: no control character in
    // them reaches the terminal.
    const ControlEscapingStream escapedErrors(std::cerr);
    // Leaves out argv[0], so index 0 is the first real argument.
    const std::vector<std::string> args(argv + 1, argv + argc);
    Invocation invocation;
    try {
        invocation = ReadLeadingOptions(args);
    } catch (const UsageError& error) {
        std::cerr << "velmora-cli: " << error.what() << "\nTry 'velmora-cli --help'.\n";
        return kExitBadInput;
    }
    if (invocation.help) {
        PrintUsage(std::cout);
        return kExitOk;
    }
    // Options without a command print the usage on stderr and give bad input, unlike --help, which
    // prints on stdout with status 0.
    if (invocation.command >= args.size()) {
        PrintUsage(std::cerr);
        return kExitBadInput;
    }
    const std::string& name = args[invocation.command];

    std::unique_ptr<QCoreApplication> app;
    // The kind of application must be chosen before it is made: a card-playing command needs the
    // recorder part's application. A display that cannot be used is bad input (2); a part that
    // fails to load is a failure (1).
    if (CommandPlaysCards(name)) {
        const std::string problem = PrepareDisplay();
        if (!problem.empty()) {
            std::cerr << "velmora-cli: " << problem << "\n";
            return kExitBadInput;
        }
        std::string error;
        const RecorderPart* part = RecorderPart::Load(&error);
        if (!part) {
            std::cerr << "velmora-cli: " << error << "\n";
            return kExitFailed;
        }
        // Qt's own options (--style, --platform ...) stay the command's: the application sees
        // only the program's name.
        static int appArgc = 1;
        app = part->NewApplication(appArgc, argv);
    } else {
        app = std::make_unique<QCoreApplication>(argc, argv);
    }
    // Set before any command runs, since Qt's default settings location is derived from these
    // names.
    QCoreApplication::setOrganizationName(QStringLiteral("Velmora"));
    QCoreApplication::setApplicationName(QStringLiteral("Velmora"));

    try {
        const auto& commands = Commands();
        auto it = commands.find(name);
        if (it == commands.end()) throw UsageError("unknown command '" + name + "'");
        const Command& command = it->second;
        std::vector<std::string> rest(
            args.begin() + static_cast<std::ptrdiff_t>(invocation.command) + 1, args.end());
        // The context gets the data folder from --appdir, if one was given, and the two standard
        // streams.
        Context context(invocation.appdir, std::cout, std::cerr);
        try {
            const int code = command.run(context, rest);
            // A command may return kExitOk while having recorded a failure in the context; that
            // case still exits with 1.
            return code == kExitOk && context.failed() ? kExitFailed : code;
        } catch (const UsageError& error) {
            std::cerr << "velmora-cli " << command.name << ": " << error.what() << "\n"
                      << "Try 'velmora-cli " << command.name << " --help'.\n";
            return kExitBadInput;
        }
    } catch (const UsageError& error) {
        std::cerr << "velmora-cli: " << error.what() << "\nTry 'velmora-cli --help'.\n";
        return kExitBadInput;
    } catch (const std::exception& error) {
        std::cerr << "velmora-cli: " << error.what() << "\n";
        return kExitFailed;
    }
}
