#pragma once

#include <optional>
#include <string>

#include "core/appdir.h"

namespace velmora {

// The data folder as the desktop platform places it: --appdir, VELMORA_HOME, the program's
// folder with a writable dat/, else the per-user data folder seeded from the installed data/.
// Needs a QCoreApplication. Throws std::runtime_error with a readable message.
AppDirChoice ChooseAppDirForThisProgram(const std::optional<std::string>& commandLine,
                                        const std::string& buildSeedFolder,
                                        const std::string& installSeedFolder);

// The folder of the running program's file; it needs no QCoreApplication.
std::string ExecutableFolder();

}  // namespace velmora
