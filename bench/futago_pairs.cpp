// futago's own searches over two host directories, without a terminal, for
// comparison with other duplicate finders:
//
//   futago_pairs SRC DST   the cross-directory search, SRC against DST
//   futago_pairs DIR       the single-directory search (also when SRC = DST)
//
// It goes the program's way: SRC is drive C: and the start drive, scanned
// and listed on both sides; DST becomes drive D: on the target side, scanned
// as a drive change does; the roots are marked and the search runs. Each
// pair found is printed as "SOURCE_HOST_PATH TARGET_HOST_PATH"; the time and
// the peak memory go to stderr.
#include <sys/resource.h>

#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/shared_state.h"
#include "app/startup.h"
#include "catalogue/dir_lists.h"
#include "catalogue/tree_scan.h"
#include "headless_machine.h"
#include "search/cross_search.h"
#include "search/pair_table.h"
#include "search/single_search.h"

namespace {

std::string absolute(const char* path) {
  char real[PATH_MAX];
  if (!realpath(path, real)) {
    perror(path);
    std::exit(2);
  }
  return real;
}

// The side lists the drive, freshly scanned, with its root marked.
void list_drive(int side, const char* drive) {
  scan_tree(drive);
  memcpy(pane[side].drive, drive, 3);
  build_side_list(side);
  pane[side].count = dir_count(side);
  build_tree_lines(side);
  pane[side].marks[0] = 1;
}

std::string host_path_of_pair(HeadlessMachine& m, int side, int k) {
  char dir[kDirPathBytes];
  read_dir_path(side, side == kSource ? pair_dirs[k].source : pair_dirs[k].target, dir, sizeof dir);
  char name[kNameFieldBytes];
  read_pair_name(side, k, name);
  return m.drives().host_path((std::string(dir) + "\\" + name).c_str());
}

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
  auto lap = [&](const char* what) { static auto t0 = std::chrono::steady_clock::now(); auto t = std::chrono::steady_clock::now(); fprintf(stderr, "%s %.2f ms\n", what, std::chrono::duration<double, std::milli>(t - t0).count()); t0 = t; };
  lap("start");
  init_program();
  lap("init");
  list_drive(kSource, "C:");
  lap("scan C");
  list_drive(kTarget, single ? "C:" : "D:");
  lap("scan D");
  if (single) {
    search_single_dir();
  } else {
    search_cross();
  }
  lap("search");
  for (int k = 0; k < pair_count; ++k) {
    printf("%s %s\n", host_path_of_pair(m, kSource, k).c_str(), host_path_of_pair(m, kTarget, k).c_str());
  }
  fflush(stdout);
  lap("output");
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  fprintf(stderr, "futago_pairs: %d pairs, %.3f s, %ld KiB peak\n", pair_count, seconds, usage.ru_maxrss);
  stream_release();
  return 0;
}
