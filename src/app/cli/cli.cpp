/*
 * Shared machinery of the command-line tool. It escapes control characters in text and, through a
 * wrapper, in everything an ostream writes. It also holds the option parser Args, the application
 * folder that Context chooses lazily, the command registry, and small helpers for size options and
 * input files. Commands add themselves to a process-wide map that Commands exposes, read their
 * options through Args, and throw UsageError on bad input.
 */
#include "cli.h"

#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "harvest/stringsearch.h"
#include "platform/qt/qtappdir.h"

namespace velmora::cli {

namespace {

constexpr char kHex[] = "0123456789abcdef";

// Appends the escaped form of the control character at the start of text, or nothing when it
// starts with none; gives how many bytes it took.
size_t AppendEscaped(std::string_view text, std::string& out) {
    const size_t length = ControlCharacterAt(text);
    if (length == 1) {
        const auto byte = static_cast<unsigned char>(text[0]);
        out.append("\\x").push_back(kHex[byte >> 4]);
        out.push_back(kHex[byte & 0xF]);
    } else if (length == 2) {
        const auto byte = static_cast<unsigned char>(text[1]);
        out.append("\\u00").push_back(kHex[byte >> 4]);
        out.push_back(kHex[byte & 0xF]);
    }
    return length;
}

}  // namespace

std::string EscapeControl(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        // When taken is 0, the byte is not a control character and is copied unchanged.
        if (const size_t taken = AppendEscaped(text.substr(i), out)) {
            i += taken;
        } else {
            out.push_back(text[i++]);
        }
    }
    return out;
}

// Passes every byte on at once (stderr is unbuffered), escaping control characters; line ends
// stay. A C1 character's first byte waits for the second.
class ControlEscapingStream::Buffer : public std::streambuf {
  public:
    explicit Buffer(std::streambuf* target) : m_target(target) {}

  protected:
    int_type overflow(int_type c) override {
        if (traits_type::eq_int_type(c, traits_type::eof())) return sync() == 0 ? 0 : c;
        const char byte = traits_type::to_char_type(c);
        return Put(std::string_view(&byte, 1)) ? c : traits_type::eof();
    }
    // A failed write returns 0 rather than a partial count, because the escaped output is a
    // different length from the input.
    std::streamsize xsputn(const char* text, std::streamsize count) override {
        return Put(std::string_view(text, static_cast<size_t>(count))) ? count : 0;
    }
    int sync() override {
        if (!Flush()) return -1;
        return m_target->pubsync();
    }

  private:
    // A C2 byte is held back because it may start a two-byte control, and the next byte decides,
    // even when it arrives in a later call. If the pair is not a control, the held C2 is written
    // plainly and the current byte goes through the single-byte path. A newline is exempt so that
    // line ends stay.
    bool Put(std::string_view text) {
        std::string out;
        for (size_t i = 0; i < text.size(); ++i) {
            if (m_pendingC2) {
                m_pendingC2 = false;
                const char pair[2] = {'\xC2', text[i]};
                if (AppendEscaped(std::string_view(pair, 2), out) == 0)
                    out.push_back('\xC2');
                else
                    continue;
            }
            if (text[i] == '\xC2') {
                m_pendingC2 = true;
            } else if (text[i] == '\n' || AppendEscaped(text.substr(i, 1), out) == 0) {
                out.push_back(text[i]);
            }
        }
        return Write(out);
    }
    // At sync, a held C2 can no longer be completed, so it is written as it is.
    bool Flush() {
        if (!m_pendingC2) return true;
        m_pendingC2 = false;
        return Write("\xC2");
    }
    bool Write(std::string_view bytes) {
        return m_target->sputn(bytes.data(), static_cast<std::streamsize>(bytes.size())) ==
               static_cast<std::streamsize>(bytes.size());
    }

    // Not owned; it is the stream's original buffer.
    std::streambuf* m_target;
    bool m_pendingC2 = false;
};

