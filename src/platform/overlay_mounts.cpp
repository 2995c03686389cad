#include "platform/overlay_mounts.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <optional>
#include <system_error>

#include "platform/host_paths.h"

namespace platform {
namespace {

// The mount table writes a space, tab, new line, backslash and (in mount
// options) comma and equals sign as a backslash and three octal digits.
std::string unescaped(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && s.size() - i > 3) {
      std::string_view d = s.substr(i + 1, 3);
      if (d[0] >= '0' && d[0] <= '3' && d[1] >= '0' && d[1] <= '7' && d[2] >= '0' && d[2] <= '7') {
        out += static_cast<char>((d[0] - '0') * 64 + (d[1] - '0') * 8 + (d[2] - '0'));
        i += 3;
        continue;
      }
    }
    out += s[i];
  }
  return out;
}

std::vector<std::string_view> split(std::string_view s, char at) {
  std::vector<std::string_view> parts;
  for (size_t from = 0;;) {
    size_t end = s.find(at, from);
    parts.push_back(s.substr(from, end == std::string_view::npos ? std::string_view::npos : end - from));
    if (end == std::string_view::npos) return parts;
    from = end + 1;
  }
}

// A lowerdir list: layers separated by ':' (two for the data-only layers
// that follow), a backslash taking the next character as it is.
void add_lowers(std::string_view list, std::vector<std::string>& lowers) {
  std::string layer;
  for (size_t i = 0; i <= list.size(); ++i) {
    if (i == list.size() || list[i] == ':') {
      if (!layer.empty()) lowers.push_back(std::move(layer));
      layer.clear();
    } else if (list[i] == '\\' && i + 1 < list.size()) {
      layer += list[++i];
    } else {
      layer += list[i];
    }
  }
}

void add_option(std::string_view option, OverlayMount& m) {
  size_t eq = option.find('=');
  if (eq == std::string_view::npos) return;
  std::string_view key = option.substr(0, eq);
  std::string value = unescaped(option.substr(eq + 1));
  if (key == "upperdir") {
    m.upper = std::move(value);
  } else if (key == "workdir") {
    m.work = std::move(value);
  } else if (key == "lowerdir") {
    add_lowers(value, m.lowers);
  } else if (key == "lowerdir+" || key == "datadir+") {
    m.lowers.push_back(std::move(value));
  }
}

// "id parent major:minor root mount-point options [optional...] - type
// source super-options".
bool parse_line(std::string_view line, OverlayMount& m) {
  std::vector<std::string_view> f = split(line, ' ');
  size_t dash = 6;
  while (dash < f.size() && f[dash] != "-") ++dash;
  if (dash + 3 >= f.size() || f[dash + 1] != "overlay") return false;
  if (std::from_chars(f[0].data(), f[0].data() + f[0].size(), m.id).ec != std::errc() || m.id == 0) return false;
  m.mount_point = unescaped(f[4]);
  for (std::string_view option : split(f[dash + 3], ',')) add_option(option, m);
  return true;
}

// `path` is `dir` or lies below it.
bool contains(std::string_view dir, std::string_view path) {
  if (dir == "/") return !path.empty() && path[0] == '/';
  return path.substr(0, dir.size()) == dir && (path.size() == dir.size() || path[dir.size()] == '/');
}

