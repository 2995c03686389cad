// Times the cross-directory search through the program's own code, with the
// Linux file layer behind the drives and no terminal (the console goes into
// its cell model only), on generated directories of 2000 + 2000 files.
// Each case is generated and searched in child processes of their own, so
// that the peak memory is the search's alone.
//
//   search_bench [WORK_DIR]    (fixtures go into a temporary directory there)
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "app/main_screen.h"
#include "app/startup.h"
#include "catalogue/dir_lists.h"
#include "headless_machine.h"
#include "platform/machine.h"
#include "search/marked_search.h"
#include "search/pair_table.h"
#include "state/shared_state.h"

namespace fs = std::filesystem;

namespace {

std::mt19937_64 rng(20261220);

std::string random_bytes(size_t n) {
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(rng());
  return s;
}

// File i of a directory, its name starting with the side's letter.
void write_file(const fs::path& dir, char letter, int i, const std::string& contents) {
  char name[16];
  snprintf(name, sizeof name, "%c%d", letter, i);
  std::ofstream(dir / name, std::ios::binary) << contents;
}

struct Case {
  const char* name;
  int files;  // per side
  const char* note;
  void (*make)(const fs::path& src, const fs::path& dst, int files);
};

// Every size occurs once over both sides: no candidates at all.
void make_unique(const fs::path& src, const fs::path& dst, int files) {
  for (int i = 0; i < files; ++i) {
    write_file(src, 'S', i, std::string(1000 + 2 * i, 's'));
    write_file(dst, 'T', i, std::string(1001 + 2 * i, 't'));
  }
}

// One size everywhere, every source file differing from every target file
// in its last byte: each of the files x files candidates is read to its end.
constexpr size_t kSameSize = 64;
void make_same_size(const fs::path& src, const fs::path& dst, int files) {
  std::string body = random_bytes(kSameSize);
  for (int i = 0; i < files; ++i) {
    body.back() = 'a';
    write_file(src, 'S', i, body);
    body.back() = 'b';
    write_file(dst, 'T', i, body);
  }
}

// Random sizes up to 64 KiB; 500 target files are copies of source files.
void make_duplicates(const fs::path& src, const fs::path& dst, int files) {
  std::vector<std::string> sources;
  for (int i = 0; i < files; ++i) {
    sources.push_back(random_bytes(1 + rng() % 65536));
    write_file(src, 'S', i, sources.back());
  }
  for (int i = 0; i < files; ++i) {
    std::string contents = i < 500 ? sources[rng() % sources.size()] : random_bytes(1 + rng() % 65536);
    write_file(dst, 'T', i, contents);
  }
}

int dir_number(int side, const char* path) {
  char p[256];
  for (int d = 0; d < pane[side].count; ++d) {
    read_dir_path(side, d, p, sizeof p);
    if (strcmp(p, path) == 0) return d;
  }
  return -1;
}

// In the child: the program's start-up state on drive C, both sides
// listing it, SRC marked on the source side and DST on the target side.
void run_case(const Case& c, const fs::path& root) {
  HeadlessMachine m({{'C', root.string()}}, root.string());
  platform::install_machine(&m);
  init_program();
  start_main_screen();
  pane[kSource].marks[dir_number(kSource, "C:\\SRC")] = 1;
  pane[kTarget].marks[dir_number(kTarget, "C:\\DST")] = 1;

  auto start = std::chrono::steady_clock::now();
  search_cross();
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  printf("%-10s %5d + %-5d %6d pairs %9.3f s %8ld KiB peak%s%s\n", c.name, c.files, c.files, pairs.count(), seconds,
         usage.ru_maxrss, *c.note ? "  " : "", c.note);
  fflush(stdout);
  stream_release();
}

template <typename F>
bool in_child(F work) {
  pid_t child = fork();
  if (child == 0) {
    work();
    std::_Exit(0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  fs::path work = argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path();
  std::string pattern = (work / "futago-bench-XXXXXX").string();
  if (!mkdtemp(pattern.data())) {
    perror("mkdtemp");
    return 1;
  }
  fs::path base = pattern;
  const Case cases[] = {
      {"unique", 2000, "", make_unique},
      {"samesize", 2000, "", make_same_size},
      {"dups", 2000, "", make_duplicates},
  };
  int status = 0;
  for (const Case& c : cases) {
    fs::path root = base / c.name;
    fs::create_directories(root / "SRC");
    fs::create_directories(root / "DST");
    if (!in_child([&] { c.make(root / "SRC", root / "DST", c.files); }) || !in_child([&] { run_case(c, root); })) {
      fprintf(stderr, "%s: the case did not finish\n", c.name);
      status = 1;
    }
    fs::remove_all(root);
  }
  fs::remove_all(base);
  return status;
}
