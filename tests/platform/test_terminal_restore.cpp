// Raw mode and the alternate screen on a pseudo-terminal: whatever ends the
// program, the terminal's settings and its title come back as they were.
#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <string>

#include "platform/terminal.h"

namespace {

namespace terminal = platform::terminal;

// Never reached: the stack runs out first.
volatile int bottom = -1;

// Not a tail call, and nothing the compiler may drop.
int overflow_stack(int depth) {
  if (depth == bottom) return 0;
  volatile char frame[4096];
  frame[depth % sizeof frame] = static_cast<char>(depth);
  return overflow_stack(depth + 1) + frame[0];
}

struct Ending {
  const char* label;
  void (*end)();
  int signal;  // the child dies of it; 0: it exits with `status`
  int status;
};

struct Outcome {
  int wait_status = 0;
  termios settings{};  // the terminal's after the child is gone
  std::string output;  // what the child wrote to the terminal
};

// Runs enter() and then `end` in a child whose controlling terminal is a new
// pseudo-terminal in canonical mode with echo.
Outcome run_on_pty(void (*end)()) {
  Outcome out;
  int master = -1, slave = -1;
  termios cooked{};
  cfmakeraw(&cooked);
  cooked.c_iflag |= ICRNL;
  cooked.c_oflag |= OPOST | ONLCR;
  cooked.c_lflag |= ICANON | ECHO | ISIG | IEXTEN;
  winsize size{25, 80, 0, 0};
  if (openpty(&master, &slave, nullptr, &cooked, &size) != 0) {
    ADD_FAILURE() << "no pseudo-terminal";
    return out;
  }
  pid_t child = fork();
  if (child == 0) {
    close(master);
    setsid();
    ioctl(slave, TIOCSCTTY, 0);
    dup2(slave, STDIN_FILENO);
    dup2(slave, STDOUT_FILENO);
    int null = open("/dev/null", O_WRONLY);
    dup2(null, STDERR_FILENO);
    if (slave > STDERR_FILENO) close(slave);
    if (!terminal::enter()) _exit(90);
    end();
    _exit(91);
  }
  close(slave);
  waitpid(child, &out.wait_status, 0);
  tcgetattr(master, &out.settings);
  fcntl(master, F_SETFL, O_NONBLOCK);
  char buffer[4096];
  ssize_t n;
  while ((n = read(master, buffer, sizeof buffer)) > 0) out.output.append(buffer, static_cast<size_t>(n));
  close(master);
  return out;
}

TEST(TerminalRestore, EveryEndGivesTheTerminalBack) {
  const Ending endings[] = {
      {"Ctrl-C", [] { raise(SIGINT); }, 0, 130},
      {"SIGTERM", [] { raise(SIGTERM); }, 0, 143},
      {"restore and exit", [] { terminal::restore(); _exit(0); }, 0, 0},
      {"SIGSEGV", [] { raise(SIGSEGV); }, SIGSEGV, 0},
      {"stack overflow", [] { overflow_stack(0); }, SIGSEGV, 0},
      {"SIGABRT", [] { abort(); }, SIGABRT, 0},
      {"SIGUSR1", [] { raise(SIGUSR1); }, SIGUSR1, 0},
      {"SIGUSR2", [] { raise(SIGUSR2); }, SIGUSR2, 0},
      {"SIGALRM", [] { alarm(1); pause(); }, SIGALRM, 0},
      {"SIGPIPE", [] { raise(SIGPIPE); }, SIGPIPE, 0},
      {"SIGXCPU", [] { raise(SIGXCPU); }, SIGXCPU, 0},
      {"SIGXFSZ", [] { raise(SIGXFSZ); }, SIGXFSZ, 0},
      {"SIGVTALRM", [] { raise(SIGVTALRM); }, SIGVTALRM, 0},
      {"SIGPROF", [] { raise(SIGPROF); }, SIGPROF, 0},
      {"SIGSYS", [] { raise(SIGSYS); }, SIGSYS, 0},
  };
  for (const Ending& e : endings) {
    SCOPED_TRACE(e.label);
    Outcome o = run_on_pty(e.end);
    if (e.signal != 0) {
      ASSERT_TRUE(WIFSIGNALED(o.wait_status)) << std::hex << o.wait_status;
      EXPECT_EQ(WTERMSIG(o.wait_status), e.signal);
    } else {
      ASSERT_TRUE(WIFEXITED(o.wait_status)) << std::hex << o.wait_status;
      EXPECT_EQ(WEXITSTATUS(o.wait_status), e.status);
    }
    EXPECT_NE(o.settings.c_lflag & ICANON, 0u);
    EXPECT_NE(o.settings.c_lflag & ECHO, 0u);
    EXPECT_NE(o.settings.c_oflag & OPOST, 0u);
    // The title is saved on the title stack before anything else and given
    // back after everything else.
    EXPECT_EQ(o.output.rfind("\x1b[22t\x1b[?1049h", 0), 0u) << o.output;
    EXPECT_TRUE(o.output.ends_with("\x1b[?1049l\x1b[23t")) << o.output;
    // Bracketed paste is on while the program runs, and off after it.
    size_t paste_on = o.output.find("\x1b[?2004h"), paste_off = o.output.rfind("\x1b[?2004l");
    ASSERT_NE(paste_on, std::string::npos) << o.output;
    ASSERT_NE(paste_off, std::string::npos) << o.output;
    EXPECT_LT(paste_on, paste_off);
    EXPECT_EQ(o.output.find("\x1b[?2004h", paste_on + 1), std::string::npos) << o.output;
  }
}

}  // namespace
