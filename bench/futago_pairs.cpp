// futago's own searches over two host directories, without a terminal, for
// comparison with other duplicate finders:
//
//   futago_pairs SRC DST   the cross-directory search, every directory of
//                          SRC against every directory of DST
//   futago_pairs DIR       the single-directory search (also when SRC = DST)
//
// It goes the program's way, through its own start-up and drive change: SRC
// is drive C: and the start drive, scanned and listed on both sides; the
// target side changes to DST, drive D:; every directory of both sides is
// marked, as Home does (one directory: its root alone), and the search
// runs. Each
// pair found is printed as "SOURCE_HOST_PATH TARGET_HOST_PATH"; the time and
// the peak memory go to stderr.
#include <sys/resource.h>

#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unordered_map>

#include "app/main_screen.h"
#include "app/startup.h"
#include "catalogue/dir_lists.h"
#include "headless_machine.h"
#include "platform/dos_names.h"
#include "platform/file_services.h"
#include "platform/host_paths.h"
#include "search/marked_search.h"
#include "search/pair_table.h"
#include "state/shared_state.h"

namespace {

std::string absolute(const char* path) {
  char real[PATH_MAX];
  if (!realpath(path, real)) {
    perror(path);
    std::exit(2);
  }
  return real;
}

void mark_all(int side) {
  for (int d = 0; d < pane[side].count; ++d) pane[side].marks[d] = 1;
}

// The host directory and names behind a DOS directory, looked up once.
struct HostDir {
  std::string path;
  std::unordered_map<std::string, std::string> names;
};

// The directories looked up are kept while their paths take at most this
// much: the paths of a deep tree grow with the square of its depth.
constexpr size_t kMostKeptPathBytes = 4 << 20;

std::string host_path_of_pair(HeadlessMachine& m, int side, int k) {
  static std::unordered_map<std::string, HostDir> dirs;
  static size_t kept_bytes = 0;
  char dir[kDirPathBytes];
  read_dir_path(side, pairs.dir(side, k), dir, sizeof dir);
  auto found = dirs.find(dir);
  if (found == dirs.end()) {
    if (kept_bytes > kMostKeptPathBytes) {
      dirs.clear();
      kept_bytes = 0;
    }
    found = dirs.try_emplace(dir).first;
    if (!m.drives().host_names(dir, found->second.path, found->second.names)) {
      fprintf(stderr, "futago_pairs: %s is gone\n", dir);
      std::exit(1);
    }
    kept_bytes += found->first.size() + found->second.path.size();
  }
  char name[kNameFieldBytes];
  pairs.read_name(side, k, name);
  auto host = found->second.names.find(platform::canonical_dos_name(name));
  if (host == found->second.names.end()) {
    fprintf(stderr, "futago_pairs: %s\\%s is gone\n", dir, name);
    std::exit(1);
  }
  return platform::host_join(found->second.path, host->second);
}

// The search lets go of the directories it held as it ends; here they are
// let go of only once its pairs are told, whose paths walk them again.
class HeldUntilTold : public platform::FileServicesFront {
 public:
  using FileServicesFront::FileServicesFront;
  void hold_directories(bool on) override {
    if (on) behind().hold_directories(true);
  }
  void let_go() { behind().hold_directories(false); }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) {
    fprintf(stderr, "usage: futago_pairs SRC [DST]\n");
    return 2;
  }
  auto start = std::chrono::steady_clock::now();
  std::string source = absolute(argv[1]);
  std::string target = argc == 3 ? absolute(argv[2]) : source;
  bool single = source == target;
  HeadlessMachine m({{'C', source}, {'D', target}}, source);
  platform::install_machine(&m);
  HeldUntilTold held(m.drives());
  m.serve_files_through(held);
  init_program();
  start_main_screen();
  if (!single) change_side_drive(kTarget, "D:");
  if (single) {
    pane[kSource].marks[0] = pane[kTarget].marks[0] = 1;
    search_single_dir();
  } else {
    mark_all(kSource);
    mark_all(kTarget);
    search_cross();
  }
  for (int k = 0; k < pairs.count(); ++k) {
    printf("%s %s\n", host_path_of_pair(m, kSource, k).c_str(),
           host_path_of_pair(m, kTarget, k).c_str());
  }
  held.let_go();
  fflush(stdout);
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  fprintf(stderr, "futago_pairs: %d pairs, %.3f s, %ld KiB peak\n", pairs.count(), seconds, usage.ru_maxrss);
  // What the run built up is left to the end of the process.
  std::_Exit(0);
}
