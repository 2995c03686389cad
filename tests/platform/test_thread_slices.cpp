#include "platform/thread_slices.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

// Every index taken exactly once, for ranges that do and do not divide
// into slices, and for a range of one slice.
TEST(ThreadSlices, EveryIndexIsTakenOnceAndTheCallReturnsWhenAllAreDone) {
  struct Case {
    size_t n, least;
  };
  for (Case c : {Case{0, 8}, Case{1, 8}, Case{8, 8}, Case{1000, 8}, Case{1001, 7}, Case{5, 1}}) {
    std::vector<std::atomic<int>> taken(c.n);
    platform::in_slices(c.n, c.least, [&](size_t from, size_t to) {
      EXPECT_LE(to - from, c.least);
      // Slow enough that a caller not waiting for every slice would see
      // some untaken.
      std::this_thread::sleep_for(std::chrono::microseconds(200));
      for (size_t k = from; k < to; ++k) taken[k].fetch_add(1);
    });
    for (size_t k = 0; k < c.n; ++k) ASSERT_EQ(taken[k].load(), 1) << "n " << c.n << " index " << k;
  }
}

// With a step to run while waiting, the calling thread takes no slice and
// runs the step while the workers are busy; a call from inside a slice
// takes its whole range on its own thread.
TEST(ThreadSlices, TheWaitingThreadRunsItsStepAndNestedCallsRunInPlace) {
  const std::thread::id caller = std::this_thread::get_id();
  std::atomic<int> steps{0};
  std::atomic<int> on_caller{0};
  std::atomic<int> nested_elsewhere{0};
  {
    platform::WhileWaiting waiting([](void* n) { static_cast<std::atomic<int>*>(n)->fetch_add(1); }, &steps);
    platform::in_slices(4, 1, [&](size_t, size_t) {
      if (std::this_thread::get_id() == caller) on_caller.fetch_add(1);
      const std::thread::id here = std::this_thread::get_id();
      platform::in_slices(100, 1, [&](size_t, size_t) {
        if (std::this_thread::get_id() != here) nested_elsewhere.fetch_add(1);
      });
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
    });
  }
  EXPECT_EQ(on_caller.load(), 0);
  EXPECT_GT(steps.load(), 0);
  EXPECT_EQ(nested_elsewhere.load(), 0);
  // Without a step the caller works too.
  int before = steps.load();
  platform::in_slices(64, 1, [](size_t, size_t) {});
  EXPECT_EQ(steps.load(), before);
}

// A child of fork() has none of the workers its parent started: it must
// not wait on them.
TEST(ThreadSlices, AForkedChildRunsItsOwnJobs) {
  platform::in_slices(64, 1, [](size_t, size_t) {});
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::atomic<int> taken{0};
    platform::in_slices(64, 1, [&](size_t from, size_t to) { taken.fetch_add(static_cast<int>(to - from)); });
    _exit(taken.load() == 64 ? 0 : 1);
  }
  int status = 0;
  // A child waiting on workers it does not have would never end.
  for (int waited = 0; waited < 500 && waitpid(child, &status, WNOHANG) == 0; ++waited) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (waitpid(child, &status, WNOHANG) == 0) {
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
    FAIL() << "the child hung";
  }
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

}  // namespace
