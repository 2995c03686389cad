// Why the last file service that failed did, as the host tells it, beside
// the DOS error it gives.
#pragma once

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/file_services.h"

namespace platform {

struct FailureReason {
  std::string text;

  void clear() { text.clear(); }
  // Keeps the host's reason for a failure and gives the DOS error.
  int failed(int dos, int err) {
    text = std::strerror(err);
    return dos;
  }
  int failed(int dos, const char* why) {
    text = why;
    return dos;
  }
};

// The DOS error for a host error: `not_found` for what is not there.
inline int dos_error(int err, int not_found) {
  return (err == ENOENT || err == ELOOP || err == ENOTDIR) ? not_found : kDosAccessDenied;
}

}  // namespace platform
