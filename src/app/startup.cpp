#include "app/startup.h"

#include <cstdio>
#include <cstring>

#include "app/main_screen.h"
#include "catalogue/panes.h"
#include "catalogue/tree_scan.h"
#include "console/output.h"
#include "platform/machine.h"
#include "search/pair_table.h"
#include "state/shared_state.h"
#include "streams/streams.h"

namespace {

constexpr int kMaxStreams = 64;

// The streams in the order they are created, with their capacities; the
// pair table's three come last.
struct StreamPlan {
  StreamHandle* handle;
  int32_t capacity;
};

const StreamPlan kStreamPlan[] = {
    {&catalogue_stream, kMaxPathStreamBytes},
    {&dir_path_stream[kSource], kMaxPathStreamBytes},
    {&dir_path_stream[kTarget], kMaxPathStreamBytes},
    {&pane_line_stream[kSource], 35000},
    {&pane_line_stream[kTarget], 35000},
    {&size_text_stream[kSource], 20480},
    {&size_text_stream[kTarget], 20480},
    {&file_name_stream[kSource], 30720},
    {&file_name_stream[kTarget], 30720},
};
static_assert(kMaxPathStreamBytes <= kMaxStreamCapacity);

// A run starts from the state of a freshly loaded program, whatever an
// earlier run in the same process left behind.
void clear_shared_state() {
  memset(pane, 0, sizeof pane);
  current_side = 0;
  memset(start_drive, 0, sizeof start_drive);
  for (const StreamPlan& s : kStreamPlan) *s.handle = -1;
  pairs.reset();
}

// The message goes where the cursor stands, after the please-wait text; the
// banner stays on screen with it.
[[noreturn]] void fail_start(const char* message) {
  con_printf("%s", message);
  stream_release();
  dos::terminate(-1);
}

constexpr char kNoRoom[] = "ＥＭＳメモリが足りません\n";

void create_streams() {
  for (const StreamPlan& s : kStreamPlan) {
    *s.handle = stream_create(s.capacity);
    if (*s.handle == -1) fail_start(kNoRoom);
  }
  if (!pairs.create_streams()) fail_start(kNoRoom);
}

// The drive letter and colon of the current directory; empty texts when its
// path does not fit the buffer.
void read_start_drive() {
  char path[64];
  if (dos::get_current_dir(path, sizeof path) != 0) return;
  start_drive[0] = path[0];
  start_drive[1] = path[1];
  start_drive[2] = '\0';
  for (PaneState& p : pane) memcpy(p.drive, start_drive, sizeof p.drive);
}

void clock_text(char* out, size_t size) {
  dos::TimeOfDay t = dos::time_of_day();
  snprintf(out, size, "%02d:%02d:%02d", t.hour, t.minute, t.second);
}

void wait_clock_change() {
  char reference[16];
  char now[16];
  clock_text(reference, sizeof reference);
  do {
    dos::idle();
    clock_text(now, sizeof now);
  } while (strcmp(now, reference) == 0);
}

[[noreturn]] void shut_down() {
  con_printf("\e[0m\e[2J\e[>5l\e[>1l");
  dos::terminate(stream_release());
}

}  // namespace

void futago_main() {
  con_printf("\e[2J\e[>5h\e[>1h");
  clear_shared_state();
  show_startup_banner();
  init_program();
  run_main_screen();
  shut_down();
}

void show_startup_banner() {
  dos::gloss(dos::Gloss::kStartup);
  draw_report_box();
  goto_xy(27, 6);
  con_printf("\e[33mfutago  --  重複ファイル検索\e[0m");
  goto_xy(26, 7);
  con_printf("\e[33mtwo-pane duplicate file finder\e[0m");
  goto_xy(23, 9);
  con_printf("起動中です。しばらくお待ちください。");
}

void init_program() {
  if (stream_init(kMaxStreams) == -1) fail_start("ＥＭＳメモリが利用できません。\n");
  create_streams();
  read_start_drive();
  for (PaneState& p : pane) {
    p.cursor = 0;
    p.top = 0;
  }
  wait_clock_second();
}

void wait_clock_second() {
  wait_clock_change();
  wait_clock_change();
}
