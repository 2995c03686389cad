#include "platform/scripted_machine.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <variant>

#include "platform/pc_keyboard.h"

namespace platform {
namespace {

// Ends a run: thrown by terminate() and by a wait with nothing left to
// deliver, caught by run().
struct RunEnded {
  int status;
};

constexpr long kIdleMs = 10;
constexpr long kDayHundredths = 24L * 60 * 60 * 100;

struct Failure {
  ScriptedMachine::Op op;
  std::string path_part;
  int error;
  int times;  // -1: every time
  int host_errno;
};

struct Race {
  ScriptedMachine::Op op;
  std::string path_part;
  std::function<void()> step;
};

using Step = std::variant<Keystroke, std::function<void()>>;

// A grey key with no modifier.
Keystroke grey_key(const ExtendedKey& key) { return Keystroke{key.plain, key.ch}; }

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
  explicit State(const Options& o) : options(o) {}

  // Runs the first race of `op` that matches `path`, then gives the error of
  // the first live failure that matches, which it uses up once; 0 when none
  // matches.
  int intercept(Op op, const std::string& path) {
    for (auto it = races.begin(); it != races.end(); ++it) {
      if (it->op != op || path.find(it->path_part) == std::string::npos) continue;
      std::function<void()> step = std::move(it->step);
      races.erase(it);
      step();
      break;
    }
    return take_failure(op, path);
  }

  int take_failure(Op op, const std::string& path) {
    for (Failure& f : failures) {
      if (f.op != op || f.times == 0 || path.find(f.path_part) == std::string::npos) continue;
      if (f.times > 0) --f.times;
      reason = f.host_errno != 0 ? std::strerror(f.host_errno) : "";
      return f.error;
    }
    return 0;
  }

  Options options;
  ConsoleDevice screen;
  std::string output;
  std::vector<std::string> focus_log;
  std::vector<PairFocus> pair_log;
  std::vector<std::string> notices;
  std::vector<Gloss> gloss_log;
  Gloss current_gloss = Gloss::kNone;
  std::vector<std::string> drives_too_large;
  // Why the last file service that failed did.
  std::string reason;
  long clock_ms = 0;
  int keys_waited = 0;
  std::deque<Step> script;
  std::deque<Keystroke> typed_ahead;
  std::vector<Failure> failures;
  std::vector<Race> races;
  std::map<int, std::string> open_paths;   // handle -> the path it was opened by
  std::map<int, std::string> aside_paths;  // aside -> the path it was set aside from

