// Path resolution over a hostile tree: links out of the drive, to its
// parent, to themselves and to files; a FIFO, a socket and a device; a hard
// link to a file outside; names that are no 8.3 names, that clash, that
// hold a 0x5C trail byte or are not UTF-8; a second drive inside the first;
// and entries that change between one look and the next (a file becomes a
// link out of the drive, a FIFO, a directory, or goes). Each input is a
// sequence of opens, look-ups, listings and such changes, on one set of
// drives, so that names given before a change are used after it. For any
// DOS path:
// - a file that opens, or that is looked at by its name, is a regular file
//   reached inside the path's drive;
// - a host path handed out lies inside the drive, walks through directories
//   only (no link, no "." or "..") and ends in a directory or a regular
//   file;
// - every entry a listing presents is a directory or a regular file, and
//   its name leads back to it.
#include <fuzzer/FuzzedDataProvider.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "check.h"
#include "platform/host_drives.h"

namespace {

namespace fs = std::filesystem;
using platform::HostDrives;

struct Tree {
  std::string top;                                    // removed at the end
  std::map<char, std::string> roots;                  // drive -> host directory
  std::vector<fs::path> slots;                        // the entries that change
  std::map<char, std::set<std::pair<dev_t, ino_t>>> files;  // regular files reached inside each drive
};

Tree tree;

void write_file(const fs::path& p, const std::string& contents) { std::ofstream(p, std::ios::binary) << contents; }

void make_socket(const fs::path& p) {
  int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::string path = p.string();
  if (s >= 0 && path.size() < sizeof address.sun_path) {
    path.copy(address.sun_path, path.size());
    (void)::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address);
  }
  if (s >= 0) ::close(s);
}

void build_tree() {
  char top[] = "/tmp/futago-fuzz-drives.XXXXXX";
  if (!::mkdtemp(top)) fuzz::broken("a temporary directory");
  fs::path t = fs::canonical(top);  // as the drives see their roots
  tree.top = t;
  fs::path outside = t / "outside";
  fs::path c = t / "drive";
  fs::create_directories(outside / "deep");
  write_file(outside / "secret.txt", "outside the drive");
  write_file(outside / "linked.txt", "outside, hard-linked inside");
  write_file(outside / "deep" / "x.txt", "outside too");
  fs::create_directories(c / "sub" / "inner");
  fs::create_directories(c / "\xe8\xa1\xa8");  // 表, whose second byte is 0x5C in code page 932
  write_file(c / "\xe8\xa1\xa8" / "a.txt", "behind a 0x5C");
  for (const char* name : {"a.txt", "A.TXT", "readme", "abcdefghij.txt", "ABCDEF~1.TXT", "a\\b", "x.y.z", " lead",
                           "trail ", "new\nline", "\xff\xfe.bin", ".hidden", "~1", "con", "\xef\xbd\xb1.TXT"}) {
    write_file(c / name, name);
  }
  write_file(c / "sub" / "b.txt", "in sub");
  write_file(c / "sub" / "inner" / "c.txt", "in inner");
  write_file(c / std::string(255, 'l'), "long");
  fs::create_symlink("../outside", c / "out");
  fs::create_symlink("/", c / "abs");
  fs::create_symlink(".", c / "self");
  fs::create_symlink("..", c / "up");
  fs::create_symlink("loop", c / "loop");
  fs::create_symlink("a.txt", c / "flink.txt");
  fs::create_symlink("sub", c / "dlink");
  fs::create_symlink("../../outside/secret.txt", c / "sub" / "back.txt");
  fs::create_symlink("../..", c / "sub" / "inner" / "top");
  fs::create_hard_link(outside / "linked.txt", c / "hard.txt");  // an entry of the drive all the same
  ::mkfifo((c / "fifo").c_str(), 0644);
  ::mkfifo((c / "sub" / "fifo.txt").c_str(), 0644);
  make_socket(c / "sock");
  (void)::mknod((c / "null").c_str(), S_IFCHR | 0666, ::makedev(1, 3));  // where the system lets us
  tree.roots = {{'C', c}, {'D', c / "sub"}, {'E', t / "missing"}};
  tree.slots = {c / "m1.txt", c / "m2", c / "sub" / "m3.txt"};
}

