// Output to a terminal that cannot take it all at once (set non-blocking by
// another program sharing it, or slow to drain): every byte goes out all the
// same, so that no paint counts as shown with a part of it missing; and a
// terminal that failed for good is told apart.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <string>

#include "platform/terminal.h"

namespace {

namespace terminal = platform::terminal;

struct Outcome {
  int wait_status = 0;
  std::string received;  // what reached the other end of the pipe
};

// Runs `work` in a child whose standard output is a non-blocking pipe, read
// only after a pause, so that the child's writes first find it full; the
// child exits with what `work` returns.
Outcome run_writing_to_a_pipe(int (*work)()) {
  Outcome out;
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) {
    ADD_FAILURE() << "no pipe";
    return out;
  }
  pid_t child = fork();
  if (child == 0) {
    close(pipe_fds[0]);
    fcntl(pipe_fds[1], F_SETFL, O_NONBLOCK);
    dup2(pipe_fds[1], STDOUT_FILENO);
    _exit(work());
  }
  close(pipe_fds[1]);
  usleep(100 * 1000);
  char buffer[65536];
  ssize_t n;
  while ((n = read(pipe_fds[0], buffer, sizeof buffer)) > 0) out.received.append(buffer, static_cast<size_t>(n));
  close(pipe_fds[0]);
  waitpid(child, &out.wait_status, 0);
  return out;
}

// Many times what a pipe holds, each byte telling its place.
std::string big_paint() {
  std::string bytes;
  for (int i = 0; bytes.size() < 1024 * 1024; ++i) bytes += std::to_string(i) + ";";
  return bytes;
}

TEST(TerminalWrite, AWriteRefusedForNowIsTakenUpUntilEveryByteIsOut) {
  Outcome o = run_writing_to_a_pipe([] { return terminal::write(big_paint()) ? 0 : 1; });
  ASSERT_TRUE(WIFEXITED(o.wait_status)) << std::hex << o.wait_status;
  EXPECT_EQ(WEXITSTATUS(o.wait_status), 0);
  EXPECT_EQ(o.received.size(), big_paint().size());
  EXPECT_TRUE(o.received == big_paint());
}

TEST(TerminalWrite, ATerminalGoneForGoodFailsTheWrite) {
  int pipe_fds[2];
  ASSERT_EQ(pipe(pipe_fds), 0);
  close(pipe_fds[0]);  // nobody reads: every write fails
  pid_t child = fork();
  if (child == 0) {
    signal(SIGPIPE, SIG_IGN);
    dup2(pipe_fds[1], STDOUT_FILENO);
    _exit(terminal::write("screen") ? 0 : 1);
  }
  close(pipe_fds[1]);
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status)) << std::hex << status;
  EXPECT_EQ(WEXITSTATUS(status), 1);
}

}  // namespace
