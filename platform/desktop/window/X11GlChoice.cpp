#include "platform/desktop/window/X11GlChoice.h"

#include <QByteArray>
#include <QtGlobal>

#include <dirent.h>
#include <unistd.h>

#include <cstring>
#include <string>

namespace desktop {

namespace {

bool mayOpenARenderNode()
{
    DIR* directory = opendir("/dev/dri");
    if (directory == nullptr) {
        return false;
    }
    bool opens = false;
    while (const dirent* entry = readdir(directory)) {
        if (std::strncmp(entry->d_name, "renderD", 7) != 0) {
            continue;
        }
        // The permission, not an open: opening a node wakes its driver, and
        // this runs in every start, a rejected request's too.
        if (access((std::string("/dev/dri/") + entry->d_name).c_str(), R_OK | W_OK) == 0) {
            opens = true;
            break;
        }
    }
    closedir(directory);
    return opens;
}

}  // namespace

void preferEglWhereVideoCanDecodeOnTheGpu()
{
    if (qEnvironmentVariableIsSet("QT_XCB_GL_INTEGRATION") || !mayOpenARenderNode()) {
        return;
    }
    qputenv("QT_XCB_GL_INTEGRATION", QByteArrayLiteral("xcb_egl"));
}

}  // namespace desktop
