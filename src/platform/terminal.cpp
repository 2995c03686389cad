#include "platform/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <vector>

namespace platform {
namespace {

// After a single ASCII byte the terminal's cursor is known to stand in the
// next column, unless the byte went to the last one.
bool cursor_known_after(const Glyph& g, int column, int last_column) {
  return g.bytes.size() == 1 && static_cast<unsigned char>(g.bytes[0]) < 0x80 && column < last_column;
}

std::string size_message(TerminalSize size) {
  return "futago needs a terminal of at least " + std::to_string(Painter::kMinColumns) + "x" +
         std::to_string(Painter::kMinRows) + " (now " + std::to_string(size.columns) + "x" +
         std::to_string(size.rows) + ")";
}

int cells_of(const std::vector<Glyph>& glyphs) {
  int cells = 0;
  for (const Glyph& g : glyphs) cells += g.cells;
  return cells;
}

bool blank_cell(const Cell& cell) { return cell.kind == Cell::kSingle && cell.byte == ' '; }

int last_text_column(const ConsoleDevice& console, int row) {
  for (int column = ConsoleDevice::kColumns; column >= 1; --column) {
    if (!blank_cell(console.cell(column, row))) return column;
  }
  return 0;
}

}  // namespace

Painter::Painter(ColourMode colours, Codeset codeset)
    : colours_(colours), codeset_(codeset), reset_colour_(colours == ColourMode::kTerminal ? 0 : -1) {}

std::string Painter::paint(const ConsoleDevice& now, TerminalSize size) {
  out_.clear();
  column_ = row_ = 0;
  // Every paint ends in SGR 0 and the ASCII character set.
  fg_ = bg_ = reset_colour_;
  line_drawing_ = false;
  bool bell = now.bells() != bells_;
  bells_ = now.bells();
  if (size != size_) invalidate();
  size_ = size;

  if (!fits(size)) {
    if (!size_message_shown_) paint_size_message(size);
  } else {
    paint_screen(now, size);
  }
  // Before anything has a title (a box at start-up) the terminal's own
  // stays.
  if (caption_pending_ && !title_.empty()) {
    out_ += "\x1b]2;";
    for (const Glyph& g : title_) out_ += g.bytes;
    out_ += "\x1b\\";
    caption_pending_ = false;
  }
  if (bell) out_ += '\a';
  return out_;
}

void Painter::set_caption(const Caption& caption) {
  std::vector<Glyph> title = host_glyphs(caption.title, codeset_);
  std::vector<std::vector<Glyph>> lines;
  std::vector<size_t> tails;
  for (const CaptionLine& line : caption.lines) {
    lines.push_back(host_glyphs(line.whole(), codeset_));
    tails.push_back(host_glyphs(line.tail, codeset_).size());
  }
  std::vector<Glyph> place = host_glyphs(caption.place, codeset_);
  if (has_caption_ && title == title_ && lines == lines_ && tails == tails_ && place == place_) return;
  title_ = std::move(title);
  lines_ = std::move(lines);
  tails_ = std::move(tails);
  place_ = std::move(place);
  // In the locale's codeset and widths, as the paths are.
  ellipsis_ = host_glyphs("\xe2\x80\xa6", codeset_);
  has_caption_ = true;
  caption_pending_ = true;
}

void Painter::set_caption(std::string_view text) {
  std::string line(text);
  set_caption(Caption{line, {line}, {}});
}

void Painter::paint_size_message(TerminalSize size) {
  std::string message = size_message(size);
  int column = std::max(1, (size.columns - static_cast<int>(message.size())) / 2 + 1);
  out_ += "\x1b[0m\x1b[?7l\x1b[?25l\x1b[2J";
  move_to(column, std::max(1, (size.rows + 1) / 2));
  out_ += message;
  size_message_shown_ = true;
  cursor_shown_ = false;
}

void Painter::paint_screen(const ConsoleDevice& now, TerminalSize size) {
  size_message_shown_ = false;
  int rows = std::min(ConsoleDevice::kRows, size.rows);
  bool full = !shown_;
  if (full) {
    out_ += "\x1b[0m\x1b[?7l";
    set_colours(Cell{});  // the clear leaves the console's default colours
    out_ += "\x1b[2J";
    // Where the terminal's defaults are not the console's, even a blank
    // cell is painted in its colours.
    static const ConsoleDevice kBlank;
    paint_cells(now, reset_colour_ == 0 ? &kBlank : nullptr, rows);
  } else {
    paint_cells(now, &*shown_, rows);
  }
  if (full || caption_pending_) paint_caption(size);
  if (fg_ != reset_colour_ || bg_ != reset_colour_) out_ += "\x1b[0m";
  out_ += line_drawing(line_drawing_, false);
  paint_cursor(now, rows);
  shown_ = now;
}

void Painter::invalidate() {
  shown_.reset();
  size_message_shown_ = false;
  caption_pending_ = has_caption_;
}

// The cells that differ from `before`; all of them without it.
void Painter::paint_cells(const ConsoleDevice& now, const ConsoleDevice* before, int rows) {
  for (int row = 1; row <= rows; ++row) {
    for (int column = 1; column <= ConsoleDevice::kColumns;) {
      // Both cells of a double-byte character hold it: they change together.
      if (!before || !(now.cell(column, row) == before->cell(column, row))) paint_cell(now, column, row);
      column += now.cell(column, row).kind == Cell::kLead ? 2 : 1;
    }
  }
}

void Painter::paint_cell(const ConsoleDevice& now, int column, int row) {
  const Cell& cell = now.cell(column, row);
  Glyph glyph = cell_glyph(now, column, row, codeset_);
  set_colours(cell);
  if (cell.kind == Cell::kLead) {
    // The blank covers the second cell on a terminal that draws the
    // character one cell wide (a blank is a blank in either character set).
    move_to(column + 1, row);
    out_ += ' ';
  }
  move_to(column, row);
  out_ += line_drawing(line_drawing_, glyph.line_drawing);
  out_ += glyph.bytes;
  // After anything but ASCII the terminal's cursor is wherever its own width
  // table puts it: the next character is positioned explicitly.
  column_ = cursor_known_after(glyph, column, ConsoleDevice::kColumns) ? column + 1 : 0;
}

// Each row below the screen that shows a line, or showed one before, on a
// row of blanks in the console's default colours.
void Painter::paint_caption(TerminalSize size) {
  int spare = size.rows - ConsoleDevice::kRows;
  if (spare <= 0) return;
  std::vector<std::vector<Glyph>> rows = rows_below(size);
  set_colours(Cell{});
  out_ += line_drawing(line_drawing_, false);
  int count = std::min(spare, std::max(rows_written_, std::max(1, static_cast<int>(rows.size()))));
  for (int k = 0; k < count; ++k) {
    int row = kCaptionRow + k;
    move_to(1, row);
    out_ += std::string(static_cast<size_t>(size.columns), ' ');
    column_ = 0;
    if (k >= static_cast<int>(rows.size())) continue;
    int column = 1;
    for (const Glyph& glyph : rows[static_cast<size_t>(k)]) {
      if (column + glyph.cells - 1 > size.columns) break;
      move_to(column, row);
      out_ += glyph.bytes;
      column_ = cursor_known_after(glyph, column, size.columns) ? column + 1 : 0;
      column += glyph.cells;
    }
  }
  rows_written_ = static_cast<int>(rows.size());
}

// The lines the terminal has rows for, and the place.
std::vector<std::vector<Glyph>> Painter::rows_below(TerminalSize size) const {
  int spare = size.rows - ConsoleDevice::kRows;
  std::vector<std::vector<Glyph>> rows;
  for (size_t k = 0; k < lines_.size(); ++k) {
    if (static_cast<int>(rows.size()) == spare) break;
    rows.push_back(shortened(lines_[k], size.columns, tails_[k]));
  }
  if (place_.empty() || spare <= 0) return rows;
  if (static_cast<int>(rows.size()) < spare) {
    rows.push_back(place_);
    return rows;
  }
  // The last row ends in the place, one blank at least before it.
  int place_cells = cells_of(place_);
  std::vector<Glyph> last =
      shortened(lines_[rows.size() - 1], size.columns - place_cells - 1, tails_[rows.size() - 1]);
  int gap = std::max(1, size.columns - cells_of(last) - place_cells);
  last.insert(last.end(), static_cast<size_t>(gap), Glyph{" ", 1});
  last.insert(last.end(), place_.begin(), place_.end());
  rows.back() = std::move(last);
  return rows;
}

// The line as it is when it fits in `columns` cells; otherwise the start
// and the end of its text around an ellipsis, the end given twice the room
// of the start, since that is where a path's file name is, and then its
// last `tail` glyphs whole. A tail that leaves the text no room is
// shortened with it.
std::vector<Glyph> Painter::shortened(const std::vector<Glyph>& line, int columns, size_t tail) const {
  if (cells_of(line) <= columns) return line;
  std::vector<Glyph> kept(line.end() - static_cast<long>(tail), line.end());
  int room = columns - cells_of(ellipsis_) - cells_of(kept);
  if (tail > 0 && room < columns / 3) return shortened(line, columns);
  if (room <= 0) return {};
  size_t text_end = line.size() - tail;
  std::vector<Glyph> out;
  int used = 0;
  for (size_t k = 0; k < text_end && used + line[k].cells <= room / 3; ++k) {
    out.push_back(line[k]);
    used += line[k].cells;
  }
  size_t head = out.size();
  size_t first = text_end;
  while (first > head && used + line[first - 1].cells <= room) used += line[--first].cells;
  out.insert(out.end(), ellipsis_.begin(), ellipsis_.end());
  out.insert(out.end(), line.begin() + static_cast<long>(first), line.end());
  return out;
}

void Painter::paint_cursor(const ConsoleDevice& now, int rows) {
  bool visible = !now.cursor_hidden() && now.cursor_row() <= rows;
  if (visible) {
    bool moved = !shown_ || shown_->cursor_column() != now.cursor_column() ||
                 shown_->cursor_row() != now.cursor_row();
    if (!out_.empty() || moved || !cursor_shown_) {
      move_to(now.cursor_column(), now.cursor_row());
      if (!cursor_shown_) out_ += "\x1b[?25h";
    }
  } else if (cursor_shown_ || !shown_) {
    out_ += "\x1b[?25l";
  }
  cursor_shown_ = visible;
}

void Painter::move_to(int column, int row) {
  if (column == column_ && row == row_) return;
  out_ += "\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H";
  column_ = column;
  row_ = row;
}

void Painter::set_colours(const Cell& cell) {
  if (cell.fg == fg_ && cell.bg == bg_) return;
  out_ += colour_sequence(colours_, cell.fg, cell.bg);
  fg_ = cell.fg;
  bg_ = cell.bg;
}

std::string screen_text(const ConsoleDevice& console, Codeset codeset) {
  std::string out;
  int empty_rows = 0;  // written only when a row with text follows
  bool drawing = false;
  for (int row = 1; row <= ConsoleDevice::kRows; ++row) {
    int last = last_text_column(console, row);
    if (last == 0) {
      ++empty_rows;
      continue;
    }
    out.append(static_cast<size_t>(empty_rows), '\n');
    empty_rows = 0;
    for (int column = 1; column <= last; ++column) {
      Glyph glyph = cell_glyph(console, column, row, codeset);
      if (glyph.cells == 0) continue;
      out += line_drawing(drawing, glyph.line_drawing);
      out += glyph.bytes;
      int next = column + glyph.cells;
      if (next <= last && !cursor_known_after(glyph, column, last)) out += "\x1b[" + std::to_string(next) + "G";
    }
    out += line_drawing(drawing, false);
    out += '\n';
  }
  return out;
}

namespace terminal {
namespace {

// The title goes on the terminal's title stack first and comes back last.
// Bracketed paste is on while futago runs, so that pasted text is never
// read as keys.
constexpr char kEnter[] = "\x1b[22t\x1b[?1049h\x1b[?2004h\x1b[?7l\x1b[?25l";
constexpr char kLeave[] = "\x1b[?2004l\x1b[0m\x1b(B\x1b[?7h\x1b[?25h\x1b[?1049l\x1b[23t";

enum State : int { kOff, kOn, kSuspended };

termios saved_settings;
termios raw_settings;
volatile sig_atomic_t state = kOff;
std::atomic<bool> repaint_requested{false};
int wakeup_pipe[2] = {-1, -1};

// Every byte, however many writes it takes: a write cut short, interrupted
// or refused for now (a terminal set non-blocking by another program) is
// taken up again once the terminal can take more. False when the terminal
// fails for good. Async-signal-safe.
bool write_fd(int fd, const char* bytes, size_t n) {
  while (n > 0) {
    ssize_t written = ::write(fd, bytes, n);
    if (written > 0) {
      bytes += written;
      n -= static_cast<size_t>(written);
    } else if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd out{fd, POLLOUT, 0};
      poll(&out, 1, -1);
    } else if (written == 0 || errno != EINTR) {
      return false;
    }
  }
  return true;
}

// Holds back every signal while the terminal changes hands, so that no
// handler runs between a switch and the state that records it: Ctrl-C in
// that gap would otherwise find nothing to restore and leave raw mode on.
class SignalsHeld {
 public:
  SignalsHeld() {
    sigset_t all;
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, &saved_);
  }
  ~SignalsHeld() { sigprocmask(SIG_SETMASK, &saved_, nullptr); }