  std::string set_aside_from(int aside) const {
    auto it = aside_paths.find(aside);
    return it == aside_paths.end() ? std::string() : it->second;
  }
};

ScriptedMachine::ScriptedMachine(Options options)
    : HostMachine(options.drives, options.current_dir, options.ems_kib), state_(std::make_unique<State>(options)) {}

ScriptedMachine::~ScriptedMachine() = default;

void ScriptedMachine::key(Keystroke k) { state_->script.emplace_back(k); }

void ScriptedMachine::keys(const std::vector<Keystroke>& ks) {
  for (Keystroke k : ks) key(k);
}

void ScriptedMachine::action(std::function<void()> step) {
  state_->script.emplace_back(std::move(step));
}

void ScriptedMachine::type_ahead(Keystroke k) { state_->typed_ahead.push_back(k); }

void ScriptedMachine::fail(Op op, const std::string& path_part, int error, int times, int host_errno) {
  state_->failures.push_back(Failure{op, path_part, error, times, host_errno});
}

void ScriptedMachine::before(Op op, const std::string& path_part, std::function<void()> step) {
  state_->races.push_back(Race{op, path_part, std::move(step)});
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
const std::vector<Gloss>& ScriptedMachine::gloss_log() const { return state_->gloss_log; }
Gloss ScriptedMachine::current_gloss() const { return state_->current_gloss; }
const std::vector<std::string>& ScriptedMachine::drives_too_large() const { return state_->drives_too_large; }
long ScriptedMachine::clock_ms() const { return state_->clock_ms; }
int ScriptedMachine::keys_waited() const { return state_->keys_waited; }

void ScriptedMachine::console_write(const char* bytes, size_t n) {
  state_->screen.feed(bytes, n);
  state_->output.append(bytes, n);
}

void ScriptedMachine::focus_on(const char* dos_path) {
  state_->focus_log.emplace_back(dos_path);
  state_->current_gloss = Gloss::kNone;
}

void ScriptedMachine::focus_on_pair(const char* copy_path, const char* partner_path, const char* place) {
  state_->focus_log.emplace_back(copy_path);
  state_->pair_log.push_back(PairFocus{copy_path, partner_path, place});
  state_->current_gloss = Gloss::kNone;
}

void ScriptedMachine::notice(const char* text) { state_->notices.emplace_back(text); }

void ScriptedMachine::gloss(Gloss kind) {
  state_->gloss_log.push_back(kind);
  state_->current_gloss = kind;
}

void ScriptedMachine::drive_too_large(const char* drive) { state_->drives_too_large.emplace_back(drive); }

void ScriptedMachine::notice_on(const char* dos_path, const char* text) {
  state_->notices.push_back(std::string(dos_path) + ": " + text);
}

const char* ScriptedMachine::failure_reason() { return state_->reason.c_str(); }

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

int ScriptedMachine::find_first(const char* pattern, uint8_t attr, FindData& out) {
  state_->reason.clear();
  if (int e = state_->intercept(Op::kFind, pattern)) return e;
  int e = drives().find_first(pattern, attr, out);
  state_->reason = drives().failure_reason();
  return e;
}

int ScriptedMachine::open_read(const char* path, int& handle) {
  state_->reason.clear();
  if (int e = state_->intercept(Op::kOpen, path)) return e;
  int e = drives().open_read(path, handle);
  if (e == kDosOk) state_->open_paths[handle] = path;
  state_->reason = drives().failure_reason();
  return e;
}

long ScriptedMachine::read(int handle, void* buffer, size_t n) {
  state_->reason.clear();
  auto it = state_->open_paths.find(handle);
  if (it != state_->open_paths.end() && state_->intercept(Op::kRead, it->second)) return -1;
  long got = drives().read(handle, buffer, n);
  state_->reason = drives().failure_reason();
  return got;
}

void ScriptedMachine::close(int handle) {
  state_->open_paths.erase(handle);
  drives().close(handle);
}

int ScriptedMachine::set_aside(const char* path, AsideFile& out) {
  state_->reason.clear();
  if (int e = state_->intercept(Op::kSetAside, path)) return e;
  int e = drives().set_aside(path, out);
  if (e == kDosOk) state_->aside_paths[out.id] = path;
  state_->reason = drives().failure_reason();
  return e;
}

int ScriptedMachine::delete_aside(const AsideFile& file) {
  state_->reason.clear();
  if (int e = state_->intercept(Op::kDelete, state_->set_aside_from(file.id))) return e;
  int e = drives().delete_aside(file);
  if (e == kDosOk) state_->aside_paths.erase(file.id);
  state_->reason = drives().failure_reason();
  return e;
}

int ScriptedMachine::put_back(const AsideFile& file) {
  state_->reason.clear();
  if (int e = state_->intercept(Op::kPutBack, state_->set_aside_from(file.id))) return e;
  state_->aside_paths.erase(file.id);
  int e = drives().put_back(file);
  state_->reason = drives().failure_reason();
  return e;
}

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
  auto u = static_cast<unsigned char>(c);
  if (u < 32 || u > 126) return Keystroke{0, u};
  return typed_key(u);
}

Keystroke key_enter() { return typed_key('\r'); }
Keystroke key_esc() { return kEscKey; }
Keystroke key_space() { return typed_key(' '); }
Keystroke key_tab() { return typed_key('\t'); }
Keystroke key_backspace() { return typed_key('\b'); }
Keystroke key_up() { return grey_key(kUp); }
Keystroke key_down() { return grey_key(kDown); }
Keystroke key_left() { return grey_key(kLeft); }
Keystroke key_right() { return grey_key(kRight); }
Keystroke key_home() { return grey_key(kHome); }
Keystroke key_end() { return grey_key(kEnd); }
Keystroke key_insert() { return grey_key(kInsert); }
Keystroke key_delete() { return grey_key(kDelete); }
Keystroke key_page_up() { return grey_key(kPageUp); }
Keystroke key_page_down() { return grey_key(kPageDown); }

Keystroke key_function(int n) {
  if (n < 1 || n > 12) return Keystroke{};
  return Keystroke{kFunctionKeys[static_cast<size_t>(n - 1)].plain, 0};
}

}  // namespace platform
