/*
 * Works only through environment variables that the engine reads when it starts, so it must run
 * before the first web view. Each variable is written only when it is absent, so values the user
 * exported win.
 */
#include "platform/qt/webengineenv.h"

#include <QByteArray>
#include <QtGlobal>

#if defined(Q_OS_UNIX)
#include <unistd.h>
#endif

namespace velmora {

void PrepareWebEngineEnvironment() {
#if defined(Q_OS_UNIX)
    if (geteuid() == 0 && !qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", QByteArrayLiteral("1"));
#endif
    if (!qEnvironmentVariableIsSet("QTWEBENGINE_CHROMIUM_FLAGS"))
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS",
                QByteArrayLiteral("--disable-renderer-backgrounding "
                                  "--disable-background-timer-throttling "
                                  "--disable-backgrounding-occluded-windows "
                                  "--js-flags=--liftoff-only"));
}

}  // namespace velmora
