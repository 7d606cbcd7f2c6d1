#include "launcher/kmsconfig.h"

#include <cstring>

std::string kmsConfigJson(const std::string &device)
{
    // Device paths are /dev/dri/cardN: nothing in them needs escaping.
    return "{ \"device\": \"" + device + "\" }\n";
}

bool needsCardChoice(const char *qpaPlatform, const char *kmsConfig)
{
    if (kmsConfig && *kmsConfig)
        return false;
    // QT_QPA_PLATFORM may carry options: eglfs:/dev/fb1.
    return qpaPlatform && (std::strcmp(qpaPlatform, "eglfs") == 0
                           || std::strncmp(qpaPlatform, "eglfs:", 6) == 0);
}
