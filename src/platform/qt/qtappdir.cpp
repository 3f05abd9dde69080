/*
 * Gathers what the data-folder choice needs from the running program and passes it to
 * ChooseAppDir, which makes the decision. The inputs are the command-line value, VELMORA_HOME, the
 * program's folder, the per-user data folder and a seed folder. Separately, the folder of the
 * executable is found with or without a QCoreApplication.
 */
#include "platform/qt/qtappdir.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace velmora {

AppDirChoice ChooseAppDirForThisProgram(const std::optional<std::string>& commandLine,
                                        const std::string& buildSeedFolder,
                                        const std::string& installSeedFolder) {
    AppDirInputs inputs;
    inputs.commandLine = commandLine;
    // The test is whether the variable is set, so a variable set to the empty text still counts as
    // given.
    if (qEnvironmentVariableIsSet("VELMORA_HOME"))
        inputs.environment = qEnvironmentVariable("VELMORA_HOME").toStdString();
    const QString programFolder = QCoreApplication::applicationDirPath();
    inputs.programFolder = programFolder.toStdString();
    inputs.userFolder =
        (QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/Velmora")
            .toStdString();
    // An installed program finds its seed beside it; a program in the build tree uses the
    // build's copy.
    const QString besideProgram =
        QDir(programFolder).absoluteFilePath(QStringLiteral("../share/velmora/data"));
    // The seed folder is tried in order: the one beside the program, then the build folder. The
    // install folder is used last without checking that it exists.
    if (QDir(besideProgram).exists())
        inputs.seedFolder = besideProgram.toStdString();
    else if (QDir(QString::fromStdString(buildSeedFolder)).exists())
        inputs.seedFolder = buildSeedFolder;
    else
        inputs.seedFolder = installSeedFolder;
    return ChooseAppDir(inputs);
}

std::string ExecutableFolder() {
    // With an application object Qt knows the program's path. Without one, Linux and Android
    // resolve the /proc/self/exe link, and other systems fall back to the current folder, which
    // need not be the program's.
    if (QCoreApplication::instance()) return QCoreApplication::applicationDirPath().toStdString();
#if defined(Q_OS_LINUX) || defined(Q_OS_ANDROID)
    return QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath())
        .absolutePath()
        .toStdString();
#else
    return QDir::currentPath().toStdString();
#endif
}

}  // namespace velmora
