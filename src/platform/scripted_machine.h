// The machine for tests: real temporary directories as drives (through the
// same HostDrives as the real machine), scripted keys, a chosen amount of
// expanded memory, a controllable clock, injected failures and races
// (ScriptedFaults, in front of the drives). A
// whole run of the program happens in-process; afterwards the test reads the
// screen cells, the raw byte stream, the exit status and the files.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/console_device.h"
#include "platform/expanded_memory.h"
#include "platform/host_machine.h"
#include "platform/scripted_faults.h"

namespace platform {

class ScriptedMachine : public HostMachine {
 public:
  // Exit status reported by run() when the program waited for a key after
  // the script had run out.
  static constexpr int kScriptExhausted = -1000;
  // Reported by run() when entry returned without ending the program.
  static constexpr int kReturned = -1001;

  struct Options {
    std::map<char, std::string> drives;  // letter -> host directory
    std::string current_dir;             // host directory the run starts in
    long ems_kib = ExpandedMemory::kDefaultKib;  // 0 = no expanded-memory manager
    TimeOfDay start_time{12, 0, 0, 30};
  };

  explicit ScriptedMachine(Options options);
  ~ScriptedMachine() override;

  // Script. Each step is taken when the program next waits for a keystroke:
  // actions run, then one key is delivered. Keys typed ahead go straight into
  // the type-ahead buffer (and so are lost to a flush).
  void key(Keystroke k);
  void keys(const std::vector<Keystroke>& ks);
  void action(std::function<void()> step);
  void type_ahead(Keystroke k);

  // Failures and races in front of the file services, as ScriptedFaults
  // takes them.
  using Op = ScriptedFaults::Op;
  void fail(Op op, const std::string& path_part, int error = kDosAccessDenied, int times = -1, int host_errno = 0);
  void before(Op op, const std::string& path_part, std::function<void()> step);

  // Runs entry (the program) with this machine installed until it
  // terminates; returns the exit status (255 for -1), kScriptExhausted or
  // kReturned. The machine stays installed afterwards. A program that ends
  // with scripted steps or typed-ahead keys still queued is reported to the
  // steps-left handler.
  int run(const std::function<void()>& entry);

  // A run that ends before its script does would skip whatever checks the
  // remaining steps hold, so it must not pass silently: the test support
  // installs a handler that fails the test. Without one, run() prints what
  // was left and aborts. Returns the handler it replaces.
  using StepsLeftHandler = void (*)(const std::string& what);
  static StepsLeftHandler on_steps_left(StepsLeftHandler handler);

  // Inspection.
  const ConsoleDevice& screen() const;
  const std::string& output() const;  // every byte written to the console
  // Every path focus_on was given, and every copy focus_on_pair was, in
  // order.
  const std::vector<std::string>& focus_log() const;
  // Every focus_on_pair, in order.
  struct PairFocus {
    std::string copy, partner, place;
    bool operator==(const PairFocus&) const = default;
  };
  const std::vector<PairFocus>& pair_log() const;
  // Every notice, in order; one on a path as "PATH: text".
  const std::vector<std::string>& notices() const;
  // Every box named by gloss, in order, kNone included.
  const std::vector<Gloss>& gloss_log() const;
  // The box in force as the real machine takes it: the last one named,
  // kNone after a focus_on or focus_on_pair.
  Gloss current_gloss() const;
  // Every drive named by drive_too_large, in order.
  const std::vector<std::string>& drives_too_large() const;
  long clock_ms() const;              // time passed on the scripted clock
  int keys_waited() const;            // how many times the program waited
  // ems_free_pages() and ems_total_pages() tell what the run left claimed.

  // Machine: what the scripted machine does itself; the file services and
  // expanded memory are HostMachine's, with the faults in front.
  void console_write(const char* bytes, size_t n) override;
  // Every screen may be seen.
  bool paint_due() override { return true; }
  void focus_on(const char* dos_path) override;
  void focus_on_pair(const char* copy_path, const char* partner_path, const char* place) override;
  void notice(const char* text) override;
  void gloss(Gloss kind) override;
  void drive_too_large(const char* drive) override;
  void notice_on(const char* dos_path, const char* text) override;
  Keystroke read_keystroke() override;
  void flush_keyboard() override;
  TimeOfDay time_of_day() override;
  void idle() override;
  [[noreturn]] void terminate(int status) override;

 protected:
  // The file services with the scripted faults in front, for a test's own
  // machine to put more in front of (HostMachine::serve_files_through).
  FileServices& scripted_files();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Keystrokes as the BIOS reports them, for scripts.
Keystroke key_char(char c);  // a printable ASCII key, its scan code and character
Keystroke key_enter();
Keystroke key_esc();
Keystroke key_space();
Keystroke key_tab();
Keystroke key_backspace();
Keystroke key_up();
Keystroke key_down();
Keystroke key_left();
Keystroke key_right();
Keystroke key_home();
Keystroke key_end();
Keystroke key_insert();
Keystroke key_delete();
Keystroke key_page_up();
Keystroke key_page_down();
Keystroke key_function(int n);  // F1-F12

}  // namespace platform
