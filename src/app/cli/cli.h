#pragma once

#include <functional>
#include <iosfwd>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/appdir.h"

namespace velmora::cli {

// Exit codes of every command.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;    // the work ran but something failed
inline constexpr int kExitBadInput = 2;  // bad arguments, missing or unreadable input

// Bad input: the message goes to stderr and the program exits with kExitBadInput.
class UsageError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The parsed arguments of one command.
class Args {
  public:
    // valueOptions take a value ("--to X" or "--to=X"); flagOptions take none. "--help" is
    // always known. Throws UsageError for an unknown option or a missing value.
    Args(const std::vector<std::string>& argv, const std::set<std::string>& valueOptions,
         const std::set<std::string>& flagOptions = {});

    bool help() const { return m_help; }
    bool flag(const std::string& name) const { return m_flags.count(name) > 0; }
    std::optional<std::string> value(const std::string& name) const;
    const std::vector<std::string>& values(const std::string& name) const;
    const std::vector<std::string>& positionals() const { return m_positionals; }
    // Exactly n positionals, else UsageError naming what is expected.
    void ExpectPositionals(size_t n, const std::string& what) const;
    // A whole number option within a range; UsageError otherwise.
    std::optional<long> number(const std::string& name, long min, long max) const;

  private:
    bool m_help = false;
    std::set<std::string> m_flags;
    std::map<std::string, std::vector<std::string>> m_values;
    std::vector<std::string> m_positionals;
};

// What every command can reach.
class Context {
  public:
    Context(std::optional<std::string> appdirArgument, std::ostream& out, std::ostream& err);

    // The data folder, chosen on first use. Throws UsageError when it cannot be had.
    const AppDir& dir();
    std::ostream& out() { return m_out; }
    std::ostream& err() { return m_err; }

  private:
    std::optional<std::string> m_appdirArgument;
    std::optional<AppDir> m_dir;
    std::ostream& m_out;
    std::ostream& m_err;
};

struct Command {
    std::string name;
    std::string summary;  // one line for the command list
    std::string help;     // the whole --help text
    std::function<int(Context&, const std::vector<std::string>& args)> run;
};

// Each command file registers its commands with a static Registration.
void Register(Command command);
const std::map<std::string, Command>& Commands();

struct Registration {
    explicit Registration(Command command) { Register(std::move(command)); }
};

// Reads a whole file given on the command line; UsageError when it cannot be read.
std::string ReadInputFile(const std::string& path);

}  // namespace velmora::cli
