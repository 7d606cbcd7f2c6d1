#include "launcher/kmsconfig.h"

#include <cstring>

std::string kmsConfigJson(const std::string &device)
{
    // By hand: the launcher links no JSON library, and /dev/dri/cardN needs no escaping.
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
