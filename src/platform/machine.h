// The stand-in machine: the DOS file services, the BIOS keyboard, the DOS/V
// console device, expanded memory, the clock and program termination, as the
// program sees them. Nothing outside src/platform/ talks to the host system;
// everything goes through the free functions below, which forward to the
// machine installed with install_machine().
//
// Two machines implement it: LinuxMachine (the real terminal and file system)
// and ScriptedMachine (tests: scripted keys, temporary drives, a controllable
// clock, fault injection), both on HostMachine (host_machine.h), which
// answers the file services (one interface, file_services.h) and expanded
// memory from the host; the real one paints its terminal through
// TerminalMachine (terminal_machine.h).
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/file_services.h"
#include "platform/gloss.h"

namespace platform {

// One BIOS keystroke: PC scan code and character code.
struct Keystroke {
  uint8_t scan = 0;
  uint8_t ch = 0;
};

struct TimeOfDay {
  int hour = 0, minute = 0, second = 0, hundredths = 0;
};

class Machine {
 public:
  virtual ~Machine() = default;

  // Console device: the one byte stream the program writes.
  virtual void console_write(const char* bytes, size_t n) = 0;
  // True when a write now may be seen: the real terminal is painted from
  // the console at most so often, and only the last screen before a paint
  // is ever shown. A search asks so as to draw its panes only for screens
  // that can be seen.
  virtual bool paint_due() = 0;
  // What the cursor is on: a directory, or a file ("C:\DIR\NAME.EXT"). It
  // tells the user nothing on the console; the real machine names the host
  // file or directory outside the DOS screen, since its 8.3 name may be an
  // alias.
  virtual void focus_on(const char* dos_path) = 0;
  // On the result screen: the copy the cursor is on (as focus_on names
  // it), the other copy of its pair, and where the pair stands in the list
  // as the user reads it ("pair 3 of 120"). The real machine shows the
  // partner and the place below the screen when it has rows to spare.
  virtual void focus_on_pair(const char* copy_path, const char* partner_path, const char* place) = 0;
  // A line for the user outside the DOS screen, such as what could not be
  // done and why (plain text). The real machine shows it where it names
  // the focus until the next key, and writes it on stderr when the program
  // ends, for a terminal with no row to spare.
  virtual void notice(const char* text) = 0;
  // A notice about a file or directory (a DOS path), which the real
  // machine names first, by its host path: "C: /home/u/big: 2,101 files".
  virtual void notice_on(const char* dos_path, const char* text) = 0;
  // The box the console shows now, until the next focus_on, focus_on_pair
  // or gloss (kNone: none). It tells the user nothing on the console; the
  // real machine gives its meaning in English outside the DOS screen.
  virtual void gloss(Gloss kind) = 0;
  // The drive (its letter and colon) holds more directories than the
  // program can take, which ends it after its report: the real machine
  // tells, once the program has ended, which host directory that is and
  // what to do instead.
  virtual void drive_too_large(const char* drive) = 0;

  // Keyboard. read_keystroke waits (without spinning) for the next keystroke
  // and takes it from the type-ahead buffer; flush_keyboard brings the screen
  // out, then empties that buffer and whatever input is pending on the
  // terminal, so that a key read after it was typed after the screen was
  // seen.
  virtual Keystroke read_keystroke() = 0;
  virtual void flush_keyboard() = 0;

  // The file services, each call of one through here: the machine may do
  // its own work first, on the program's thread.
  virtual FileServices& files() = 0;
  // Not a DOS service: the drive letter the target pane starts on when the
  // user named a second directory to compare with the first, 0 when it
  // starts on the start drive like the source pane.
  virtual char target_start_drive() = 0;
  // FileServices::failure_reason of the last file service called, asked
  // without counting as a call of one.
  virtual const char* failure_reason() = 0;

  // Expanded memory in 16 KiB pages. ems_total_pages is -1 when there is no
  // expanded-memory manager.
  virtual int ems_total_pages() = 0;
  virtual int ems_free_pages() = 0;
  virtual int ems_allocate(int pages) = 0;  // handle, or -1
  virtual int ems_free(int handle) = 0;     // 0, or -1
  virtual uint8_t* ems_memory(int handle) = 0;

  // Clock. idle() is a short sleep between two readings of the time.
  virtual TimeOfDay time_of_day() = 0;
  virtual void idle() = 0;

  // Ends the program with the status (-1 becomes 255).
  [[noreturn]] virtual void terminate(int status) = 0;
};

void install_machine(Machine* machine);
Machine& machine();
// Grows with every install_machine: state kept for one run of the program
// compares it to know that a new run has begun.
unsigned machine_generation();

}  // namespace platform

// The services under their DOS and BIOS names, for the program's own code.
namespace dos {

using platform::AsideFile;
using platform::BytesSeen;
using platform::FileIdentity;
using platform::FindData;
using platform::Gloss;
using platform::Keystroke;
using platform::ReadAt;
using platform::TimeOfDay;

void console_write(const char* bytes, size_t n);
bool paint_due();
// The writes between the two reach the console device as one write, so that
// no paint can show the screen half-way through them.
void begin_console_batch();
void end_console_batch();
void focus_on(const char* dos_path);
void focus_on_pair(const char* copy_path, const char* partner_path, const char* place);
void notice(const char* text);
void notice_on(const char* dos_path, const char* text);
void gloss(Gloss kind);
void drive_too_large(const char* drive);
Keystroke read_keystroke();  // BIOS int 16h, function 10h
void flush_keyboard();       // DOS function 0Ch
int read_char();             // DOS function 08h: a keystroke with character 0
                             // (or 0xE0) comes as two characters
int find_first(const char* pattern, uint8_t attr, FindData& out);
int find_next(FindData& data);
int open_read(const char* path, int& handle);
long read(int handle, void* buffer, size_t n);
int seek(int handle, uint64_t offset);  // DOS function 42h, from the start
void read_many(ReadAt* reads, size_t n);
void compare_many(ReadAt* reads, size_t n, uint8_t* same);
void close(int handle);
int identify(int handle, FileIdentity& out);
int identify_path(const char* path, FileIdentity& out);
int identify_named(const char* path, FileIdentity& out);
int set_aside(const char* path, AsideFile& out);
int delete_aside(const AsideFile& file);
int put_back(const AsideFile& file);
void hold_directories(bool on);
size_t read_ahead(const char* const* dos_dirs, size_t n, uint8_t attr);
void open_ahead(const char* const* dos_paths, const uint64_t* end_bytes, size_t n, uint64_t head_bytes);
bool seen_ahead(int handle, BytesSeen& out);
int get_current_dir(char* buffer, size_t size);
char target_start_drive();
const char* failure_reason();
int ems_total_pages();
int ems_free_pages();
int ems_allocate(int pages);
int ems_free(int handle);
uint8_t* ems_memory(int handle);
TimeOfDay time_of_day();
void idle();
[[noreturn]] void terminate(int status);

}  // namespace dos
