/*
 * Keeps the configured cache folder if it is writable, else makes one under the runtime directory;
 * an empty result leaves things as they are.
 */
#include "launcher/cachehome.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

CacheHome chooseCacheHome(const char *cache, const char *runtime,
                          const std::function<bool(const std::string &)> &writable,
                          const std::function<bool(const std::string &)> &makeDir)
{
    // Null and empty are ruled out first, so writable gets a real path.
    if (!cache || !*cache || writable(cache) || !runtime || !*runtime)
        return {};
    const std::string inRam = std::string(runtime) + "/cache";
    if (!makeDir(inRam))
        return {};
    return {inRam, std::string(cache) + " cannot be written (a read-only root, or a folder never made), so fontconfig's and Mesa's caches are kept in RAM for this boot and the first start takes longer; to keep them, make it writable for user dashboard"};
}

bool canWriteTo(const std::string &dir)
{
    return ::access(dir.c_str(), W_OK) == 0;
}

bool makePrivateDir(const std::string &dir)
{
    // A folder left by an earlier start counts as made.
    return ::mkdir(dir.c_str(), 0700) == 0 || errno == EEXIST;
}
