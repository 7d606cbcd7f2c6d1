#pragma once

#include <functional>
#include <string>

// Where fontconfig and Mesa keep their caches (XDG_CACHE_HOME). The unit
// gives the service's own folder on the card; on a read-only root, or one
// where it was never made, they are kept in the runtime directory, in RAM,
// for this boot: a dark screen for want of a cache folder would be worse
// than a first frame that comes a little later.
struct CacheHome {
    std::string path; // XDG_CACHE_HOME to set; "" to leave it as it is
    std::string line; // for the journal, when it moved
};

// cache and runtime as the environment has them (either may be null);
// writable(dir) tells whether the service may write there (access W_OK);
// makeDir(dir) makes a folder for the service alone, false when it cannot.
CacheHome chooseCacheHome(const char *cache, const char *runtime,
                          const std::function<bool(const std::string &dir)> &writable,
                          const std::function<bool(const std::string &dir)> &makeDir);

bool canWriteTo(const std::string &dir);
bool makePrivateDir(const std::string &dir);
