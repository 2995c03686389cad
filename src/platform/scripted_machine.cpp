/*
 * Plays the part of the computer for a program under test: keys come from queues the test filled,
 * and what the program shows is recorded instead of displayed. run() installs the machine and
 * calls the program, which then comes back in through read_keystroke(), console_write(), idle()
 * and the like. All of these share one State, which the test reads afterwards. Ending the program
 * is an exception, so the program's stack unwinds and run() gets control back in the same process.
 * File calls go through the scripted faults to the drives.
 */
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
  // 0 to 255 from terminate(), or the negative kScriptExhausted.
  int status;
};

// One hundredth of a second, the finest step time_of_day() can show, so a single idle() already
// changes the time.
constexpr long kIdleMs = 10;
// 8,640,000; the L keeps the product in long from its first factor on.
constexpr long kDayHundredths = 24L * 60 * 60 * 100;

using Step = std::variant<Keystroke, std::function<void()>>;

// A grey key with no modifier.
Keystroke grey_key(const ExtendedKey& key) { return Keystroke{key.plain, key.ch}; }

// The default handler: it ends the whole process, since run() has no other way to make a test fail
// by itself.
void abort_on_steps_left(const std::string& what) {
  std::fprintf(stderr, "ScriptedMachine: %s\n", what.c_str());
  std::abort();
}

// One for the whole process, not per machine: a handler stays in force for later machines until it
// is replaced.
ScriptedMachine::StepsLeftHandler steps_left_handler = abort_on_steps_left;

// Both codes are given as numbers because the character may be 0 or unprintable.
std::string describe(Keystroke k) {
  return "the key with scan code " + std::to_string(k.scan) + ", character " + std::to_string(k.ch);
}

// What is still queued, for the failure message; empty when nothing is.
std::string steps_left(const std::deque<Step>& script, const std::deque<Keystroke>& typed_ahead) {
  // Keys typed ahead are reported first, as they would have been delivered first; steps left in
  // the script then go unmentioned.
  if (!typed_ahead.empty()) {
    return "the program ended with " + std::to_string(typed_ahead.size()) +
           " key(s) typed ahead and neither read nor flushed; the first is " +
           describe(typed_ahead.front());
  }
  if (script.empty()) return {};
  // Null when the first step is an action, which has nothing to describe.
  const auto* k = std::get_if<Keystroke>(&script.front());
  return "the program ended with " + std::to_string(script.size()) +
         " scripted step(s) not taken; the first is " + (k ? describe(*k) : "an action");
}

}  // namespace

// Defined here so that the header needs neither the queues nor the step type.
struct ScriptedMachine::State {
  State(const Options& o, FileServices& drives) : options(o), faults(drives) {}

  Options options;
  ConsoleDevice screen;
  std::string output;
  std::vector<std::string> focus_log;
  std::vector<PairFocus> pair_log;
  std::vector<std::string> notices;
  std::vector<Gloss> gloss_log;
  Gloss current_gloss = Gloss::kNone;
  std::vector<std::string> drives_too_large;
  long clock_ms = 0;
  int keys_waited = 0;
  std::deque<Step> script;
  std::deque<Keystroke> typed_ahead;
  ScriptedFaults faults;
};

// The base comes first because State's faults are built on the drives() it provides.
ScriptedMachine::ScriptedMachine(Options options)
    : HostMachine(options.drives, options.current_dir, options.ems_kib),
      state_(std::make_unique<State>(options, drives())) {
  // Only now do the faults exist to be put in front; until this call the base serves files without
  // them.
  serve_files_through(state_->faults);
}

// Defaulted here, where State is complete, as unique_ptr needs it to be for deletion.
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

