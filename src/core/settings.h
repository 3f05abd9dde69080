#pragma once

#include <string>

#include "platform/settingsstore.h"

namespace velmora {

// One key of the settings store with its default.
struct SettingKey {
    const char* section;
    const char* key;
    const char* defaultValue;
};

// A key holding a whole number: a stored value that is not one, or lies outside [min, max],
// reads as the default.
struct NumberSetting {
    const char* section;
    const char* key;
    long defaultValue;
    long min;
    long max;
};

// A key holding "1" or "0"; anything but "0" reads as on, nothing stored as the default.
struct FlagSetting {
    const char* section;
    const char* key;
    bool defaultValue;
};

// Every key the program keeps, with its default. Defaults that depend on the domain list
// (form3/Combo1, form3/txtserver) are given by mailaccount.h.
namespace settings {
inline constexpr SettingKey kLeft{"Position", "Left", "NULL"};
inline constexpr SettingKey kTop{"Position", "Top", "NULL"};
inline constexpr SettingKey kWidth{"Position", "Width", "NULL"};
inline constexpr SettingKey kHeight{"Position", "Height", "NULL"};

inline constexpr SettingKey kUser{"form3", "user", ""};
inline constexpr SettingKey kDomain{"form3", "Combo1", ""};     // default: first domain of the list
inline constexpr SettingKey kServer{"form3", "txtserver", ""};  // default: its server
inline constexpr SettingKey kNickname{"form3", "Text1", "匿名"};
// Where old versions kept the password in clear; moved to the secret store on reading.
inline constexpr SettingKey kOldPassword{"form3", "txtpwa", ""};
// auto, tls, starttls or none.
inline constexpr SettingKey kSecurity{"form3", "security", "auto"};
// Time limits of an SMTP session, in seconds.
inline constexpr NumberSetting kConnectTimeout{"form3", "connectTimeout", 30, 1, 3600};
inline constexpr NumberSetting kReplyTimeout{"form3", "replyTimeout", 60, 1, 3600};
// A CA file (PEM) trusted beside the system's authorities when checking the mail server.
inline constexpr SettingKey kCaFile{"form3", "caFile", ""};
// Whether a card's mail carries the card's animated picture (the design dialog's check box
// "在邮件中附上贺卡动画").
inline constexpr FlagSetting kAttachPicture{"form4", "attachPicture", true};
// Milliseconds between ticks of the send scheduler. For benchmarks only, which set 0.
inline constexpr NumberSetting kSendInterval{"Bench", "sendInterval", 200, 0, 60000};

// The days the reminders look ahead, the days before a date its reminder is raised, and the
// day the reminders were raised last (yyyy/mm/dd).
inline constexpr NumberSetting kReminderDays{"Reminders", "days", 30, 1, 366};
inline constexpr NumberSetting kReminderLead{"Reminders", "lead", 7, 0, 366};
inline constexpr SettingKey kRemindersRaised{"Reminders", "raised", ""};

inline constexpr SettingKey kUpdatePage{"Update", "Page",
                                        "http://www.velmora.example/kqvr/kqvr/heka/heka.htm"};
inline constexpr SettingKey kUpdateDownload{"Update", "Download", "http://www.velmora.example/"};
}  // namespace settings

// The stored value, or the key's default when absent.
std::string ReadSetting(const SettingsStore& store, const SettingKey& key);
void WriteSetting(SettingsStore& store, const SettingKey& key, const std::string& value);
long ReadSetting(const SettingsStore& store, const NumberSetting& key);
bool ReadSetting(const SettingsStore& store, const FlagSetting& key);
void WriteSetting(SettingsStore& store, const FlagSetting& key, bool on);

}  // namespace velmora
