/*
 * Stands in front of another set of file services, behind(), and makes chosen calls fail or runs a
 * step just before them. An entry is matched by operation and by a part of the path. Later calls
 * carry only a handle or an aside id, so the path is remembered when a file is opened or set aside
 * and looked up again from that number. The text for the last failure is kept in reason_, taken
 * from the script or from the services behind.
 */
#include "platform/scripted_faults.h"

#include <cstring>
#include <utility>
#include <vector>

namespace platform {

// A positive `times` counts down with each failure given, 0 is spent, and a negative one never
// runs out. Among several that match, the one added first is used first.
void ScriptedFaults::fail(Op op, const std::string& path_part, int error, int times, int host_errno) {
  failures_.push_back(Failure{op, path_part, error, times, host_errno});
}

void ScriptedFaults::before(Op op, const std::string& path_part, std::function<void()> step) {
  races_.push_back(Race{op, path_part, std::move(step)});
}

namespace {

// Whether a race or failure scripted for `scripted` on paths containing
// `part` is one for this operation on this path.
bool aims_at(ScriptedFaults::Op scripted, const std::string& part, ScriptedFaults::Op op, const std::string& path) {
  return scripted == op && path.find(part) != std::string::npos;
}

}  // namespace

// Runs the first race of `op` that matches `path`, then gives the error of
// the first live failure that matches, which it uses up once; 0 when none
// matches.
int ScriptedFaults::intercept(Op op, const std::string& path) {
  // The race goes first, so a failure its step scripts can already strike this same call.
  run_race(op, path);
  return take_failure(op, path);
}

bool ScriptedFaults::run_race(Op op, const std::string& path) {
  for (auto it = races_.begin(); it != races_.end(); ++it) {
    if (!aims_at(it->op, it->path_part, op, path)) continue;
    // The step is moved out and its entry erased before it runs: it may call these services or
    // script more races, which would otherwise invalidate the iterator or run the same step again.
    std::function<void()> step = std::move(it->step);
    races_.erase(it);
    step();
    return true;
  }
  return false;
}

// Only looks, using nothing up. A null path asks about the operation on any path.
bool ScriptedFaults::scripted(Op op, const std::string* path) const {
  auto aims = [&](Op scripted_op, const std::string& part) {
    return path ? aims_at(scripted_op, part, op, *path) : scripted_op == op;
  };
  for (const Race& r : races_) {
    if (aims(r.op, r.path_part)) return true;
  }
  for (const Failure& f : failures_) {
    if (f.times != 0 && aims(f.op, f.path_part)) return true;
  }
  return false;
}

int ScriptedFaults::take_failure(Op op, const std::string& path) {
  for (Failure& f : failures_) {
    if (f.times == 0 || !aims_at(f.op, f.path_part, op, path)) continue;
    if (f.times > 0) --f.times;
    reason_ = f.host_errno != 0 ? std::strerror(f.host_errno) : "";
    return f.error;
  }
  return 0;
}

std::string ScriptedFaults::set_aside_from(int aside) const {
  auto it = aside_paths_.find(aside);
  return it == aside_paths_.end() ? std::string() : it->second;
}

int ScriptedFaults::find_first(const char* pattern, uint8_t attr, FindData& out) {
  reason_.clear();
  if (int e = intercept(Op::kFind, pattern)) return e;
  int e = behind().find_first(pattern, attr, out);
  reason_ = behind().failure_reason();
  return e;
}

void ScriptedFaults::open_ahead(const char* const* dos_paths, const uint64_t* end_bytes, size_t n,
                                uint64_t head_bytes) {
  std::vector<const char*> opened;
  std::vector<uint64_t> ends;
  for (size_t k = 0; k < n; ++k) {
    // A file with a scripted failure is left out of the batch and uses that failure up; the caller
    // is told nothing.
    if (take_failure(Op::kOpenAhead, dos_paths[k]) != 0) continue;
    opened.push_back(dos_paths[k]);
    ends.push_back(end_bytes[k]);
  }
  behind().open_ahead(opened.data(), ends.data(), opened.size(), head_bytes);
  // The races come once the files are open.
  behind().open_ahead(nullptr, nullptr, 0, head_bytes);
  for (const char* path : opened) {
    // Runs every matching race, where intercept runs one per call. Each run erases its entry,
    // which is what ends the loop.
    while (run_race(Op::kOpenAhead, path)) {
    }
  }
  // Drops the text a scripted failure may have left above, since this call reports no error.
  reason_.clear();
}

int ScriptedFaults::open_read(const char* path, int& handle) {
  reason_.clear();
  if (int e = intercept(Op::kOpen, path)) return e;
  int e = behind().open_read(path, handle);
  if (e == kDosOk) open_paths_[handle] = path;
  reason_ = behind().failure_reason();
  return e;
}

long ScriptedFaults::read(int handle, void* buffer, size_t n) {
  reason_.clear();
  auto it = open_paths_.find(handle);
  // Whatever error was scripted, the caller sees -1; the cause is left in reason_.
  if (it != open_paths_.end() && intercept(Op::kRead, it->second)) return -1;
  long got = behind().read(handle, buffer, n);
  reason_ = behind().failure_reason();
  return got;
}

void ScriptedFaults::compare_many(ReadAt* reads, size_t n, uint8_t* same) {
  for (size_t k = 0; k < n; ++k) {
    auto it = open_paths_.find(reads[k].handle);
    // One handle with a read fault sends the whole batch through reads. The check leaves the fault
    // in place for a read to meet.
    if (it != open_paths_.end() && scripted(Op::kRead, &it->second)) {
      compare_many_by_reads(reads, n, same);
      return;
    }
  }
  behind().compare_many(reads, n, same);
}

bool ScriptedFaults::seen_ahead(int handle, BytesSeen& out) {
  // A read fault or race on any path, not just this handle's, makes the answer false.
  return !scripted(Op::kRead, nullptr) && behind().seen_ahead(handle, out);
}

void ScriptedFaults::close(int handle) {
  // Forgotten at once, so that the same handle number, given out again, is not matched against the
  // old path.
  open_paths_.erase(handle);
  behind().close(handle);
}

int ScriptedFaults::identify_named(const char* path, FileIdentity& out) {
  reason_.clear();
  int e = behind().identify_named(path, out);
  reason_ = behind().failure_reason();
  return e;
}

int ScriptedFaults::set_aside(const char* path, AsideFile& out) {
  reason_.clear();
  if (int e = intercept(Op::kSetAside, path)) return e;
  int e = behind().set_aside(path, out);
  if (e == kDosOk) aside_paths_[out.id] = path;
  reason_ = behind().failure_reason();
  return e;
}

int ScriptedFaults::delete_aside(const AsideFile& file) {
  reason_.clear();
  // Matched against the path the file had before it was set aside. A scripted failure returns
  // before the path is erased, so a second try can still match.
  if (int e = intercept(Op::kDelete, set_aside_from(file.id))) return e;
  int e = behind().delete_aside(file);
  if (e == kDosOk) aside_paths_.erase(file.id);
  reason_ = behind().failure_reason();
  return e;
}

int ScriptedFaults::put_back(const AsideFile& file) {
  reason_.clear();
  if (int e = intercept(Op::kPutBack, set_aside_from(file.id))) return e;
  aside_paths_.erase(file.id);
  int e = behind().put_back(file);
  reason_ = behind().failure_reason();
  return e;
}

}  // namespace platform