// Any exception other than RunEnded passes through to the caller, and the check for steps left is
// then skipped.
int ScriptedMachine::run(const std::function<void()>& entry) {
  install_machine(this);
  // Stands unless a RunEnded is caught, that is, when entry simply returns.
  int status = kReturned;
  try {
    entry();
  } catch (const RunEnded& end) {
    status = end.status;
  }
  // Finds nothing after kScriptExhausted, which is thrown only once both queues are empty; it
  // matters when the program ended or returned early.
  std::string left = steps_left(state_->script, state_->typed_ahead);
  if (!left.empty()) steps_left_handler(left);
  return status;
}

// The handler must not be null: run() calls it unchecked.
ScriptedMachine::StepsLeftHandler ScriptedMachine::on_steps_left(StepsLeftHandler handler) {
  StepsLeftHandler previous = steps_left_handler;
  steps_left_handler = handler;
  return previous;
}

// The references lead into the live State: they show what later calls add and last as long as the
// machine.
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

// Kept twice: as the cells the bytes produce and as the bytes themselves, so a test can check
// either.
void ScriptedMachine::console_write(const char* bytes, size_t n) {
  state_->screen.feed(bytes, n);
  state_->output.append(bytes, n);
}

void ScriptedMachine::focus_on(const char* dos_path) {
  state_->focus_log.emplace_back(dos_path);
  // Only the gloss in force is reset; gloss_log gets no entry for it.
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

// Keys typed ahead come first; otherwise the script's actions run until its
// next key.
Keystroke ScriptedMachine::read_keystroke() {
  State& s = *state_;
  // Counted before anything is delivered, so the wait that ends the run counts too.
  ++s.keys_waited;
  for (;;) {
    // Looked at again after each action: a key that an action types ahead is delivered in this
    // same wait, before the script's next key.
    if (!s.typed_ahead.empty()) {
      Keystroke k = s.typed_ahead.front();
      s.typed_ahead.pop_front();
      return k;
    }
    if (s.script.empty()) throw RunEnded{kScriptExhausted};
    // Taken off the queue before it runs, so that an action may add steps to the script, and one
    // that throws is not reported as still queued.
    Step step = std::move(s.script.front());
    s.script.pop_front();
    if (auto* k = std::get_if<Keystroke>(&step)) return *k;
    std::get<std::function<void()>>(step)();
  }
}

// Keys still in the script survive, as the program has not been sent them yet.
void ScriptedMachine::flush_keyboard() { state_->typed_ahead.clear(); }

// Works in hundredths since midnight. From the default start 12:00:00.30, 700 ms on the clock make
// 4,320,030 + 70 = 4,320,100, which splits into 12:00:01.00. The remainder by a day turns
// 23:59:59.99 plus 10 ms into 0:00:00.00.
TimeOfDay ScriptedMachine::time_of_day() {
  const TimeOfDay& t = state_->options.start_time;
  long h = ((t.hour * 60L + t.minute) * 60 + t.second) * 100 + t.hundredths;
  h = (h + state_->clock_ms / 10) % kDayHundredths;
  return TimeOfDay{static_cast<int>(h / 360000), static_cast<int>(h / 6000 % 60),
                   static_cast<int>(h / 100 % 60), static_cast<int>(h % 100)};
}

// The only place the clock moves: no real time is spent, and a program that never idles sees time
// stand still.
void ScriptedMachine::idle() { state_->clock_ms += kIdleMs; }

// The mask keeps the status at 0 to 255 (256 becomes 0), so it cannot be mistaken for the negative
// values run() reports itself.
void ScriptedMachine::terminate(int status) { throw RunEnded{status & 0xFF}; }

Keystroke key_char(char c) {
  // Unsigned first, or a byte from 0x80 up could turn negative and lose its value.
  auto u = static_cast<unsigned char>(c);
  // Bytes outside printable ASCII get scan code 0 and keep their value: 0x82 becomes scan 0,
  // character 130.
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
  // Any other number gives an empty Keystroke, which also keeps the index below within F1 to F12.
  if (n < 1 || n > 12) return Keystroke{};
  return Keystroke{kFunctionKeys[static_cast<size_t>(n - 1)].plain, 0};
}

}  // namespace platform
