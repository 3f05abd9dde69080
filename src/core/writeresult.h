#pragma once

#include <string>
#include <utility>

namespace velmora {

// What a write to the data folder came to: nothing when it worked, else which file and why.
class [[nodiscard]] WriteResult {
  public:
    WriteResult() = default;
    static WriteResult Failed(std::string why) {
        WriteResult result;
        result.m_error = why.empty() ? std::string("write failed") : std::move(why);
        return result;
    }

    bool ok() const { return m_error.empty(); }
    explicit operator bool() const { return ok(); }
    const std::string& error() const { return m_error; }

    // The first failure of two.
    WriteResult& operator&=(WriteResult other) {
        if (ok()) m_error = std::move(other.m_error);
        return *this;
    }

  private:
    std::string m_error;
};

}  // namespace velmora
