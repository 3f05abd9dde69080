/*
 * Loads the card player plugin once and remembers the result, so the loaded part or the first
 * failure is handed back on every later call without another attempt. It also works out where the
 * player's files are, either beside the program or from an environment variable. The player's page
 * file is checked on each call, so even a loaded part comes back as null while player.htm is
 * missing.
 */
#include "ui/cardplayerpart.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPluginLoader>

#include "platform/qt/webengineenv.h"

namespace velmora {
namespace {

// Resolves a build-set relative path against the executable's folder. cleanPath folds "..", so
// "../share/x" from /opt/app/bin gives /opt/app/share/x.
QString BesideProgram(const char* relative) {
    return QDir::cleanPath(QCoreApplication::applicationDirPath() + QLatin1Char('/') +
                           QString::fromUtf8(relative));
}

}  // namespace

QString RuffleFolder() {
    const QString chosen = qEnvironmentVariable("VELMORA_RUFFLE_DIR");
    // An empty variable counts as unset.
    return chosen.isEmpty() ? BesideProgram(VELMORA_RUFFLE_DIR_FROM_BIN) : chosen;
}

QString RuffleScripts() {
    // The page's site serves the player's files at its root.
    return QStringLiteral(
        "<script src=\"/velmora-player.js\"></script><script src=\"/ruffle.js\"></script>");
}

CardPlayerPart* LoadCardPlayerPart(QString* error) {
    static CardPlayerPart* part = nullptr;
    static QString failure;
    // A non-empty failure marks a load that was tried and failed; it is never retried.
    if (!part && failure.isEmpty()) {
        // Runs before the plugin's code is loaded.
        PrepareWebEngineEnvironment();
        const QString file = BesideProgram(VELMORA_PLAYER_PART_FROM_BIN);
        QPluginLoader loader(file);
        part = qobject_cast<CardPlayerPart*>(loader.instance());
        if (!part) {
            failure = loader.errorString();
            // Keeps failure non-empty even when Qt gives no message, since an empty failure would
            // mean "not tried yet".
            if (failure.isEmpty()) failure = file;
        }
    }
    if (!part) {
        if (error) *error = failure;
        return nullptr;
    }
    // Not cached: the folder is looked up again on each call.
    if (!QFileInfo::exists(RuffleFolder() + QStringLiteral("/player.htm"))) {
        if (error) *error = QStringLiteral("找不到播放器文件 %1").arg(RuffleFolder());
        return nullptr;
    }
    return part;
}

}  // namespace velmora