// What a drive holds: every regular file below its root, links not followed.
void take_stock() {
  tree.files.clear();
  for (const auto& [letter, root] : tree.roots) {
    std::error_code e;
    for (fs::recursive_directory_iterator it(root, e), end; !e && it != end; it.increment(e)) {
      struct stat st;
      if (::lstat(it->path().c_str(), &st) == 0 && S_ISREG(st.st_mode)) tree.files[letter].insert({st.st_dev, st.st_ino});
    }
  }
}

// What a changing entry becomes.
enum class Kind { kFile, kLinkOut, kLinkOutDir, kLinkIn, kFifo, kDirectory, kNothing, kCount };

void make(const fs::path& slot, Kind kind) {
  std::error_code e;
  fs::remove_all(slot, e);
  fs::path outside = fs::path(tree.top) / "outside";
  switch (kind) {
    case Kind::kFile: write_file(slot, "a changing file"); break;
    case Kind::kLinkOut: fs::create_symlink(outside / "secret.txt", slot, e); break;
    case Kind::kLinkOutDir: fs::create_symlink(outside, slot, e); break;
    case Kind::kLinkIn: fs::create_symlink(tree.roots['C'] + "/a.txt", slot, e); break;
    case Kind::kFifo: ::mkfifo(slot.c_str(), 0644); break;
    case Kind::kDirectory:
      fs::create_directory(slot, e);
      write_file(slot / "in.txt", "inside a changing directory");
      break;
    case Kind::kNothing:
    case Kind::kCount: break;
  }
}

void remove_tree() {
  std::error_code e;
  fs::remove_all(tree.top, e);
}

// The drive a DOS path names: its letter, or C:, where the run starts.
char drive_of(const std::string& path) {
  if (path.size() >= 2 && path[1] == ':') {
    char l = path[0];
    return (l >= 'a' && l <= 'z') ? static_cast<char>(l - 'a' + 'A') : l;
  }
  return 'C';
}

// What a host path must end in: a directory; a directory or a regular file;
// or, for the file a name was given for, whatever holds its place now, or
// nothing (a name keeps standing for its file).
enum class Ends { kDirectory, kDirectoryOrFile, kAnything };

void expect_inside(const std::string& dos, const std::string& host, Ends ends) {
  char drive = drive_of(dos);
  auto what = [&] { return fuzz::escaped(dos) + " -> " + fuzz::escaped(host); };
  auto root = tree.roots.find(drive);
  fuzz::check(root != tree.roots.end(), "a host path only for a mapped drive", what);
  fuzz::check(host.compare(0, root->second.size(), root->second) == 0 &&
                  (host.size() == root->second.size() || host[root->second.size()] == '/'),
              "a host path lies inside its drive", what);
  std::string walked = root->second;
  struct stat st;
  fuzz::check(::lstat(walked.c_str(), &st) == 0 && S_ISDIR(st.st_mode), "a drive's root is a directory", what);
  for (size_t at = root->second.size(); at < host.size();) {
    size_t end = host.find('/', at + 1);
    if (end == std::string::npos) end = host.size();
    std::string name = host.substr(at + 1, end - at - 1);
    fuzz::check(!name.empty() && name != "." && name != "..", "a host path has no empty, . or .. part", what);
    fuzz::check(S_ISDIR(st.st_mode), "a host path walks through directories only", what);
    walked = host.substr(0, end);
    bool last = end == host.size();
    bool there = ::lstat(walked.c_str(), &st) == 0;
    if (last && ends == Ends::kAnything) return;
    fuzz::check(there, "a host path names an entry", what);
    at = end;
  }
  bool file_ok = ends == Ends::kDirectoryOrFile && S_ISREG(st.st_mode);
  fuzz::check(S_ISDIR(st.st_mode) || file_ok, "a host path ends in a directory or a regular file", what);
}

