#pragma once

#include <optional>
#include <string>

namespace velmora {

// Reads one line from standard input without echoing it when input is a terminal (a password),
// after writing the prompt to standard error. Nothing at the end of input.
std::optional<std::string> ReadHiddenLine(const std::string& prompt);

}  // namespace velmora
