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

// Settings held in memory: tests, and runs that keep nothing.
class MemorySettingsStore : public SettingsStore {
  public:
    std::optional<std::string> Read(const std::string& section,
                                    const std::string& key) const override {
        auto it = m_values.find({section, key});
        if (it == m_values.end()) return std::nullopt;
        return it->second;
    }
    void Write(const std::string& section, const std::string& key,
               const std::string& value) override {
        m_values[{section, key}] = value;
    }
    void Remove(const std::string& section, const std::string& key) override {
        m_values.erase({section, key});
    }
    const std::map<std::pair<std::string, std::string>, std::string>& values() const {
        return m_values;
    }

  private:
    std::map<std::pair<std::string, std::string>, std::string> m_values;
};

}  // namespace velmora
