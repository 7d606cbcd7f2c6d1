#ifndef LEANPLATFORM_H
#define LEANPLATFORM_H

// Keeps Qt from loading what a widgets-only program never uses. Call it
// before the application object is made. Each setting is Qt's own
// environment variable and is only filled in when the user has not set it,
// so a user's choice always wins; no display back end or style is chosen.
void skipUnusedPlatformParts();

#endif
