/*
 * Forwards the program's DOS-style calls for console, keyboard, files, EMS memory and time to
 * whichever machine is installed. Nearly every call passes straight through and keeps nothing
 * here; the exceptions are console output, which a batch can hold back, and character reads, which
 * can span two calls. All of it is plain global state without locks, and install_machine must run
 * before any forwarded call, because the pointer is dereferenced unchecked.
 */
#include "platform/machine.h"

#include <cstdlib>
#include <string>

namespace platform {
namespace {
Machine* current = nullptr;
// Goes up with each install, so a caller that remembers the number can tell that the machine has
// since been replaced.
unsigned generation = 0;
// DOS function 08h hands out a keystroke with character 0 or 0xE0 in two
// calls; this holds the scan code for the second.
int pending_second_char = -1;
}  // namespace

void install_machine(Machine* m) {
  current = m;
  ++generation;
  // A second half left over from the previous machine's key must not be handed out as the new
  // machine's first character.
  pending_second_char = -1;
}

Machine& machine() { return *current; }

unsigned machine_generation() { return generation; }

}  // namespace platform

namespace dos {
using platform::machine;

namespace {
bool batching = false;
std::string batch;
}  // namespace

void console_write(const char* bytes, size_t n) {
  if (batching) {
    batch.append(bytes, n);
  } else {
    machine().console_write(bytes, n);
  }
}

bool paint_due() { return machine().paint_due(); }

// The flag is not a count: batches do not nest, and the first end closes them. Until then only
// console text is held back, so a key read or a notice made inside a batch reaches the machine
// ahead of that text.
void begin_console_batch() { batching = true; }

void end_console_batch() {
  batching = false;
  // The whole batch goes out as one write, and an empty one causes none.
  if (!batch.empty()) machine().console_write(batch.data(), batch.size());
  batch.clear();
}
void focus_on(const char* dos_path) { machine().focus_on(dos_path); }
void focus_on_pair(const char* copy_path, const char* partner_path, const char* place) {
  machine().focus_on_pair(copy_path, partner_path, place);
}
void notice(const char* text) { machine().notice(text); }
void notice_on(const char* dos_path, const char* text) { machine().notice_on(dos_path, text); }
void gloss(Gloss kind) { machine().gloss(kind); }
void drive_too_large(const char* drive) { machine().drive_too_large(drive); }
// Takes a whole keystroke and ignores a waiting second half, which stays for the next read_char.
Keystroke read_keystroke() { return machine().read_keystroke(); }

void flush_keyboard() {
  // Without this, a flush between the two halves of Up (scan code 0x48) would leave the next
  // read_char returning 0x48, which reads as a typed H.
  platform::pending_second_char = -1;
  machine().flush_keyboard();
}

int read_char() {
  if (platform::pending_second_char >= 0) {
    int c = platform::pending_second_char;
    platform::pending_second_char = -1;
    return c;
  }
  Keystroke k = machine().read_keystroke();
  // Up arrives as character 0 with scan code 0x48: this call returns 0 and the next returns 0x48
  // without reading a key.
  if (k.ch == 0 || k.ch == 0xE0) platform::pending_second_char = k.scan;
  return k.ch;
}

int find_first(const char* pattern, uint8_t attr, FindData& out) {
  return machine().files().find_first(pattern, attr, out);
}
int find_next(FindData& data) { return machine().files().find_next(data); }
// The handle passes through unchanged, so it has meaning only to the machine that opened it.
int open_read(const char* path, int& handle) { return machine().files().open_read(path, handle); }
long read(int handle, void* buffer, size_t n) { return machine().files().read(handle, buffer, n); }
int seek(int handle, uint64_t offset) { return machine().files().seek(handle, offset); }
void read_many(ReadAt* reads, size_t n) { machine().files().read_many(reads, n); }
void compare_many(ReadAt* reads, size_t n, uint8_t* same) { machine().files().compare_many(reads, n, same); }
void close(int handle) { machine().files().close(handle); }
int identify(int handle, FileIdentity& out) { return machine().files().identify(handle, out); }
int identify_path(const char* path, FileIdentity& out) { return machine().files().identify_path(path, out); }
int identify_named(const char* path, FileIdentity& out) { return machine().files().identify_named(path, out); }
int set_aside(const char* path, AsideFile& out) { return machine().files().set_aside(path, out); }
int delete_aside(const AsideFile& file) { return machine().files().delete_aside(file); }
int put_back(const AsideFile& file) { return machine().files().put_back(file); }
void hold_directories(bool on) { machine().files().hold_directories(on); }
size_t read_ahead(const char* const* dos_dirs, size_t n, uint8_t attr) {
  return machine().files().read_ahead(dos_dirs, n, attr);
}
void open_ahead(const char* const* dos_paths, const uint64_t* end_bytes, size_t n, uint64_t head_bytes) {
  machine().files().open_ahead(dos_paths, end_bytes, n, head_bytes);
}
bool seen_ahead(int handle, BytesSeen& out) { return machine().files().seen_ahead(handle, out); }
int get_current_dir(char* buffer, size_t size) { return machine().files().get_current_dir(buffer, size); }
char target_start_drive() { return machine().target_start_drive(); }
const char* failure_reason() { return machine().failure_reason(); }
int ems_total_pages() { return machine().ems_total_pages(); }
int ems_free_pages() { return machine().ems_free_pages(); }
int ems_allocate(int pages) { return machine().ems_allocate(pages); }
int ems_free(int handle) { return machine().ems_free(handle); }
uint8_t* ems_memory(int handle) { return machine().ems_memory(handle); }
TimeOfDay time_of_day() { return machine().time_of_day(); }
void idle() { machine().idle(); }
// Text still held in an open batch is not written out here; end the batch first if it must be
// seen.
void terminate(int status) {
  machine().terminate(status);
  std::abort();  // a machine's terminate never comes back
}

}  // namespace dos
