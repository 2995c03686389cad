// cp932_literals SOURCE OUTPUT: writes SOURCE to OUTPUT with every non-ASCII
// character of its narrow string and character literals turned into the
// bytes of code page 932, written as three-digit octal escapes. The screen
// texts stay readable in the source, and any compiler (clang has no
// execution character set option) sends the same bytes. A #line directive
// keeps the compiler's messages on the source's own lines.
//
// Octal escapes because a code page 932 trail byte may be 0x5C, a backslash,
// and a hex escape would run on into the hex digits that follow it. Comments,
// prefixed literals (u8, u, U, L: not in the narrow character set) and
// everything else pass unchanged.
#include <iconv.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>

namespace {

struct Failure : std::runtime_error {
  int line;
  Failure(int at, const std::string& what) : std::runtime_error(what), line(at) {}
};

class Cp932 {
 public:
  Cp932() : cd_(iconv_open("CP932", "UTF-8")) {
    if (cd_ == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("iconv cannot convert UTF-8 to CP932");
  }
  ~Cp932() { iconv_close(cd_); }
  Cp932(const Cp932&) = delete;
  Cp932& operator=(const Cp932&) = delete;

  // Empty when some character has no code page 932 form.
  std::string from_utf8(const std::string& text) {
    std::string out(text.size() * 2, '\0');
    char* in = const_cast<char*>(text.data());
    size_t in_left = text.size();
    char* to = out.data();
    size_t to_left = out.size();
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    if (iconv(cd_, &in, &in_left, &to, &to_left) == static_cast<size_t>(-1)) return {};
    out.resize(out.size() - to_left);
    return out;
  }

 private:
  iconv_t cd_;
};

bool identifier_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

class Translator {
 public:
  explicit Translator(const std::string& source) : src_(source) {}

  std::string run() {
    while (at_ < src_.size()) step();
    return out_;
  }

 private:
  char peek(size_t ahead = 0) const { return at_ + ahead < src_.size() ? src_[at_ + ahead] : '\0'; }

  void copy(size_t n = 1) {
    for (size_t i = 0; i < n && at_ < src_.size(); ++i, ++at_) {
      if (src_[at_] == '\n') ++line_;
      out_ += src_[at_];
    }
  }

  void step() {
    char c = peek();
    if (c == '/' && peek(1) == '/') return line_comment();
    if (c == '/' && peek(1) == '*') return block_comment();
    if (c == '"' || c == '\'') return literal(true);
    if ((c >= '0' && c <= '9') || (c == '.' && peek(1) >= '0' && peek(1) <= '9')) return number();
    if (identifier_char(c)) return word();
    copy();
  }

  // A backslash at the end of the line carries the comment on.
  void line_comment() {
    while (at_ < src_.size() && !(peek() == '\n' && out_.back() != '\\')) copy();
  }

  void block_comment() {
    copy(2);
    while (at_ < src_.size() && !(peek() == '*' && peek(1) == '/')) copy();
    copy(2);
  }

  // A pp-number, so that a digit separator (1'000) opens no literal.
  void number() {
    copy();
    while (at_ < src_.size()) {
      char c = peek();
      if ((c == 'e' || c == 'E' || c == 'p' || c == 'P') && (peek(1) == '+' || peek(1) == '-')) {
        copy(2);
      } else if (identifier_char(c) || c == '.' || (c == '\'' && identifier_char(peek(1)))) {
        copy();
      } else {
        break;
      }
    }
  }

  void word() {
    size_t start = at_;
    while (identifier_char(peek())) copy();
    std::string w = src_.substr(start, at_ - start);
    char q = peek();
    if (q != '"' && q != '\'') return;
    if (q == '"' && (w == "R" || w == "u8R" || w == "uR" || w == "UR" || w == "LR")) return raw_string();
    if (w == "u8" || w == "u" || w == "U" || w == "L") literal(false);
  }

  // The quote at `at_` up to its closing quote; with `narrow`, its non-ASCII
  // characters as code page 932 escapes.
  void literal(bool narrow) {
    char quote = peek();
    copy();
    while (at_ < src_.size() && peek() != quote && peek() != '\n') {
      if (peek() == '\\') {
        copy(2);
      } else if (narrow && static_cast<unsigned char>(peek()) >= 0x80) {
        escape_run();
      } else {
        copy();
      }
    }
    copy();
  }

  void escape_run() {
    size_t start = at_;
    while (at_ < src_.size() && static_cast<unsigned char>(src_[at_]) >= 0x80) ++at_;
    std::string text = src_.substr(start, at_ - start);
    std::string bytes = cp932_.from_utf8(text);
    if (bytes.empty()) throw Failure(line_, "\"" + text + "\" is not UTF-8 that code page 932 can hold");
    for (unsigned char b : bytes) {
      char escape[5];
      std::snprintf(escape, sizeof escape, "\\%03o", b);
      out_ += escape;
    }
  }

  // Raw strings cannot hold escapes: a non-ASCII character in one is refused
  // rather than sent in UTF-8.
  void raw_string() {
    copy();  // the quote
    size_t open = src_.find('(', at_);
    if (open == std::string::npos) throw Failure(line_, "a raw string without its (");
    std::string close = ")" + src_.substr(at_, open - at_) + "\"";
    size_t end = src_.find(close, open);
    if (end == std::string::npos) throw Failure(line_, "a raw string without its end");
    end += close.size();
    for (size_t i = at_; i < end; ++i) {
      if (static_cast<unsigned char>(src_[i]) >= 0x80) {
        throw Failure(line_, "a raw string holds a non-ASCII character: write it as a plain literal");
      }
    }
    copy(end - at_);
  }

  const std::string& src_;
  std::string out_;
  size_t at_ = 0;
  int line_ = 1;
  Cp932 cp932_;
};

std::string quoted(const std::string& path) {
  std::string out = "\"";
  for (char c : path) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: cp932_literals SOURCE OUTPUT\n";
    return 2;
  }
  std::string source_path = argv[1];
  std::ifstream in(source_path, std::ios::binary);
  if (!in) {
    std::cerr << source_path << ": cannot be read\n";
    return 1;
  }
  std::ostringstream source;
  source << in.rdbuf();
  std::string text;
  try {
    text = Translator(source.str()).run();
  } catch (const Failure& f) {
    std::cerr << source_path << ":" << f.line << ": error: " << f.what() << "\n";
    return 1;
  } catch (const std::exception& e) {
    std::cerr << "cp932_literals: " << e.what() << "\n";
    return 1;
  }
  std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
  out << "#line 1 " << quoted(source_path) << "\n" << text;
  out.close();
  if (!out) {
    std::cerr << argv[2] << ": cannot be written\n";
    std::remove(argv[2]);
    return 1;
  }
  return 0;
}
