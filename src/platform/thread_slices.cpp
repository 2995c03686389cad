#include "platform/thread_slices.h"

#include <fcntl.h>
#include <malloc.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

namespace platform {
namespace {

constexpr size_t kMaxSliceThreads = 8;
// Opening files side by side stops gaining at about four threads.
constexpr size_t kMostBackgroundThreads = 4;
constexpr size_t kSliceThreadStack = 256 * 1024;
// A job of fewer slices is done faster than workers wake up for it.
constexpr size_t kLeastSlicesForWorkers = 4;

}  // namespace

struct SliceJob {
  void (*take)(void*, size_t, size_t);
  void* context;
  size_t n;
  size_t least;
  size_t slices;
  std::atomic<size_t> next{0};
  std::atomic<size_t> finished{0};

  void take_slices() {
    for (size_t k = next.fetch_add(1); k < slices; k = next.fetch_add(1)) {
      take(context, k * least, std::min(n, (k + 1) * least));
      finished.fetch_add(1);
    }
  }
};

namespace {

using Job = SliceJob;

thread_local bool on_worker = false;

// What the program's thread does while it waits, if anything.
void (*waiting_step)(void*) = nullptr;
void* waiting_context = nullptr;
constexpr auto kWaitingStep = std::chrono::milliseconds(5);

// The descriptors the file services may hold at once, with room to spare.
constexpr rlim_t kMostDescriptorsUsed = 8192;

// The kernel grows a process's table of descriptors as higher ones are
// opened, and in a process of several threads each growth waits for every
// processor to pass a quiescent point: milliseconds, while the other
// threads wait on their opens too. Grown once here, before there are
// workers, to the size the file services can come to, it never grows
// again.
void grow_descriptor_table() {
  size_t limit = descriptor_limit();
  if (limit < 2) return;
  int highest = static_cast<int>(std::min<size_t>(limit, kMostDescriptorsUsed) - 1);
  int fd = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, highest);
  if (fd < 0) fd = ::open("/", O_RDONLY | O_CLOEXEC | O_DIRECTORY);
  if (fd >= 0 && fd < highest) {
    int high = ::fcntl(fd, F_DUPFD_CLOEXEC, highest);
    ::close(fd);
    fd = high;
  }
  if (fd >= 0) ::close(fd);
}

// A search makes and frees buffers of up to a MiB for every window of
// files. The allocator would give the top of its heap back and fault it in
// again, or map and unmap each, and an unmap in a process of several
// threads stops every processor that runs one of them: what is freed is
// kept instead, up to these bounds, from the first workers on.
constexpr int kMostUnmappedBuffer = 4 << 20;
constexpr int kMostKeptFree = 32 << 20;

void keep_freed_memory() {
#ifdef __GLIBC__
  ::mallopt(M_MMAP_THRESHOLD, kMostUnmappedBuffer);
  ::mallopt(M_TRIM_THRESHOLD, kMostKeptFree);
#endif
}

// The workers, asleep between jobs, started as jobs come to need them. Never
// destroyed: a worker may still be asleep in it when the program ends.
class Pool {
 public:
  explicit Pool(size_t most) : most_(most) {}

  // The caller takes slices too, unless it has something to do while it
  // waits.
  void run(Job& job) {
    bool caller_takes = !waiting_step;
    start(job, caller_takes);
    wait(job, caller_takes);
  }

  // Hands the job to the workers, as many as it has slices for beside the
  // caller's share.
  void start(Job& job, bool caller_takes) {
    size_t wanted = caller_takes ? job.slices - 1 : job.slices;
    start_workers(std::min(most_, wanted));
    size_t helpers = std::min(workers_, wanted);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      job_ = &job;
      ++generation_;
    }
    if (helpers == workers_) {
      wake_.notify_all();
    } else {
      for (size_t k = 0; k < helpers; ++k) wake_.notify_one();
    }
  }

  // Returns once every slice is done and no worker looks at the job.
  void wait(Job& job, bool caller_takes) {
    auto done = [&] { return job.finished.load() == job.slices && inside_ == 0; };
    if (caller_takes || workers_ == 0) job.take_slices();
    std::unique_lock<std::mutex> lock(mutex_);
    while (!done_.wait_for(lock, kWaitingStep, done)) {
      if (!waiting_step) continue;
      lock.unlock();
      waiting_step(waiting_context);
      lock.lock();
    }
    job_ = nullptr;
  }