 private:
  sigset_t saved_;
};

// Raw mode and the alternate screen, from enter() or on resuming.
void switch_on() {
  SignalsHeld held;
  tcsetattr(STDIN_FILENO, TCSANOW, &raw_settings);
  write_fd(STDOUT_FILENO, kEnter, sizeof kEnter - 1);
  state = kOn;
}

void request_repaint() {
  repaint_requested = true;
  char byte = 0;
  ssize_t ignored = ::write(wakeup_pipe[1], &byte, 1);  // a full pipe wakes anyway
  (void)ignored;
}

// Ctrl-C, SIGTERM, SIGHUP: the end, with the shell's status for the signal.
void on_end(int sig) {
  restore();
  _exit(128 + sig);
}

// A crash, or any other signal whose default action ends the program: the
// terminal first, then that default action (the handler was reset on entry).
void on_fatal(int sig) {
  int saved_errno = errno;
  restore();
  sigset_t own;
  sigemptyset(&own);
  sigaddset(&own, sig);
  sigprocmask(SIG_UNBLOCK, &own, nullptr);
  raise(sig);
  errno = saved_errno;
}

// Ctrl-Z: the shell gets its terminal back while the program is stopped.
void on_suspend(int) {
  int saved_errno = errno;
  if (state == kOn) {
    restore();
    state = kSuspended;
  }
  raise(SIGSTOP);
  errno = saved_errno;
}

void on_resume(int) {
  int saved_errno = errno;
  if (state != kOff) {
    switch_on();
    request_repaint();
  }
  errno = saved_errno;
}

void on_resize(int) {
  int saved_errno = errno;
  request_repaint();
  errno = saved_errno;
}

// No handler of ours interrupts another one halfway.
void handle(int sig, void (*handler)(int), int flags) {
  struct sigaction action {};
  action.sa_handler = handler;
  action.sa_flags = flags;
  sigfillset(&action.sa_mask);
  sigaction(sig, &action, nullptr);
}

// Room for the handlers when it is the program's own stack that ran out.
alignas(16) char signal_stack[64 * 1024];

void install_handlers() {
  stack_t stack{};
  stack.ss_sp = signal_stack;
  stack.ss_size = sizeof signal_stack;
  sigaltstack(&stack, nullptr);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) handle(sig, on_end, SA_ONSTACK);
  for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGABRT, SIGQUIT, SIGILL, SIGSYS, SIGXCPU, SIGXFSZ,
                  SIGUSR1, SIGUSR2, SIGALRM, SIGPIPE, SIGVTALRM, SIGPROF, SIGPOLL, SIGPWR,
                  SIGSTKFLT}) {
    handle(sig, on_fatal, SA_RESETHAND | SA_ONSTACK);
  }
  handle(SIGTSTP, on_suspend, SA_RESTART | SA_ONSTACK);
  handle(SIGCONT, on_resume, SA_RESTART | SA_ONSTACK);
  handle(SIGWINCH, on_resize, SA_RESTART | SA_ONSTACK);
}

}  // namespace

