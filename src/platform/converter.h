// One iconv conversion between two character sets, opened once. Opening a
// converter costs more than converting a name with it, and names are
// converted by the thousand; an iconv_t keeps state between calls and the
// drive layer lists directories on threads, so each thread keeps its own
// (declare them thread_local).
#pragma once

#include <iconv.h>

#include <optional>
#include <string>
#include <string_view>

namespace platform {

class Converter {
 public:
  Converter(const char* to, const char* from);
  ~Converter();
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  // All of `in`, or nothing: nothing when some character cannot be held or
  // the character sets are unknown.
  std::optional<std::string> operator()(std::string_view in);

 private:
  bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
  iconv_t cd_;
};

}  // namespace platform
