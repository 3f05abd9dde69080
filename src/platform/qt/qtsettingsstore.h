#pragma once

#include <QSettings>

#include "platform/settingsstore.h"

namespace velmora {

// Settings in an INI file at $XDG_CONFIG_HOME/Velmora/Velmora.conf (organisation and application
// "Velmora"); the store's sections are INI groups.
class QtSettingsStore : public SettingsStore {
  public:
    QtSettingsStore();
    // A store in a given INI file (tests, benchmarks).
    explicit QtSettingsStore(const QString& iniPath);

    std::optional<std::string> Read(const std::string& section,
                                    const std::string& key) const override;
    void Write(const std::string& section, const std::string& key,
               const std::string& value) override;
    void Remove(const std::string& section, const std::string& key) override;
    // Writes pending changes; false when the file could not be written.
    [[nodiscard]] bool Sync();
    // The file the settings live in.
    std::string FilePath() const;

  private:
    mutable QSettings m_settings;
};

}  // namespace velmora
