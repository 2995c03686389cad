// Work over a range split between short-lived threads, for listings and
// read-aheads that would otherwise wait on one system call after another.
#pragma once

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform {

constexpr size_t kMaxSliceThreads = 8;
constexpr size_t kSliceThreadStack = 64 * 1024;

// Runs take(from, to) over 0..n on threads that exist only for it, in
// slices of at least `least`, with every signal blocked so that signals
// still reach the program's own thread; a slice whose thread cannot be
// started is taken here.
template <class Take>
void in_slices(size_t n, size_t least, Take take) {
  // Asking costs a read of a system file: once is enough.
  static const size_t cpus = static_cast<size_t>(std::max(1L, ::sysconf(_SC_NPROCESSORS_ONLN)));
  size_t threads = std::min({kMaxSliceThreads, cpus, n / least});
  if (threads <= 1) {
    take(size_t{0}, n);
    return;
  }
  size_t per = (n + threads - 1) / threads;
  struct Slice {
    Take* take;
    size_t from, to;
  };
  std::vector<Slice> slices(threads);
  std::vector<pthread_t> ids(threads);
  std::vector<uint8_t> started(threads, 0);
  pthread_attr_t small_stack;
  ::pthread_attr_init(&small_stack);
  ::pthread_attr_setstacksize(&small_stack, kSliceThreadStack);
  sigset_t all;
  sigset_t before;
  ::sigfillset(&all);
  ::pthread_sigmask(SIG_SETMASK, &all, &before);
  auto run = [](void* arg) -> void* {
    auto* slice = static_cast<Slice*>(arg);
    (*slice->take)(slice->from, slice->to);
    return nullptr;
  };
  for (size_t t = 1; t < threads; ++t) {
    slices[t] = Slice{&take, std::min(n, t * per), std::min(n, (t + 1) * per)};
    started[t] = ::pthread_create(&ids[t], &small_stack, run, &slices[t]) == 0;
  }
  ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
  ::pthread_attr_destroy(&small_stack);
  for (size_t t = 1; t < threads; ++t) {
    if (!started[t]) take(slices[t].from, slices[t].to);
  }
  take(size_t{0}, std::min(n, per));
  for (size_t t = 1; t < threads; ++t) {
    if (started[t]) ::pthread_join(ids[t], nullptr);
  }
}

}  // namespace platform
