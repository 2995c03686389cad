// Times the scan of a generated 1024-directory drive through the program's
// own code: scan_tree, then one side's list and pane lines, on the scripted
// machine (the console goes into its cell model only).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/startup.h"
#include "catalogue/dir_lists.h"
#include "catalogue/tree_scan.h"
#include "platform/scripted_machine.h"
#include "state/shared_state.h"

namespace fs = std::filesystem;

namespace {

constexpr int kRuns = 20;

// 31 directories under the root and 32 under each of them: 1024 with the
// root.
std::string make_tree() {
  std::string pattern = (fs::temp_directory_path() / "futago-bench-XXXXXX").string();
  if (!mkdtemp(pattern.data())) {
    perror("mkdtemp");
    exit(1);
  }
  for (int a = 0; a < 31; ++a) {
    for (int b = 0; b < 32; ++b) {
      char name[32];
      snprintf(name, sizeof name, "DIR%02d/SUB%02d", a, b);
      fs::create_directories(fs::path(pattern) / name);
    }
  }
  return pattern;
}

}  // namespace

int main() {
  std::string root = make_tree();
  platform::ScriptedMachine::Options options;
  options.drives['C'] = root;
  options.current_dir = root;
  platform::ScriptedMachine machine(options);
  double total_ms = 0;
  int directories = 0;
  machine.run([&] {
    init_program();
    for (int run = 0; run < kRuns; ++run) {
      auto start = std::chrono::steady_clock::now();
      scan_tree(start_drive);
      build_side_list(kSource);
      build_tree_lines(kSource);
      auto end = std::chrono::steady_clock::now();
      total_ms += std::chrono::duration<double, std::milli>(end - start).count();
    }
    directories = dir_count(kSource);
  });
  fs::remove_all(root);
  printf("scan of %d directories: %.2f ms per scan (%d runs)\n", directories, total_ms / kRuns, kRuns);
  return directories == 1024 ? 0 : 1;
}
