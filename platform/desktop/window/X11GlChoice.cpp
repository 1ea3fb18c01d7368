#include "platform/desktop/window/X11GlChoice.h"

#include <QByteArray>
#include <QtGlobal>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <string>

namespace desktop {

namespace {

bool renderNodeOpens()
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
        const int node = open((std::string("/dev/dri/") + entry->d_name).c_str(), O_RDWR | O_CLOEXEC);
        if (node >= 0) {
            close(node);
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
    if (qEnvironmentVariableIsSet("QT_XCB_GL_INTEGRATION") || !renderNodeOpens()) {
        return;
    }
    qputenv("QT_XCB_GL_INTEGRATION", QByteArrayLiteral("xcb_egl"));
}

}  // namespace desktop
