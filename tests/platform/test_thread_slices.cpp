#include "platform/thread_slices.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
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

// A background job runs while its caller goes on: its slices wait for the
// caller to move after start returned, and finish returns with every index
// taken once, on threads other than the caller's. A second start finishes
// the first job before it begins.
TEST(ThreadSlices, ABackgroundJobRunsBesideItsCallerUntilFinished) {
  struct Job {
    std::thread::id caller = std::this_thread::get_id();
    std::atomic<bool> caller_moved{false};
    std::atomic<int> waited_in_vain{0};
    std::atomic<int> on_caller{0};
    std::vector<std::atomic<int>> taken = std::vector<std::atomic<int>>(200);
  };
  auto take = [](void* context, size_t from, size_t to) {
    Job& job = *static_cast<Job*>(context);
    auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (!job.caller_moved.load() && std::chrono::steady_clock::now() < give_up) std::this_thread::yield();
    if (!job.caller_moved.load()) job.waited_in_vain.fetch_add(1);
    if (std::this_thread::get_id() == job.caller) job.on_caller.fetch_add(1);
    for (size_t k = from; k < to; ++k) job.taken[k].fetch_add(1);
  };
  Job first;
  Job second;
  platform::BackgroundSlices background;
  background.start(first.taken.size(), 8, take, &first);
  EXPECT_TRUE(background.running());
  first.caller_moved = true;
  second.caller_moved = true;
  background.start(second.taken.size(), 8, take, &second);
  for (size_t k = 0; k < first.taken.size(); ++k) ASSERT_EQ(first.taken[k].load(), 1) << "first job, index " << k;
  background.finish();
  EXPECT_FALSE(background.running());
  for (Job* job : {&first, &second}) {
    for (size_t k = 0; k < job->taken.size(); ++k) ASSERT_EQ(job->taken[k].load(), 1) << "index " << k;
    EXPECT_EQ(job->waited_in_vain.load(), 0) << "start returned before its slices were taken";
    EXPECT_EQ(job->on_caller.load(), 0);
  }
  background.finish();  // nothing to wait for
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

// A soft limit on descriptors below what the file services can use is
// raised towards the hard one, never past it; each case in a child of its
// own, whose limits are its own.
TEST(ThreadSlices, TheDescriptorLimitIsRaisedTowardsTheHardOne) {
  struct rlimit now;
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &now), 0);
  if (now.rlim_max != RLIM_INFINITY && now.rlim_max < 2048) GTEST_SKIP() << "hard limit " << now.rlim_max;
  struct Case {
    rlim_t soft, hard, expected;
  } cases[] = {{1024, 2048, 2048}, {1024, now.rlim_max, std::min<rlim_t>(now.rlim_max, 8192)}, {1024, 1024, 1024}};
  for (const Case& c : cases) {
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      struct rlimit set = {c.soft, c.hard};
      if (setrlimit(RLIMIT_NOFILE, &set) != 0) _exit(2);
      size_t limit = platform::descriptor_limit();
      struct rlimit after;
      bool ok = getrlimit(RLIMIT_NOFILE, &after) == 0 && after.rlim_cur == c.expected && limit == c.expected &&
                after.rlim_max == c.hard;
      _exit(ok ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "soft " << c.soft << ", hard " << c.hard << ": status " << status;
  }
}

}  // namespace
