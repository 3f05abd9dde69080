/*
 * Reads and writes typed settings keys over a SettingsStore, falling back to each key's default
 * when nothing usable is stored.
 */
#include "core/settings.h"

#include "core/text.h"

namespace velmora {

std::string ReadSetting(const SettingsStore& store, const SettingKey& key) {
    auto value = store.Read(key.section, key.key);
    // A stored empty text is returned as it is; only an absent key gives the default.
    return value ? *value : std::string(key.defaultValue);
}

void WriteSetting(SettingsStore& store, const SettingKey& key, const std::string& value) {
    store.Write(key.section, key.key, value);
}

long ReadSetting(const SettingsStore& store, const NumberSetting& key) {
    const auto value = store.Read(key.section, key.key);
    if (!value) return key.defaultValue;
    // Text that is not a whole number, or that lies outside the key's range, also gives the
    // default.
    return ParseWholeNumber(*value, key.min, key.max).value_or(key.defaultValue);
}

bool ReadSetting(const SettingsStore& store, const FlagSetting& key) {
    const auto value = store.Read(key.section, key.key);
    // Only the exact text "0" reads as off, so an empty or any other stored value reads as on.
    return value ? *value != "0" : key.defaultValue;
}

void WriteSetting(SettingsStore& store, const FlagSetting& key, bool on) {
    store.Write(key.section, key.key, on ? "1" : "0");
}

}  // namespace velmora
