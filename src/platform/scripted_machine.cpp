#include "platform/scripted_machine.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <variant>

namespace platform {
namespace {

// Ends a run: thrown by terminate() and by a wait with nothing left to
// deliver, caught by run().
struct RunEnded {
  int status;
};

constexpr long kIdleMs = 10;
constexpr long kDayHundredths = 24L * 60 * 60 * 100;

using Step = std::variant<Keystroke, std::function<void()>>;

// The grey cursor keys report character 0xE0 with their scan code.
Keystroke grey_key(uint8_t scan) { return Keystroke{scan, 0xE0}; }

void abort_on_steps_left(const std::string& what) {
  std::fprintf(stderr, "ScriptedMachine: %s\n", what.c_str());
  std::abort();
}

ScriptedMachine::StepsLeftHandler steps_left_handler = abort_on_steps_left;

std::string describe(Keystroke k) {
  return "the key with scan code " + std::to_string(k.scan) + ", character " + std::to_string(k.ch);
}

// What is still queued, for the failure message; empty when nothing is.
std::string steps_left(const std::deque<Step>& script, const std::deque<Keystroke>& typed_ahead) {
  if (!typed_ahead.empty()) {
    return "the program ended with " + std::to_string(typed_ahead.size()) +
           " key(s) typed ahead and neither read nor flushed; the first is " +
           describe(typed_ahead.front());
  }
  if (script.empty()) return {};
  const auto* k = std::get_if<Keystroke>(&script.front());
  return "the program ended with " + std::to_string(script.size()) +
         " scripted step(s) not taken; the first is " + (k ? describe(*k) : "an action");
}

}  // namespace

struct ScriptedMachine::State {
  State(const Options& o, FileServices& drives) : options(o), faults(drives) {}

