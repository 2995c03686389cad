// The stand-in machine: the DOS file services, the BIOS keyboard, the DOS/V
// console device, expanded memory, the clock and program termination, as the
// program sees them. Nothing outside src/platform/ talks to the host system;
// everything goes through the free functions below, which forward to the
// machine installed with install_machine().
//
// Two machines implement it: LinuxMachine (the real terminal and file system)
// and ScriptedMachine (tests: scripted keys, temporary drives, a controllable
// clock, fault injection), both on HostMachine (host_machine.h), which
// answers the file services and expanded memory from the host; the real one
// paints its terminal through TerminalMachine (terminal_machine.h).
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/gloss.h"

namespace platform {

// DOS error codes returned by the file services (0 = success).
enum DosError : int {
  kDosOk = 0,
  kDosFileNotFound = 2,
  kDosPathNotFound = 3,
  kDosAccessDenied = 5,
  kDosInvalidHandle = 6,
  kDosNoMoreFiles = 18,
};

// DOS attribute bits.
constexpr uint8_t kAttrReadOnly = 1;
constexpr uint8_t kAttrHidden = 2;
constexpr uint8_t kAttrSystem = 4;
constexpr uint8_t kAttrDirectory = 16;
// Not a DOS attribute: find first presents directories alone, as a walk of
// the tree wants them; the files need not be looked at, and a directory's
// attributes are its name's (hidden) alone.
constexpr uint8_t kAttrOnlyDirectories = 128;

// What find first / find next leave behind for the caller (the DTA).
struct FindData {
  int search = -1;     // the machine's number for this directory search
  uint8_t attr = 0;
  uint64_t size = 0;   // below 10,000,000,000: larger files are not presented
  char name[13] = {};  // the 8.3 name in code page 932, NUL-terminated
};

// One BIOS keystroke: PC scan code and character code.
struct Keystroke {
  uint8_t scan = 0;
  uint8_t ch = 0;
};

struct TimeOfDay {
  int hour = 0, minute = 0, second = 0, hundredths = 0;
};

// Identity of a host file as it was when looked at.
struct FileIdentity {
  uint64_t device = 0;
  uint64_t inode = 0;
  uint64_t size = 0;
  int64_t mtime_ns = 0;
  int64_t ctime_ns = 0;
  // Of an open file below an overlay mount or one of its layers: non-zero,
  // and the same for every path at which that overlay has one file (its
  // mount point's, its upper and lower directories'), whatever inode each
  // reports.
  uint64_t layered = 0;
  // While an overlay whose layers could not be found bears on a drive,
  // every open file's: a number from its name in the low 32 bits, and in
  // the high ones that overlay's, for a file below its mount point (0 for
  // one below none). Such an overlay may show any file of a drive as one of
  // its own, at any path ending in that name.
  uint64_t unplaced = 0;
};

// True when two identities are one host file: the same device and inode
// (hard links included); the same inode, size, and modification and
// change times to the nanosecond on two devices, as an overlay shows a
// file it has not copied up under its own device and under the device of
// the directory beneath; one overlay's file at one path; or a file below
// an overlay whose layers could not be found and a file of its name
// outside it. Taking two such files for one costs a pair not shown; the
// other way round a file would be its own copy.
bool same_host_file(const FileIdentity& a, const FileIdentity& b);

// A file moved on its way to deletion into a directory of its own, made
// for it beside it, where no one else can put a file: what is removed is
// whatever the move caught, and nothing can take its place there.
struct AsideFile {
  int id = -1;            // the machine's number for it
  FileIdentity identity;  // of the entry moved, taken after the move
  char name[512] = {};    // where it is, below its own directory, for a
                          // report ("DIR\NAME", code page 932, "?" for
                          // what the code page cannot hold)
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

  // File services. Paths are DOS paths in code page 932 ("C:\DIR\NAME.EXT").
  virtual int find_first(const char* pattern, uint8_t attr, FindData& out) = 0;
  virtual int find_next(FindData& data) = 0;
  virtual int open_read(const char* path, int& handle) = 0;
  // Returns the number of bytes read (0 at the end), or -1 on failure.
  virtual long read(int handle, void* buffer, size_t n) = 0;
  // Function 42h from the start of the file: the next read begins at
  // `offset`. kDosInvalidHandle for a handle that is not open.
  virtual int seek(int handle, uint64_t offset) = 0;
  virtual void close(int handle) = 0;
  virtual int identify(int handle, FileIdentity& out) = 0;
  // The regular file a path names now, its directories walked afresh.
  virtual int identify_path(const char* path, FileIdentity& out) = 0;
  // Deletion in two steps. set_aside moves the regular file a path names
  // into a new directory "NAME.futago-delete-<pid>" beside it, open to its
  // owner alone; then either delete_aside removes it, whatever its
  // permissions, if it is still the file set aside, or put_back gives it
  // its name again, never replacing an entry that took the name meanwhile
  // (the file then stays in that directory). The directory goes once it is
  // empty. An aside is done with after a delete_aside that succeeded or
  // after put_back. Between set_aside and the step that ends the aside,
  // Ctrl-C, SIGTERM and SIGHUP wait, so that they end the program only
  // with the file deleted or back under its name.
  virtual int set_aside(const char* path, AsideFile& out) = 0;
  virtual int delete_aside(const AsideFile& file) = 0;
  virtual int put_back(const AsideFile& file) = 0;
  // While on, the file services may keep what they walked through for the
  // next calls; switching it either way lets go of all of it.
  virtual void hold_directories(bool on) = 0;
  // While directories are held: the directories named (DOS paths) may be
  // read now, all at once, for the directory searches with this search
  // attribute that follow.
  virtual void read_ahead(const char* const* dos_dirs, size_t n, uint8_t attr) = 0;
  // Function 47h as the program uses it: the full path of the current
  // directory ("C:\" at a drive's root) in a buffer of `size` bytes.
  virtual int get_current_dir(char* buffer, size_t size) = 0;
  // Not a DOS service: the drive letter the target pane starts on when the
  // user named a second directory to compare with the first, 0 when it
  // starts on the start drive like the source pane.
  virtual char target_start_drive() = 0;
  // Why the last find_first, open_read, read, set_aside, delete_aside or
  // put_back that failed did, as the host tells it ("Input/output error",
  // "Permission denied"), for a notice; empty when it failed for no reason
  // of the host's (a short read, an empty directory are no failures).
  // Asked right after the failure: the next call of any of them forgets
  // it.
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
using platform::FileIdentity;
using platform::FindData;
using platform::Gloss;
using platform::Keystroke;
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
void close(int handle);
int identify(int handle, FileIdentity& out);
int identify_path(const char* path, FileIdentity& out);
int set_aside(const char* path, AsideFile& out);
int delete_aside(const AsideFile& file);
int put_back(const AsideFile& file);
void hold_directories(bool on);
void read_ahead(const char* const* dos_dirs, size_t n, uint8_t attr);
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
