#pragma once

#include <string>

// The eglfs KMS configuration (read from the file that
// QT_QPA_EGLFS_KMS_CONFIG names) that sends Qt to one DRM device.
std::string kmsConfigJson(const std::string &device);

// Whether the start-up has to choose the card for Qt: only for eglfs, and
// never over a configuration the user gave. Either may be null (unset).
bool needsCardChoice(const char *qpaPlatform, const char *kmsConfig);
