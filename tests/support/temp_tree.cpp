/*
 * Keeps a uniquely named directory under the system's temporary directory for as long as the
 * object lives. The members take paths relative to it and resolve them through path(); the
 * destructor opens up permissions and then removes the whole tree. sjis() stands apart and only
 * converts text.
 */
#include "support/temp_tree.h"

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "platform/cp932.h"

namespace fs = std::filesystem;

namespace test {

TempTree::TempTree() {
  std::string pattern = (fs::temp_directory_path() / "futago-test-XXXXXX").string();
  // mkdtemp replaces the X's in place, so pattern then holds the real name.
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  root_ = pattern;
}

TempTree::~TempTree() {
  std::error_code ec;
  // Read-only directories must become writable again before removal.
  for (auto it = fs::recursive_directory_iterator(root_, ec); !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    // Runs before the increment descends, so a directory that a test closed can still be entered.
    // Links are left out because chmod would change their target.
    if (it->is_directory(ec) && !it->is_symlink(ec)) ::chmod(it->path().c_str(), 0755);
  }
  ::chmod(root_.c_str(), 0755);
  fs::remove_all(root_, ec);
}

std::string TempTree::path(const std::string& relative) const {
  return relative.empty() ? root_ : root_ + "/" + relative;
}

void TempTree::dir(const std::string& relative) const { fs::create_directories(path(relative)); }

void TempTree::file(const std::string& relative, const std::string& contents) const {
  fs::path p(path(relative));
  fs::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary);
  out << contents;
}

bool TempTree::exists(const std::string& relative) const {
  std::error_code ec;
  // Looks at a link itself, so a dangling one exists.
  return fs::symlink_status(path(relative), ec).type() != fs::file_type::not_found;
}

std::string TempTree::read(const std::string& relative) const {
  // A file that cannot be opened reads as an empty string.
  std::ifstream in(path(relative), std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void TempTree::chmod(const std::string& relative, unsigned mode) const {
  ::chmod(path(relative).c_str(), mode);
}

std::string sjis(const std::string& utf8) {
  auto r = platform::utf8_to_cp932(utf8);
  if (!r) throw std::invalid_argument("not representable in code page 932: " + utf8);
  return *r;
}

}  // namespace test
