#pragma once

#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/qtapp.h"

namespace velmora::test {

// What one run of velmora-cli gave.
struct CliRun {
    int exitCode = -1;  // -1 when it crashed or had to be killed
    std::string out;
    std::string err;
};

inline std::string CliPath() {
    if (const char* bin = std::getenv("VELMORA_BIN")) return std::string(bin) + "/velmora-cli";
    return std::string(VELMORA_BIN_DIR) + "/velmora-cli";
}

// A helper script of the end-to-end tests (a server, a mail reader), in tests/e2e.
inline std::string E2eScript(const char* name) {
    return std::string(VELMORA_TESTS_DIR) + "/e2e/" + name;
}

inline QStringList ToArguments(const std::vector<std::string>& args) {
    QStringList arguments;
    for (const std::string& arg : args) arguments << QString::fromStdString(arg);
    return arguments;
}

// Runs velmora-cli in the environment with nothing on its standard input, so a prompt never
// waits; a run that outlasts the limit is killed and counts as a failure of the test.
inline CliRun RunCli(const QStringList& arguments, const QProcessEnvironment& environment,
                     int limitMs = 120000) {
    EnsureQtApp();
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(QString::fromStdString(CliPath()), arguments);
    CliRun run;
    if (!process.waitForFinished(limitMs)) {
        process.kill();
        process.waitForFinished();
        ADD_FAILURE() << "velmora-cli did not finish: " << arguments.join(' ').toStdString();
        return run;
    }
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = process.readAllStandardOutput().toStdString();
    run.err = process.readAllStandardError().toStdString();
    return run;
}

}  // namespace velmora::test
