#pragma once

#include <functional>
#include <iosfwd>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/appdir.h"

namespace velmora::cli {

// Exit codes of every command.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;    // the work ran but something failed
inline constexpr int kExitBadInput = 2;  // bad arguments, missing or unreadable input

// Text from outside (pages, session files, servers, list files) made safe to print: every
// control character (C0 with tab and line breaks, DEL, C1) becomes "\xHH" ("\u0085" for C1), so
// nothing reaches the terminal that it would act on, and a NUL cuts nothing short.
std::string EscapeControl(std::string_view text);

// Puts an escaping filter in front of a stream's buffer for its life: everything written to
// the stream shows its control characters escaped, except the line ends between messages.
class ControlEscapingStream {
  public:
    explicit ControlEscapingStream(std::ostream& stream);
    ~ControlEscapingStream();
    ControlEscapingStream(const ControlEscapingStream&) = delete;
    ControlEscapingStream& operator=(const ControlEscapingStream&) = delete;

  private:
    class Buffer;
    std::ostream& m_stream;
    std::streambuf* m_original;
    std::unique_ptr<Buffer> m_buffer;
};

// Bad input: the message goes to stderr and the program exits with kExitBadInput. What the
// message quotes is escaped.
class UsageError : public std::runtime_error {
  public:
    explicit UsageError(const std::string& message) : std::runtime_error(EscapeControl(message)) {}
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
    // Something went wrong that the command's own outcome does not show (the journal was
    // damaged): the program exits with kExitFailed even when the command succeeded.
    void MarkFailed() { m_failed = true; }
    bool failed() const { return m_failed; }

  private:
    bool m_failed = false;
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

// Commands that play cards need a window system (an offscreen one will do).
bool CommandPlaysCards(std::string_view name);
// Chooses the window system for such a command before the application starts; gives why there
// is none to be had, or nothing.
std::string PrepareDisplay();

// "WIDTHxHEIGHT" as --size gives it, each a whole number (bounds are the caller's); UsageError
// for anything else.
std::pair<long, long> ParseSizeOption(std::string_view text);

// Reads a whole file given on the command line; UsageError when it cannot be read.
std::string ReadInputFile(const std::string& path);
// UsageError unless the CA file given on the command line can be read.
void ExpectReadableCaFile(const std::string& path);

}  // namespace velmora::cli
