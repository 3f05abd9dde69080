#include "cli.h"

#include <charconv>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "platform/qt/qtappdir.h"

namespace velmora::cli {

Args::Args(const std::vector<std::string>& argv, const std::set<std::string>& valueOptions,
           const std::set<std::string>& flagOptions) {
    bool optionsEnded = false;
    for (size_t i = 0; i < argv.size(); ++i) {
        const std::string& arg = argv[i];
        if (optionsEnded || arg.size() < 2 || arg.rfind("--", 0) != 0) {
            m_positionals.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        std::string name = arg;
        std::optional<std::string> inlineValue;
        if (const size_t eq = arg.find('='); eq != std::string::npos) {
            name = arg.substr(0, eq);
            inlineValue = arg.substr(eq + 1);
        }
        if (name == "--help" && !inlineValue) {
            m_help = true;
        } else if (valueOptions.count(name)) {
            if (inlineValue) {
                m_values[name].push_back(*inlineValue);
            } else if (i + 1 < argv.size()) {
                m_values[name].push_back(argv[++i]);
            } else {
                throw UsageError(name + " needs a value");
            }
        } else if (flagOptions.count(name) && !inlineValue) {
            m_flags.insert(name);
        } else {
            throw UsageError("unknown option " + arg);
        }
    }
}

std::optional<std::string> Args::value(const std::string& name) const {
    auto it = m_values.find(name);
    if (it == m_values.end() || it->second.empty()) return std::nullopt;
    if (it->second.size() > 1) throw UsageError(name + " is given more than once");
    return it->second.front();
}

const std::vector<std::string>& Args::values(const std::string& name) const {
    static const std::vector<std::string> kNone;
    auto it = m_values.find(name);
    return it == m_values.end() ? kNone : it->second;
}

void Args::ExpectPositionals(size_t n, const std::string& what) const {
    if (m_positionals.size() < n) throw UsageError("missing " + what);
    if (m_positionals.size() > n)
        throw UsageError("unexpected argument '" + m_positionals[n] + "'");
}

std::optional<long> Args::number(const std::string& name, long min, long max) const {
    auto text = value(name);
    if (!text) return std::nullopt;
    long number = 0;
    const char* begin = text->data();
    const char* end = begin + text->size();
    auto [ptr, ec] = std::from_chars(begin, end, number);
    if (ec != std::errc() || ptr != end || number < min || number > max) {
        throw UsageError(name + " takes a whole number from " + std::to_string(min) + " to " +
                         std::to_string(max) + ", not '" + *text + "'");
    }
    return number;
}

Context::Context(std::optional<std::string> appdirArgument, std::ostream& out, std::ostream& err)
    : m_appdirArgument(std::move(appdirArgument)), m_out(out), m_err(err) {}

const AppDir& Context::dir() {
    if (!m_dir) {
        try {
            m_dir.emplace(ChooseAppDirForThisProgram(m_appdirArgument, VELMORA_BUILD_SEED_DIR,
                                                     VELMORA_INSTALL_SEED_DIR)
                              .path);
        } catch (const std::runtime_error& error) {
            throw UsageError(error.what());
        }
    }
    return *m_dir;
}

namespace {
std::map<std::string, Command>& Registry() {
    static std::map<std::string, Command> commands;
    return commands;
}
}  // namespace

void Register(Command command) {
    std::string name = command.name;
    Registry().emplace(std::move(name), std::move(command));
}

const std::map<std::string, Command>& Commands() { return Registry(); }

std::string ReadInputFile(const std::string& path) {
    // A folder opens as a stream that reads nothing.
    std::error_code error;
    if (std::filesystem::is_directory(path, error)) throw UsageError(path + " is a folder");
    std::ifstream in(path, std::ios::binary);
    if (!in) throw UsageError("cannot read " + path);
    std::ostringstream buffer;
    buffer << in.rdbuf();
    if (in.bad()) throw UsageError("cannot read " + path);
    return std::move(buffer).str();
}

}  // namespace velmora::cli
