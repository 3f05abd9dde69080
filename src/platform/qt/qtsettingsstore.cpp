/*
 * Maps the section and key store onto a QSettings INI file, joining section and key with a slash
 * so each section becomes an INI group. Values are written and read back as strings. Write and
 * Remove change QSettings' copy, and Sync flushes it to disk and reports whether that worked.
 */
#include "platform/qt/qtsettingsstore.h"

#include <QStandardPaths>

namespace velmora {
namespace {
QString KeyPath(const std::string& section, const std::string& key) {
    return QString::fromStdString(section) + QLatin1Char('/') + QString::fromStdString(key);
}

// Named in full: with IniFormat and a scope, Qt would call the file Velmora.ini.
QString DefaultPath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/Velmora/Velmora.conf");
}
}  // namespace

QtSettingsStore::QtSettingsStore() : m_settings(DefaultPath(), QSettings::IniFormat) {}

QtSettingsStore::QtSettingsStore(const QString& iniPath)
    : m_settings(iniPath, QSettings::IniFormat) {}

std::optional<std::string> QtSettingsStore::Read(const std::string& section,
                                                 const std::string& key) const {
    const QVariant value = m_settings.value(KeyPath(section, key));
    // An absent key gives nullopt, which differs from a key set to the empty string.
    if (!value.isValid()) return std::nullopt;
    return value.toString().toStdString();
}

void QtSettingsStore::Write(const std::string& section, const std::string& key,
                            const std::string& value) {
    m_settings.setValue(KeyPath(section, key), QString::fromStdString(value));
}

void QtSettingsStore::Remove(const std::string& section, const std::string& key) {
    m_settings.remove(KeyPath(section, key));
}

bool QtSettingsStore::Sync() {
    m_settings.sync();
    // The status after sync reports a file that could not be written or read as an error.
    return m_settings.status() == QSettings::NoError;
}

std::string QtSettingsStore::FilePath() const { return m_settings.fileName().toStdString(); }

}  // namespace velmora