 private:
  void start_workers(size_t wanted) {
    if (workers_ >= wanted || tried_ >= most_) return;
    if (tried_ == 0) {
      grow_descriptor_table();
      keep_freed_memory();
    }
    pthread_attr_t attr;
    ::pthread_attr_init(&attr);
    ::pthread_attr_setstacksize(&attr, kSliceThreadStack);
    ::pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    sigset_t all;
    sigset_t before;
    ::sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &before);
    for (; tried_ < wanted; ++tried_) {
      pthread_t id;
      workers_ += ::pthread_create(&id, &attr, &Pool::work, this) == 0;
    }
    ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
    ::pthread_attr_destroy(&attr);
  }

  static void* work(void* self) {
    on_worker = true;
    static_cast<Pool*>(self)->serve();
    return nullptr;
  }

  void serve() {
    uint64_t seen = 0;
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      wake_.wait(lock, [&] { return generation_ != seen; });
      seen = generation_;
      Job* job = job_;
      if (!job) continue;
      ++inside_;
      lock.unlock();
      job->take_slices();
      lock.lock();
      --inside_;
      done_.notify_one();
    }
  }

  size_t most_;
  size_t tried_ = 0;  // workers started, or tried to be
  size_t workers_ = 0;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable done_;
  Job* job_ = nullptr;
  uint64_t generation_ = 0;
  size_t inside_ = 0;  // workers taking slices of the current job
};

// A child of fork() has none of its parent's workers: it starts its own.
struct OwnedPool {
  Pool* pool = nullptr;
  pid_t owner = 0;

  Pool& of_this_process(size_t most) {
    if (!pool || owner != ::getpid()) {
      owner = ::getpid();
      pool = new Pool(most);
    }
    return *pool;
  }
};

Pool& pool() {
  static OwnedPool owned;
  return owned.of_this_process(slice_threads());
}

// The workers of background jobs, apart from those the caller waits on.
Pool& background_pool() {
  static OwnedPool owned;
  return owned.of_this_process(std::min(slice_threads(), kMostBackgroundThreads));
}

}  // namespace

size_t descriptor_limit() {
  struct rlimit limit;
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return 1024;
  if (limit.rlim_cur < kMostDescriptorsUsed && limit.rlim_max > limit.rlim_cur) {
    struct rlimit raised = limit;
    raised.rlim_cur = std::min(limit.rlim_max, kMostDescriptorsUsed);
    if (::setrlimit(RLIMIT_NOFILE, &raised) == 0) limit = raised;
  }
  return limit.rlim_cur == RLIM_INFINITY ? size_t{1} << 20 : static_cast<size_t>(limit.rlim_cur);
}

size_t slice_threads() {
  cpu_set_t set;
  size_t cpus = ::sched_getaffinity(0, sizeof set, &set) == 0 ? static_cast<size_t>(CPU_COUNT(&set))
                                                               : std::thread::hardware_concurrency();
  return std::clamp<size_t>(cpus, 1, kMaxSliceThreads);
}

WhileWaiting::WhileWaiting(void (*step)(void*), void* context)
    : before_step_(waiting_step), before_context_(waiting_context) {
  waiting_step = step;
  waiting_context = context;
}

WhileWaiting::~WhileWaiting() {
  waiting_step = before_step_;
  waiting_context = before_context_;
}

BackgroundSlices::BackgroundSlices() = default;

BackgroundSlices::~BackgroundSlices() { finish(); }

void BackgroundSlices::start(size_t n, size_t least, void (*take)(void*, size_t, size_t), void* context) {
  finish();
  least = std::max<size_t>(least, 1);
  job_.reset(new SliceJob{take, context, n, least, (n + least - 1) / least});
  if (job_->slices == 0) {
    job_.reset();
    return;
  }
  background_pool().start(*job_, false);
}

void BackgroundSlices::finish() {
  if (!job_) return;
  background_pool().wait(*job_, false);
  job_.reset();
}

void run_slices(size_t n, size_t least, void (*take)(void*, size_t, size_t), void* context) {
  least = std::max<size_t>(least, 1);
  Job job{take, context, n, least, (n + least - 1) / least};
  if ((job.slices < kLeastSlicesForWorkers && !waiting_step) || on_worker) {
    take(context, 0, n);
    return;
  }
  pool().run(job);
}

}  // namespace platform
