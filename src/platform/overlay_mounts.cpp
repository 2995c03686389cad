#include "platform/overlay_mounts.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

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
  m.mount_point = unescaped(f[4]);
  for (std::string_view option : split(f[dash + 3], ',')) add_option(option, m);
  return true;
}

// `path` is `dir` or lies below it.
bool contains(std::string_view dir, std::string_view path) {
  if (dir == "/") return !path.empty() && path[0] == '/';
  return path.substr(0, dir.size()) == dir && (path.size() == dir.size() || path[dir.size()] == '/');
}

// A layer given by a relative path was found from the mounter's current
// directory, which nothing tells now: it cannot be placed.
std::string canonical(const std::string& path) {
  if (path.empty() || path[0] != '/') return {};
  char* real = ::realpath(path.c_str(), nullptr);
  if (!real) return {};
  std::string out(real);
  std::free(real);
  return out;
}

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
  uint64_t number = 0;
  for (const OverlayMount& m : overlay_mounts(mountinfo)) {
    ++number;
    std::vector<std::string> dirs{m.mount_point};
    if (!m.upper.empty()) dirs.push_back(canonical(m.upper));
    for (const std::string& lower : m.lowers) dirs.push_back(canonical(lower));
    bool bears = false;
    for (const std::string& d : dirs) {
      for (const auto& [letter, root] : roots) {
        if (!d.empty() && !root.empty() && (contains(root, d) || contains(d, root))) bears = true;
      }
    }
    if (!bears) continue;
    for (std::string& d : dirs) {
      if (!d.empty()) dirs_.push_back(Dir{std::move(d), number});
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
  uint64_t h = 14695981039346656037ull;
  auto mix = [&h](unsigned char c) {
    h ^= c;
    h *= 1099511628211ull;
  };
  for (int shift = 0; shift < 64; shift += 8) mix(static_cast<unsigned char>(best->overlay >> shift));
  for (char c : below) mix(static_cast<unsigned char>(c));
  return h != 0 ? h : 1;
}

}  // namespace platform
