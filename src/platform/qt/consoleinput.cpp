/*
 * Reads one line from standard input after writing the prompt to standard error. A scoped guard
 * turns terminal echo off only for the read, and its destructor restores the saved mode even when
 * input has ended.
 */
#include "platform/qt/consoleinput.h"

#include <iostream>

#ifdef _WIN32
#include <windows.h>
#else
#include <termios.h>
#include <unistd.h>
#endif

namespace velmora {

namespace {
// Echo off for as long as it lives, when input is a terminal.
class EchoOff {
  public:
    EchoOff() {
#ifdef _WIN32
        m_input = GetStdHandle(STD_INPUT_HANDLE);
        m_active = GetConsoleMode(m_input, &m_mode) != 0;
        if (m_active) SetConsoleMode(m_input, m_mode & ~static_cast<DWORD>(ENABLE_ECHO_INPUT));
#else
        // Only a terminal whose settings can be read is changed; with piped input m_active stays
        // false, and the destructor neither restores anything nor writes a newline.
        m_active = isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &m_mode) == 0;
        if (m_active) {
            termios quiet = m_mode;
            quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
            // TCSAFLUSH discards input typed before the prompt that has not been read yet, so it
            // is not taken as the answer.
            tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
        }
#endif
    }
    ~EchoOff() {
        if (!m_active) return;
#ifdef _WIN32
        SetConsoleMode(m_input, m_mode);
#else
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &m_mode);
#endif
        // The Enter the user typed was not echoed, so a newline is written here to keep later
        // output off the prompt's line.
        std::cerr << "\n";
    }
    EchoOff(const EchoOff&) = delete;
    EchoOff& operator=(const EchoOff&) = delete;

  private:
    bool m_active = false;
#ifdef _WIN32
    HANDLE m_input = nullptr;
    DWORD m_mode = 0;
#else
    termios m_mode{};
#endif
};
}  // namespace

std::optional<std::string> ReadHiddenLine(const std::string& prompt) {
    std::cerr << prompt << std::flush;
    std::string line;
    {
        // The inner scope ends before the trim, so echo comes back as soon as the line is read or
        // input ends.
        EchoOff echoOff;
        if (!std::getline(std::cin, line)) return std::nullopt;
    }
    // A line ending in CRLF, e.g. "secret\r", loses its carriage return.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

}  // namespace velmora