  Options options;
  ConsoleDevice screen;
  std::string output;
  std::vector<std::string> focus_log;
  std::vector<PairFocus> pair_log;
  std::vector<std::string> notices;
  long clock_ms = 0;
  int keys_waited = 0;
  std::deque<Step> script;
  std::deque<Keystroke> typed_ahead;
  ScriptedFaults faults;
};

ScriptedMachine::ScriptedMachine(Options options)
    : HostMachine(options.drives, options.current_dir, options.ems_kib),
      state_(std::make_unique<State>(options, drives())) {
  serve_files_through(state_->faults);
}

ScriptedMachine::~ScriptedMachine() = default;

FileServices& ScriptedMachine::scripted_files() { return state_->faults; }

void ScriptedMachine::key(Keystroke k) { state_->script.emplace_back(k); }

void ScriptedMachine::keys(const std::vector<Keystroke>& ks) {
  for (Keystroke k : ks) key(k);
}

void ScriptedMachine::action(std::function<void()> step) {
  state_->script.emplace_back(std::move(step));
}

void ScriptedMachine::type_ahead(Keystroke k) { state_->typed_ahead.push_back(k); }

void ScriptedMachine::fail(Op op, const std::string& path_part, int error, int times, int host_errno) {
  state_->faults.fail(op, path_part, error, times, host_errno);
}

void ScriptedMachine::before(Op op, const std::string& path_part, std::function<void()> step) {
  state_->faults.before(op, path_part, std::move(step));
}

int ScriptedMachine::run(const std::function<void()>& entry) {
  install_machine(this);
  int status = kReturned;
  try {
    entry();
  } catch (const RunEnded& end) {
    status = end.status;
  }
  std::string left = steps_left(state_->script, state_->typed_ahead);
  if (!left.empty()) steps_left_handler(left);
  return status;
}

ScriptedMachine::StepsLeftHandler ScriptedMachine::on_steps_left(StepsLeftHandler handler) {
  StepsLeftHandler previous = steps_left_handler;
  steps_left_handler = handler;
  return previous;
}

const ConsoleDevice& ScriptedMachine::screen() const { return state_->screen; }
const std::string& ScriptedMachine::output() const { return state_->output; }
const std::vector<std::string>& ScriptedMachine::focus_log() const { return state_->focus_log; }
const std::vector<ScriptedMachine::PairFocus>& ScriptedMachine::pair_log() const { return state_->pair_log; }
const std::vector<std::string>& ScriptedMachine::notices() const { return state_->notices; }
long ScriptedMachine::clock_ms() const { return state_->clock_ms; }
int ScriptedMachine::keys_waited() const { return state_->keys_waited; }

void ScriptedMachine::console_write(const char* bytes, size_t n) {
  state_->screen.feed(bytes, n);
  state_->output.append(bytes, n);
}

void ScriptedMachine::focus_on(const char* dos_path) { state_->focus_log.emplace_back(dos_path); }

void ScriptedMachine::focus_on_pair(const char* copy_path, const char* partner_path, const char* place) {
  state_->focus_log.emplace_back(copy_path);
  state_->pair_log.push_back(PairFocus{copy_path, partner_path, place});
}

void ScriptedMachine::notice(const char* text) { state_->notices.emplace_back(text); }

void ScriptedMachine::notice_on(const char* dos_path, const char* text) {
  state_->notices.push_back(std::string(dos_path) + ": " + text);
}

// Keys typed ahead come first; otherwise the script's actions run until its
// next key.
Keystroke ScriptedMachine::read_keystroke() {
  State& s = *state_;
  ++s.keys_waited;
  for (;;) {
    if (!s.typed_ahead.empty()) {
      Keystroke k = s.typed_ahead.front();
      s.typed_ahead.pop_front();
      return k;
    }
    if (s.script.empty()) throw RunEnded{kScriptExhausted};
    Step step = std::move(s.script.front());
    s.script.pop_front();
    if (auto* k = std::get_if<Keystroke>(&step)) return *k;
    std::get<std::function<void()>>(step)();
  }
}

void ScriptedMachine::flush_keyboard() { state_->typed_ahead.clear(); }

TimeOfDay ScriptedMachine::time_of_day() {
  const TimeOfDay& t = state_->options.start_time;
  long h = ((t.hour * 60L + t.minute) * 60 + t.second) * 100 + t.hundredths;
  h = (h + state_->clock_ms / 10) % kDayHundredths;
  return TimeOfDay{static_cast<int>(h / 360000), static_cast<int>(h / 6000 % 60),
                   static_cast<int>(h / 100 % 60), static_cast<int>(h % 100)};
}

void ScriptedMachine::idle() { state_->clock_ms += kIdleMs; }

void ScriptedMachine::terminate(int status) { throw RunEnded{status & 0xFF}; }

Keystroke key_char(char c) {
  // Scan codes of the US layout for the printable ASCII characters 32-126.
  static constexpr uint8_t kScan[95] = {
      57, 2,  40, 4,  5,  6,  8,  40, 10, 11, 9,  13, 51, 12, 52, 53,  //  !"#$%&'()*+,-./
      11, 2,  3,  4,  5,  6,  7,  8,  9,  10,                          // 0-9
      39, 39, 51, 13, 52, 53, 3,                                       // :;<=>?@
      30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,              // A-M
      49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44,              // N-Z
      26, 43, 27, 7,  12, 41,                                          // [\]^_`
      30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,              // a-m
      49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44,              // n-z
      26, 43, 27, 41,                                                  // {|}~
  };
  auto u = static_cast<unsigned char>(c);
  if (u < 32 || u > 126) return Keystroke{0, u};
  return Keystroke{kScan[u - 32], u};
}

Keystroke key_enter() { return Keystroke{28, 13}; }
Keystroke key_esc() { return Keystroke{1, 27}; }
Keystroke key_space() { return Keystroke{57, 32}; }
Keystroke key_tab() { return Keystroke{15, 9}; }
Keystroke key_backspace() { return Keystroke{14, 8}; }
Keystroke key_up() { return grey_key(72); }
Keystroke key_down() { return grey_key(80); }
Keystroke key_left() { return grey_key(75); }
Keystroke key_right() { return grey_key(77); }
Keystroke key_home() { return grey_key(71); }
Keystroke key_end() { return grey_key(79); }
Keystroke key_insert() { return grey_key(82); }
Keystroke key_delete() { return grey_key(83); }
Keystroke key_page_up() { return grey_key(73); }
Keystroke key_page_down() { return grey_key(81); }

Keystroke key_function(int n) {
  if (n >= 1 && n <= 10) return Keystroke{static_cast<uint8_t>(58 + n), 0};
  if (n == 11 || n == 12) return Keystroke{static_cast<uint8_t>(122 + n), 0};
  return Keystroke{};
}

}  // namespace platform
