// The machine's own cost of listing directories, without futago's code:
// every subdirectory of DIR is opened, looked at, read for its names (and
// each entry looked at, with --stats, as a listing for a search does) and
// closed, by one thread and then by more, side by side. What the scans and
// listings of futago, which make these calls on their workers, are measured
// against.
//
//   listing_floor [--stats] DIR [THREADS...]   (threads: 1 2 4 8 by default)
//
// Prints the median of seven rounds, in microseconds a directory, after a
// round that is not counted.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <barrier>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kRounds = 7;
constexpr size_t kNamesBytes = 32768;

struct LinuxDirent {
  uint64_t inode;
  int64_t offset;
  unsigned short length;
  unsigned char type;
  char name[];
};

bool is_dot(const char* name) { return name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)); }

std::vector<std::string> subdirectories(int dirfd) {
  std::vector<std::string> names;
  DIR* d = ::fdopendir(::dup(dirfd));
  if (!d) return names;
  while (const dirent* e = ::readdir(d)) {
    if (e->d_type == DT_DIR && !is_dot(e->d_name)) names.emplace_back(e->d_name);
  }
  ::closedir(d);
  return names;
}

void list_one(int parent, const std::string& name, bool stats, char* buffer) {
  int fd = ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return;
  struct stat st;
  ::fstat(fd, &st);
  for (long got; (got = ::syscall(SYS_getdents64, fd, buffer, kNamesBytes)) > 0;) {
    for (long at = 0; stats && at < got;) {
      const auto* e = reinterpret_cast<const LinuxDirent*>(buffer + at);
      if (!is_dot(e->name)) ::fstatat(fd, e->name, &st, AT_SYMLINK_NOFOLLOW);
      at += e->length;
    }
  }
  ::close(fd);
}

// One round on `threads` threads: from the first to start to the last to
// end, in microseconds a directory.
double round_of(int parent, const std::vector<std::string>& dirs, bool stats, int threads) {
  std::atomic<size_t> next{0};
  std::barrier start(threads);
  std::vector<Clock::time_point> began(threads), ended(threads);
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t) {
    workers.emplace_back([&, t] {
      std::vector<char> buffer(kNamesBytes);
      start.arrive_and_wait();
      began[t] = Clock::now();
      for (size_t k; (k = next.fetch_add(1)) < dirs.size();) list_one(parent, dirs[k], stats, buffer.data());
      ended[t] = Clock::now();
    });
  }
  for (std::thread& w : workers) w.join();
  auto from = *std::min_element(began.begin(), began.end());
  auto to = *std::max_element(ended.begin(), ended.end());
  return std::chrono::duration<double, std::micro>(to - from).count() / static_cast<double>(dirs.size());
}

}  // namespace

int main(int argc, char** argv) {
  int arg = 1;
  bool stats = arg < argc && std::strcmp(argv[arg], "--stats") == 0;
  arg += stats;
  if (arg >= argc) {
    fprintf(stderr, "usage: listing_floor [--stats] DIR [THREADS...]\n");
    return 2;
  }
  int parent = ::open(argv[arg], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (parent < 0) {
    perror(argv[arg]);
    return 2;
  }
  std::vector<std::string> dirs = subdirectories(parent);
  if (dirs.empty()) {
    fprintf(stderr, "listing_floor: %s has no subdirectory\n", argv[arg]);
    return 2;
  }
  std::vector<int> counts;
  for (++arg; arg < argc; ++arg) counts.push_back(std::max(1, std::atoi(argv[arg])));
  if (counts.empty()) counts = {1, 2, 4, 8};
  for (int threads : counts) {
    round_of(parent, dirs, stats, threads);
    std::vector<double> rounds;
    for (int r = 0; r < kRounds; ++r) rounds.push_back(round_of(parent, dirs, stats, threads));
    std::sort(rounds.begin(), rounds.end());
    printf("%2d threads: %.2f us a directory (%.2f to %.2f), %zu directories%s\n", threads, rounds[kRounds / 2],
           rounds.front(), rounds.back(), dirs.size(), stats ? ", each entry looked at" : "");
  }
  return 0;
}
