// A temporary directory tree for tests, removed again at the end.
#pragma once

#include <string>

namespace test {

class TempTree {
 public:
  TempTree();
  ~TempTree();
  TempTree(const TempTree&) = delete;
  TempTree& operator=(const TempTree&) = delete;

  const std::string& root() const { return root_; }
  // Host path of a relative path inside the tree.
  std::string path(const std::string& relative) const;
  // Creates a directory (and its parents).
  void dir(const std::string& relative) const;
  // Creates a file with these contents (and its parent directories).
  void file(const std::string& relative, const std::string& contents = "") const;
  bool exists(const std::string& relative) const;
  std::string read(const std::string& relative) const;
  void chmod(const std::string& relative, unsigned mode) const;

 private:
  std::string root_;
};

// Converts UTF-8 text (as tests write it) into code page 932 bytes.
std::string sjis(const std::string& utf8);

}  // namespace test