// The canonical path of a directory; empty when it is none.
std::string directory(const std::string& path) {
  char* real = ::realpath(path.c_str(), nullptr);
  if (!real) return {};
  std::string out(real);
  std::free(real);
  struct stat st;
  if (::stat(out.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return {};
  return out;
}

bool relative(const std::string& path) { return !path.empty() && path[0] != '/'; }

bool has_relative_layer(const OverlayMount& m) {
  if (relative(m.upper) || relative(m.work)) return true;
  for (const std::string& lower : m.lowers) {
    if (relative(lower)) return true;
  }
  return false;
}

std::string parent_of(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
}

bool entry_in(const std::string& dir, const std::string& name) {
  struct stat st;
  return ::lstat(host_join(dir, name).c_str(), &st) == 0;
}

// A few entries of the overlay's own top directory: each comes from one of
// its layers. Enough to tell its layers from lookalikes.
std::vector<std::string> some_entries(const std::string& dir) {
  constexpr size_t kEnough = 16;
  std::vector<std::string> names;
  DIR* d = ::opendir(dir.c_str());
  if (!d) return names;
  while (names.size() < kEnough) {
    const dirent* e = ::readdir(d);
    if (!e) break;
    std::string name = e->d_name;
    if (name != "." && name != "..") names.push_back(std::move(name));
  }
  ::closedir(d);
  return names;
}

// The upper and lower directories of `m`, its relative layer paths taken
// from `base`: nothing unless every layer is a directory there, outside the
// overlay itself, its work directory holds overlay's own entries, and each
// of `entries` (of the mount point) is in one of them.
std::optional<std::vector<std::string>> layers_from(const OverlayMount& m, const std::string& base,
                                                    const std::vector<std::string>& entries) {
  auto place = [&](const std::string& layer) {
    std::string dir = directory(relative(layer) ? host_join(base, layer) : layer);
    return contains(m.mount_point, dir) ? std::string() : dir;
  };
  std::vector<std::string> dirs;
  for (const std::string* layer : {&m.upper, &m.work}) {
    if (layer->empty()) continue;
    dirs.push_back(place(*layer));
    if (dirs.back().empty()) return std::nullopt;
  }
  if (!m.work.empty()) {
    if (!entry_in(dirs.back(), "work") && !entry_in(dirs.back(), "index")) return std::nullopt;
    dirs.pop_back();
  }
  for (const std::string& lower : m.lowers) {
    dirs.push_back(place(lower));
    if (dirs.back().empty()) return std::nullopt;
  }
  for (const std::string& name : entries) {
    bool found = false;
    for (const std::string& d : dirs) found = found || entry_in(d, name);
    if (!found) return std::nullopt;
  }
  return dirs;
}

// The upper and lower directories of `m` (canonical; an absolute one that
// is missing, empty), or nothing when relative ones cannot be placed: they
// must be found from the mount point or from exactly one directory above.
std::optional<std::vector<std::string>> layer_dirs(const OverlayMount& m) {
  std::vector<std::string> dirs;
  if (!has_relative_layer(m)) {
    if (!m.upper.empty()) dirs.push_back(directory(m.upper));
    for (const std::string& lower : m.lowers) dirs.push_back(directory(lower));
    return dirs;
  }
  std::vector<std::string> entries = some_entries(m.mount_point);
  std::optional<std::vector<std::string>> found;
  for (std::string base = m.mount_point;; base = parent_of(base)) {
    if (auto placed = layers_from(m, base, entries)) {
      if (found) return std::nullopt;
      found = std::move(placed);
    }
    if (base == "/") return found;
  }
}

bool bears_on(const std::string& dir, const std::map<char, std::string>& roots) {
  for (const auto& [letter, root] : roots) {
    if (!dir.empty() && !root.empty() && (contains(root, dir) || contains(dir, root))) return true;
  }
  return false;
}

uint64_t fnv1a(uint64_t h, std::string_view bytes) {
  for (char c : bytes) {
    h ^= static_cast<unsigned char>(c);
    h *= 1099511628211ull;
  }
  return h;
}

constexpr uint64_t kFnvBasis = 14695981039346656037ull;

std::string read_mount_table() {
  std::string text;
  int fd = ::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return text;
  char buffer[16384];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  return text;
}

}  // namespace

std::vector<OverlayMount> overlay_mounts(std::string_view mountinfo) {
  std::vector<OverlayMount> mounts;
  for (std::string_view line : split(mountinfo, '\n')) {
    OverlayMount m;
    if (parse_line(line, m)) mounts.push_back(std::move(m));
  }
  return mounts;
}

void OverlayLayers::refresh(const std::map<char, std::string>& roots) {
  std::string table = read_mount_table();
  if (table != table_) refresh_from(table, roots);
}

void OverlayLayers::refresh_from(std::string_view mountinfo, const std::map<char, std::string>& roots) {
  table_.assign(mountinfo);
  dirs_.clear();
  unplaced_.clear();
  for (const OverlayMount& m : overlay_mounts(mountinfo)) {
    std::optional<std::vector<std::string>> layers = layer_dirs(m);
    if (!layers) {
      if (bears_on(m.mount_point, roots)) unplaced_.push_back(Dir{m.mount_point, m.id});
      continue;
    }
    layers->push_back(m.mount_point);
    bool bears = false;
    for (const std::string& d : *layers) bears = bears || bears_on(d, roots);
    if (!bears) continue;
    for (std::string& d : *layers) {
      if (!d.empty()) dirs_.push_back(Dir{std::move(d), m.id});
    }
  }
}

uint64_t OverlayLayers::layered_path(std::string_view host_path) const {
  const Dir* best = nullptr;
  for (const Dir& d : dirs_) {
    if (contains(d.path, host_path) && (!best || d.path.size() > best->path.size())) best = &d;
  }
  if (!best) return 0;
  std::string_view below = best->path == "/" ? host_path : host_path.substr(best->path.size());
  // FNV-1a over the overlay's number and the path below it. Two files that
  // came to share a number by chance would only go unpaired.
  char overlay[sizeof best->overlay];
  for (size_t i = 0; i < sizeof overlay; ++i) overlay[i] = static_cast<char>(best->overlay >> (8 * i));
  uint64_t h = fnv1a(fnv1a(kFnvBasis, std::string_view(overlay, sizeof overlay)), below);
  return h != 0 ? h : 1;
}

uint64_t OverlayLayers::unplaced_path(std::string_view host_path) const {
  if (unplaced_.empty()) return 0;
  uint64_t overlay = 0;
  size_t deepest = 0;
  for (const Dir& d : unplaced_) {
    if (d.path.size() >= deepest && contains(d.path, host_path) && host_path.size() > d.path.size()) {
      overlay = d.overlay;
      deepest = d.path.size();
    }
  }
  uint64_t h = fnv1a(kFnvBasis, host_path.substr(host_path.rfind('/') + 1));
  uint32_t name = static_cast<uint32_t>(h ^ (h >> 32));
  return overlay << 32 | (name != 0 ? name : 1);
}

}  // namespace platform