// The original buffer is kept so the destructor can put it back.
ControlEscapingStream::ControlEscapingStream(std::ostream& stream)
    : m_stream(stream), m_original(stream.rdbuf()), m_buffer(std::make_unique<Buffer>(m_original)) {
    m_stream.rdbuf(m_buffer.get());
}

ControlEscapingStream::~ControlEscapingStream() {
    // The flush comes first so that a held C2 reaches the original buffer before the swap.
    m_stream.flush();
    m_stream.rdbuf(m_original);
}

// Arguments not starting with "--", a lone "-", and everything after "--" are positional. Value
// options take "--name=value" or the next argument, and repeats are collected for value() to
// refuse. Flags and --help refuse an inline value, so "--help=x" is an unknown option.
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
                // The next argument is taken even when it looks like an option: "--user --domain"
                // makes "--domain" the user name.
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

// With n = 0 and one argument 'x', this throws "unexpected argument 'x'"; `what` only names what
// is missing.
void Args::ExpectPositionals(size_t n, const std::string& what) const {
    if (m_positionals.size() < n) throw UsageError("missing " + what);
    if (m_positionals.size() > n)
        throw UsageError("unexpected argument '" + m_positionals[n] + "'");
}

// With bounds 1 to 3660, "--days 0" throws, while an absent option gives nullopt so the caller can
// fall back.
std::optional<long> Args::number(const std::string& name, long min, long max) const {
    auto text = value(name);
    if (!text) return std::nullopt;
    const auto number = ParseWholeNumber(*text, min, max);
    if (!number) {
        throw UsageError(name + " takes a whole number from " + std::to_string(min) + " to " +
                         std::to_string(max) + ", not '" + *text + "'");
    }
    return number;
}

Context::Context(std::optional<std::string> appdirArgument, std::ostream& out, std::ostream& err)
    : m_appdirArgument(std::move(appdirArgument)), m_out(out), m_err(err) {}

// The folder is chosen on first use and cached; a runtime_error from choosing it becomes a
// UsageError like other argument problems.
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
// A function-local static is built on first use, so Register calls from static objects in other
// files find the map ready whatever the initialization order.
std::map<std::string, Command>& Registry() {
    static std::map<std::string, Command> commands;
    return commands;
}
}  // namespace

void Register(Command command) {
    // The name is copied before the command is moved. emplace keeps the first command registered
    // under a name and ignores any later one with the same name.
    std::string name = command.name;
    Registry().emplace(std::move(name), std::move(command));
}

const std::map<std::string, Command>& Commands() { return Registry(); }

// "640x480" gives {640, 480}, while "640" has no height and throws. Each side is accepted up to
// 1<<30 (1073741824) so the caller can apply its own limits.
std::pair<long, long> ParseSizeOption(std::string_view text) {
    const size_t x = text.find_first_of("xX");
    // Any whole number first, so that a side out of bounds gets the caller's message about bounds.
    const auto side = [](std::string_view digits) { return ParseWholeNumber(digits, 0, 1L << 30); };
    const auto width = side(text.substr(0, x));
    const auto height = x == std::string_view::npos ? std::nullopt : side(text.substr(x + 1));
    if (!width || !height)
        throw UsageError("--size takes WIDTHxHEIGHT in pixels, not '" + std::string(text) + "'");
    return {*width, *height};
}

std::string ReadInputFile(const std::string& path) {
    // A folder opens as a stream that reads nothing.
    std::error_code error;
    // The error_code form does not throw; a path that does not exist is not a folder and fails at
    // the open instead.
    if (std::filesystem::is_directory(path, error)) throw UsageError(path + " is a folder");
    std::ifstream in(path, std::ios::binary);
    if (!in) throw UsageError("cannot read " + path);
    std::ostringstream buffer;
    buffer << in.rdbuf();
    // bad() flags only a read failure, so an empty file gives an empty string.
    if (in.bad()) throw UsageError("cannot read " + path);
    return std::move(buffer).str();
}

void ExpectReadableCaFile(const std::string& path) {
    // Only checks that the file opens; its contents are not examined here.
    if (!std::ifstream(path)) throw UsageError("cannot read the CA file " + path);
}

}  // namespace velmora::cli
