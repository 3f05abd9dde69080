#pragma once

#include <map>
#include <optional>
#include <string>
#include <utility>

namespace velmora {

// The per-user settings store: text values by section and key (application "Velmora").
class SettingsStore {
  public:
    virtual ~SettingsStore() = default;
    virtual std::optional<std::string> Read(const std::string& section,
                                            const std::string& key) const = 0;
    virtual void Write(const std::string& section, const std::string& key,
                       const std::string& value) = 0;
    virtual void Remove(const std::string& section, const std::string& key) = 0;
};

}  // namespace velmora
