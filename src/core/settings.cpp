#include "core/settings.h"

namespace velmora {

std::string ReadSetting(const SettingsStore& store, const SettingKey& key) {
    auto value = store.Read(key.section, key.key);
    return value ? *value : std::string(key.defaultValue);
}

void WriteSetting(SettingsStore& store, const SettingKey& key, const std::string& value) {
    store.Write(key.section, key.key, value);
}

}  // namespace velmora
