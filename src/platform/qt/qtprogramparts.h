#pragma once

#include <string>

#include "platform/clock.h"
#include "platform/qt/qtconnection.h"
#include "platform/qt/qttimer.h"
#include "platform/random.h"
#include "program/program.h"

namespace velmora {

// The clock, random source, timers and connections every program on Qt gives Program; the
// settings, secrets and prompter differ from program to program and are handed in.
struct QtProgramParts {
    SystemClock clock;
    UnseededRandomSource random;
    QtTimer sendTimer, smtpLimit, harvestTimer, fetchLimit;
    QtConnection smtp, http;

    ProgramPlatform Platform(SettingsStore& settings, SecretStore& secrets, Prompter& prompter,
                             std::string hostName = {}) {
        return {settings,  secrets,      clock,      random, prompter, sendTimer,
                smtpLimit, harvestTimer, fetchLimit, smtp,   http,     std::move(hostName)};
    }
};

}  // namespace velmora
