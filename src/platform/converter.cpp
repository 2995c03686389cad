#include "platform/converter.h"

namespace platform {

Converter::Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}

Converter::~Converter() {
  if (ok()) iconv_close(cd_);
}

std::optional<std::string> Converter::operator()(std::string_view in) {
  if (!ok()) return std::nullopt;
  iconv(cd_, nullptr, nullptr, nullptr, nullptr);
  // Four bytes out for each byte in is more than any of these sets needs.
  std::string out(in.size() * 4 + 8, '\0');
  char* src = const_cast<char*>(in.data());
  size_t src_left = in.size();
  char* dst = out.data();
  size_t dst_left = out.size();
  if (iconv(cd_, &src, &src_left, &dst, &dst_left) == static_cast<size_t>(-1) || src_left != 0) {
    return std::nullopt;
  }
  out.resize(out.size() - dst_left);
  return out;
}

}  // namespace platform