bool is_tty() { return isatty(STDIN_FILENO) && isatty(STDOUT_FILENO); }

bool enter() {
  if (tcgetattr(STDIN_FILENO, &saved_settings) != 0) return false;
  if (pipe2(wakeup_pipe, O_NONBLOCK | O_CLOEXEC) != 0) return false;
  raw_settings = saved_settings;
  cfmakeraw(&raw_settings);
  raw_settings.c_lflag |= ISIG;
  install_handlers();
  SignalsHeld held;
  if (tcsetattr(STDIN_FILENO, TCSANOW, &raw_settings) != 0) return false;
  write_fd(STDOUT_FILENO, kEnter, sizeof kEnter - 1);
  state = kOn;
  return true;
}

void restore() {
  SignalsHeld held;
  if (state != kOn) return;
  write_fd(STDOUT_FILENO, kLeave, sizeof kLeave - 1);
  tcsetattr(STDIN_FILENO, TCSANOW, &saved_settings);
  state = kOff;
}

TerminalSize size() {
  winsize ws{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) != 0 || ws.ws_col == 0 || ws.ws_row == 0) {
    return {ConsoleDevice::kColumns, ConsoleDevice::kRows};
  }
  return {ws.ws_col, ws.ws_row};
}

bool write(std::string_view bytes) { return write_fd(STDOUT_FILENO, bytes.data(), bytes.size()); }

int wakeup_fd() { return wakeup_pipe[0]; }

bool take_repaint_request() {
  char buffer[64];
  while (::read(wakeup_pipe[0], buffer, sizeof buffer) > 0) {
  }
  return repaint_requested.exchange(false);
}

bool repaint_pending() { return repaint_requested.load(); }

}  // namespace terminal
}  // namespace platform
