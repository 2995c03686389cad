// Work over a range shared between the program's thread and a few worker
// threads, for listings and read-aheads that would otherwise wait on one
// system call after another.
//
// The workers are started once, on first use, and sleep between jobs:
// starting threads for each job costs more than many of the jobs do.
#pragma once

#include <cstddef>
#include <memory>

namespace platform {

struct SliceJob;

// How many threads take part in a job at most, the caller's included: one
// for each processor the machine has, at most eight.
size_t slice_threads();

// The descriptors the process may have open: its soft limit, raised first
// towards its hard one, as far as the file services can come to use.
// Desktops start programs at 1,024, which would let a search hold only
// some 500 directories and walk to the others again and again.
size_t descriptor_limit();

// Runs take(from, to) over 0..n in slices of `least` (the last one may be
// shorter), on the workers and, unless it has something to do while it
// waits, on the calling thread, and returns once all are done. Workers have every signal blocked, so that signals still reach
// the program's own thread. A call made while another job runs (from a
// worker, say) takes its whole range itself.
void run_slices(size_t n, size_t least, void (*take)(void* context, size_t from, size_t to), void* context);

// While one lives, the program's thread runs `step` every few milliseconds
// while it waits on the workers (a screen kept up to date), and leaves the
// slices to them.
class WhileWaiting {
 public:
  WhileWaiting(void (*step)(void*), void* context);
  ~WhileWaiting();
  WhileWaiting(const WhileWaiting&) = delete;
  WhileWaiting& operator=(const WhileWaiting&) = delete;

 private:
  void (*before_step_)(void*);
  void* before_context_;
};

// A job the calling thread goes on beside: its slices are taken by threads
// of their own (one for each processor, at most four; the caller's own
// when none can be started), and finish waits for them. One job at a time: a
// start first finishes the job before.
class BackgroundSlices {
 public:
  BackgroundSlices();
  ~BackgroundSlices();
  BackgroundSlices(const BackgroundSlices&) = delete;
  BackgroundSlices& operator=(const BackgroundSlices&) = delete;

  void start(size_t n, size_t least, void (*take)(void* context, size_t from, size_t to), void* context);
  // Returns once every slice is done; at once when none was started.
  void finish();
  bool running() const { return job_ != nullptr; }

 private:
  std::unique_ptr<SliceJob> job_;
};

template <class Take>
void in_slices(size_t n, size_t least, Take take) {
  run_slices(
      n, least, [](void* context, size_t from, size_t to) { (*static_cast<Take*>(context))(from, to); }, &take);
}

}  // namespace platform
