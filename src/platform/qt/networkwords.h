#pragma once

#include <string>

namespace velmora {

// The words for the network failures that the mail connection and the movie fetch both report,
// in one place so that the two say them alike.
inline std::string RefusedWords(const std::string& host) { return host + " 拒绝了连接"; }
inline std::string HostNotFoundWords(const std::string& host) { return "找不到服务器 " + host; }

}  // namespace velmora