void try_open(HostDrives& drives, const std::string& dos) {
  int handle = -1;
  if (drives.open_read(dos.c_str(), handle) != platform::kDosOk) return;
  platform::FileIdentity id{};
  fuzz::check(drives.identify(handle, id) == platform::kDosOk, "an open file can be identified", [&] { return fuzz::escaped(dos); });
  const auto& inside = tree.files[drive_of(dos)];
  fuzz::check(inside.count({static_cast<dev_t>(id.device), static_cast<ino_t>(id.inode)}) == 1,
              "a file that opens is a regular file inside the path's drive", [&] { return fuzz::escaped(dos); });
  char buffer[64];
  fuzz::check(drives.read(handle, buffer, sizeof buffer) >= 0, "an open file reads", [&] { return fuzz::escaped(dos); });
  drives.close(handle);
}

void try_look(HostDrives& drives, const std::string& dos) {
  platform::FileIdentity id{};
  if (drives.identify_named(dos.c_str(), id) != platform::kDosOk) return;
  const auto& inside = tree.files[drive_of(dos)];
  fuzz::check(inside.count({static_cast<dev_t>(id.device), static_cast<ino_t>(id.inode)}) == 1,
              "a file looked at by its name is a regular file inside the path's drive",
              [&] { return fuzz::escaped(dos); });
}

void try_listing(HostDrives& drives, const std::string& dos_dir) {
  platform::FindData f;
  std::string pattern = dos_dir + "\\*.*";
  int n = 0;
  for (int rc = drives.find_first(pattern.c_str(), 0x17, f); rc == platform::kDosOk && n < 64;
       rc = drives.find_next(f), ++n) {
    std::string name = f.name;
    if (name == "." || name == "..") continue;
    std::string entry = dos_dir + "\\" + name;
    std::string host = drives.host_path(entry.c_str());
    fuzz::check(!host.empty(), "a presented name leads back to its entry", [&] { return fuzz::escaped(entry); });
    expect_inside(entry, host, Ends::kDirectoryOrFile);
    struct stat st;
    ::lstat(host.c_str(), &st);
    bool directory = (f.attr & platform::kAttrDirectory) != 0;
    fuzz::check(directory == S_ISDIR(st.st_mode), "a listing tells directories from files", [&] { return fuzz::escaped(entry); });
  }
}

void try_names(HostDrives& drives, const std::string& dos_dir) {
  std::string dir;
  std::unordered_map<std::string, std::string> names;
  if (!drives.host_names(dos_dir.c_str(), dir, names)) return;
  expect_inside(dos_dir, dir, Ends::kDirectory);
  for (const auto& presented : names) {
    const std::string& name = presented.second;
    bool one_part = !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
    fuzz::check(one_part, "a host name is one part of a path", [&] { return fuzz::escaped(name); });
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  build_tree();
  std::atexit(remove_tree);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  for (const fs::path& slot : tree.slots) make(slot, Kind::kFile);
  take_stock();
  FuzzedDataProvider data(bytes, size);
  HostDrives drives(tree.roots, tree.roots.at('C'));
  for (int step = 0; step < 16 && data.remaining_bytes() > 0; ++step) {
    if (data.ConsumeIntegralInRange(0, 3) == 0) {
      const fs::path& slot = tree.slots[data.ConsumeIntegralInRange<size_t>(0, tree.slots.size() - 1)];
      make(slot, static_cast<Kind>(data.ConsumeIntegralInRange(0, static_cast<int>(Kind::kCount) - 1)));
      take_stock();
      continue;
    }
    std::string path = data.ConsumeRandomLengthString(300);
    path = path.substr(0, path.find('\0'));
    try_open(drives, path);
    try_look(drives, path);
    std::string host = drives.host_path(path.c_str());
    if (!host.empty()) expect_inside(path, host, Ends::kAnything);
    try_names(drives, path);
    try_listing(drives, path);
  }
  return 0;
}
