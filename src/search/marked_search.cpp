// Every marked source directory against every marked target directory.
//
// Compared pair of directories by pair, every directory would be listed
// again for every pair and every pair drawn: with a thousand directories a
// side, a million listings and redraws. Instead each marked directory is
// listed once, the target files are grouped by size, and only the pairs of
// directories that hold files of one size are visited at all. The pairs
// and messages come in the order of the pair-by-pair search, and what the
// screen shows at each message and at the end is what that search shows
// there (search_screen.h).
#include "search/marked_search.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "catalogue/dir_lists.h"
#include "catalogue/panes.h"
#include "console/failure_tally.h"
#include "platform/machine.h"
#include "search/activity_marks.h"
#include "search/file_listing.h"
#include "search/known_files.h"
#include "search/pair_table.h"
#include "search/search_screen.h"
#include "state/shared_state.h"

namespace {

struct ListedFile {
  uint64_t size;
  char name[kNameFieldBytes];
  int known = -1;  // its number among the known files, once it is a candidate
  int plan = -1;   // its place in the order the search first meets files
};

struct ListedDir {
  int number;  // in the side's directory list
  int known;   // among the known directories, which keep its path
  int first = 0;  // its files in the side's files
  int count = 0;
};

// The marked directories of a side, ascending, and their files.
struct SideFiles {
  std::vector<ListedDir> dirs;
  std::vector<ListedFile> files;
};

// The target files of one size, by directory and then by position, in runs
// of one directory each.
struct Run {
  int dir = 0;  // among the target side's listed directories
  int begin = 0, end = 0;
  // The classes of its members, with their places, collected from the
  // first member on while each is settled by class; sorted once all are.
  // Classes stay while no file stops being settled.
  int unsettled = -1;
  int collected = 0;
  std::vector<std::pair<int, int>> classes;
  bool planned = false;  // its members are in the order files are met
};

struct SizeGroup {
  std::vector<int> members;  // target file numbers
  std::vector<Run> runs;
};

// The pair of directories in hand.
struct DirPair {
  const SideFiles* listed;
  bool single;
  const ListedDir* dirs[2];
  bool same_path;  // both sides list one directory by one path
  PairMarks marks;

  const ListedFile& file(int side, int n) const { return listed[side].files[dirs[side]->first + n]; }
  void moment(Marks m) const { show_search_moment(dirs[kSource]->number, dirs[kTarget]->number, m); }
  void drawn_moment(Marks m) const { draw_search_moment(dirs[kSource]->number, dirs[kTarget]->number, m); }
};

// One search: the marked directories' files, grouped, and what it found
// beyond what it records, held for the search alone. What it learns of the
// files (search/known_files.h) is forgotten as it starts and as it ends.
class SearchRun {
 public:
  explicit SearchRun(bool single) : single(single) { forget_files(); }
  ~SearchRun() { forget_files(); }
  SearchRun(const SearchRun&) = delete;
  SearchRun& operator=(const SearchRun&) = delete;

  void run();

 private:
  void mark_sides();
  void list_dir(SideFiles& f, ListedDir& dir);
  bool list_as_before(ListedDir& dir, const ListedDir* source);
  void list_sides();
  void group_targets();
  int known_of(int side, const ListedDir& dir, int n);
  void visits_of(int s, std::vector<int>& group_of, std::vector<int>& visits) const;
  void plan(int side, const ListedDir& dir, int n);
  void plan_meetings();
  void open_ahead_of(const DirPair& p, int i, int j);
  void record_found(const DirPair& p, int i, int j);
  void compare_one(DirPair& p, int i, int j);
  bool all_settled(const SizeGroup& g, Run& run);
  bool compare_settled(DirPair& p, const SizeGroup& g, Run& run, int i, int from);
  void compare_run(DirPair& p, const SizeGroup& g, Run& run, int i);
  Marks compare_dirs(int s, int t, Marks before, const std::vector<int>& group_of, std::vector<size_t>& cursor);
  Marks marks_over(int ns, int first, int last, Marks marks) const;
  Marks compare_source(int s, Marks marks);
  void tell_limits();

  bool single;
  SideFiles listed[2];
  std::vector<SizeGroup> groups;
  std::unordered_map<uint64_t, int> group_of_size;
  // By target directory: the last one up to it with ten files or more, -1
  // for none.
  std::vector<int> last_tenfold;
  // Marked directories that could not be read, by number among both sides'.
  FailureTally unlisted;
  // What the limits left out: marked directories of more files than are
  // compared (by number among the known directories: how many files), and
  // whether pairs were found beyond the table's room.
  std::map<int, int> files_beyond_limit;
  bool pairs_beyond_limit = false;
  // The candidates, by known file, in the order the search first meets
  // them, and how many of them have been opened ahead.
  std::vector<int> meetings;
  // By meeting: the file's size.
  std::vector<uint64_t> meeting_sizes;
  size_t opened_ahead = 0;
};

// The marked directories of both sides, with their paths, no files yet.
void SearchRun::mark_sides() {
  for (int side : {kSource, kTarget}) {
    SideFiles& f = listed[side];
    f = SideFiles{};
    for (int d = 0; d < pane[side].count; ++d) {
      if (pane[side].marks[d] != 1) continue;
      f.dirs.push_back(ListedDir{d, known_dir(side, d), 0, 0});
    }
  }
}

void SearchRun::list_dir(SideFiles& f, ListedDir& dir) {
  dir.first = static_cast<int>(f.files.size());
  int found = 0;
  dir.count = each_listed_file(
      known_dir_path(dir.known).c_str(),
      [&f](const dos::FindData& entry, int) {
        ListedFile file{entry.size, {}, -1};
        make_name_field(entry, file.name);
        f.files.push_back(file);
      },
      &found);
  if (found > dir.count) files_beyond_limit[dir.known] = found;
  // Its files are missing from the search as surely as unread ones.
  if (dir.count == 0 && *dos::failure_reason()) unlisted.add(dir.known, dos::failure_reason());
}

// A target directory that the source side listed already (`source`: one
// directory marked on both sides, as the single-directory search has it)
// takes the source's listing: the two listings are one, as if made at once.
// One that could not be listed, or was cut short, is listed again.
bool SearchRun::list_as_before(ListedDir& dir, const ListedDir* source) {
  if (!source || source->count == 0 || files_beyond_limit.count(dir.known)) return false;
  std::vector<ListedFile>& files = listed[kTarget].files;
  const std::vector<ListedFile>& from = listed[kSource].files;
  dir.first = static_cast<int>(files.size());
  dir.count = source->count;
  files.insert(files.end(), from.begin() + source->first, from.begin() + source->first + source->count);
  return true;
}

// The marked directories are read ahead all at once, then listed one by
// one, source side first; a batch at a time, as many as the machine takes
// at once and, on a deep drive, whose paths are long, only so many bytes
// of paths.
constexpr size_t kReadAheadPathBytes = 1 << 20;

void SearchRun::list_sides() {
  std::vector<std::pair<SideFiles*, ListedDir*>> dirs;  // in the order listed
  for (int side : {kSource, kTarget}) {
    for (ListedDir& dir : listed[side].dirs) dirs.emplace_back(&listed[side], &dir);
  }
  // By known directory: its listing on the source side; by directory listed,
  // that listing, for a target one.
  std::unordered_map<int, const ListedDir*> source_by_known;
  for (const ListedDir& dir : listed[kSource].dirs) source_by_known.emplace(dir.known, &dir);
  std::vector<const ListedDir*> on_source(dirs.size(), nullptr);
  for (size_t k = listed[kSource].dirs.size(); k < dirs.size(); ++k) {
    auto it = source_by_known.find(dirs[k].second->known);
    if (it != source_by_known.end()) on_source[k] = it->second;
  }
  size_t from = 0;
  do {
    std::vector<std::string> paths;
    std::vector<size_t> listed_at;  // where each path's directory is in `dirs`
    size_t bytes = 0;
    size_t to = from;
    for (; to < dirs.size() && bytes < kReadAheadPathBytes; ++to) {
      if (on_source[to]) continue;
      paths.push_back(known_dir_path(dirs[to].second->known));
      listed_at.push_back(to);
      bytes += paths.back().size();
    }
    std::vector<const char*> batch;
    for (const std::string& p : paths) batch.push_back(p.c_str());
    size_t taken = dos::read_ahead(batch.data(), batch.size(), kFileSearchAttr);
    if (taken < batch.size()) to = listed_at[taken];
    for (size_t k = from; k < to; ++k) {
      if (!list_as_before(*dirs[k].second, on_source[k])) list_dir(*dirs[k].first, *dirs[k].second);
    }
    from = to;
  } while (from < dirs.size());
}

void SearchRun::group_targets() {
  groups.clear();
  group_of_size.clear();
  const SideFiles& t = listed[kTarget];
  last_tenfold.clear();
  for (size_t d = 0; d < t.dirs.size(); ++d) {
    last_tenfold.push_back(t.dirs[d].count >= 10 ? static_cast<int>(d) : d > 0 ? last_tenfold.back() : -1);
  }
  for (int d = 0; d < static_cast<int>(t.dirs.size()); ++d) {
    for (int n = t.dirs[d].first; n < t.dirs[d].first + t.dirs[d].count; ++n) {
      auto [it, fresh] = group_of_size.try_emplace(t.files[n].size, static_cast<int>(groups.size()));
      if (fresh) groups.emplace_back();
      SizeGroup& g = groups[it->second];
      int at = static_cast<int>(g.members.size());
      if (g.runs.empty() || g.runs.back().dir != d) {
        Run run;
        run.dir = d;
        run.begin = at;
        g.runs.push_back(run);
      }
      g.members.push_back(n);
      g.runs.back().end = at + 1;
    }
  }
}

int SearchRun::known_of(int side, const ListedDir& dir, int n) {
  ListedFile& f = listed[side].files[dir.first + n];
  // The DOS file services take the blank fill of a name as fill.
  if (f.known < 0) f.known = known_file(dir.known, f.name);
  return f.known;
}

void show_open_error(int side, const char* name) {
  char text[64];
  snprintf(text, sizeof text, "%-8s FILE OPEN ERROR", name);
  text[24] = '\0';
  pane_message(side, text);
}

void SearchRun::record_found(const DirPair& p, int i, int j) {
  const ListedFile& a = p.file(kSource, i);
  const ListedFile& b = p.file(kTarget, j);
  if (p.single && pair_already_listed(pairs.count(), a.name, b.name)) return;
  if (pairs.full()) {
    pairs_beyond_limit = true;
    return;
  }
  p.moment(Marks::kPlain);
  SizeText size;
  snprintf(size.text, sizeof size.text, "%llu", static_cast<unsigned long long>(a.size));
  record_pair(a.name, b.name, size, p.dirs[kSource]->number, p.dirs[kTarget]->number);
}

// In the single-directory search a file is never compared with itself.
bool passed_over(const DirPair& p, int i, int j) {
  return p.single && p.same_path && strcmp(p.file(kSource, i).name, p.file(kTarget, j).name) == 0;
}

// Source file i against target file j of the pair, as a comparison from
// scratch would have them: opened, compared, announced.
void SearchRun::compare_one(DirPair& p, int i, int j) {
  if (passed_over(p, i, j)) return;
  int a = known_of(kSource, *p.dirs[kSource], i);
  int b = known_of(kTarget, *p.dirs[kTarget], j);
  open_ahead_of(p, i, j);
  switch (compare_by_opening(a, b)) {
    case Sameness::kOpenFailed:
      p.moment(p.marks.before_opening(i, j));
      show_open_error(kSource, p.file(kSource, i).name);
      show_open_error(kTarget, p.file(kTarget, j).name);
      return;
    case Sameness::kSameFile:
      return;
    case Sameness::kDifferent:
      p.marks.compared(i, j);
      return;
    case Sameness::kIdentical:
      p.marks.compared(i, j);
      record_found(p, i, j);
      return;
    case Sameness::kNeedsReading:
      break;
  }
  // A long comparison shows the red marks while the files are read.
  p.marks.compared(i, j);
  p.drawn_moment(Marks::kRed);
  bool identical = compare_by_reading(a, b) == Sameness::kIdentical;
  p.moment(Marks::kPlain);
  if (identical) record_found(p, i, j);
}

// Whether all of the run's members are settled by class, their classes
// then sorted in the run.
bool SearchRun::all_settled(const SizeGroup& g, Run& run) {
  if (run.unsettled != unsettled_count()) {
    run.unsettled = unsettled_count();
    run.collected = run.begin;
    run.classes.clear();
  }
  if (run.collected == run.end) return true;
  for (; run.collected < run.end; ++run.collected) {
    int k = listed[kTarget].files[g.members[run.collected]].known;
    int c = k < 0 ? -1 : settled_class(k);
    if (c < 0) return false;
    run.classes.emplace_back(c, run.collected);
  }
  std::sort(run.classes.begin(), run.classes.end());
  return true;
}

// Source file i against the run's members from `from` on, all at once when
// every file is settled by class: only the members of i's class can be
// copies, and every other member is compared and found different.
bool SearchRun::compare_settled(DirPair& p, const SizeGroup& g, Run& run, int i, int from) {
  int a = known_of(kSource, *p.dirs[kSource], i);
  int c = settled_class(a);
  if (c < 0 || !all_settled(g, run)) return false;
  int first = p.dirs[kTarget]->first;
  auto same_class = std::equal_range(run.classes.begin(), run.classes.end(), std::pair<int, int>(c, -1),
                                     [](const auto& x, const auto& y) { return x.first < y.first; });
  for (auto it = same_class.first; it != same_class.second; ++it) {
    if (it->second < from) continue;
    int j = g.members[it->second] - first;
    if (passed_over(p, i, j) || one_file(a, known_of(kTarget, *p.dirs[kTarget], j))) continue;
    p.marks.compared(i, j);
    record_found(p, i, j);
  }
  for (int m = run.end - 1; m >= from; --m) {
    int j = g.members[m] - first;
    if (passed_over(p, i, j) || one_file(a, known_of(kTarget, *p.dirs[kTarget], j))) continue;
    p.marks.compared(i, j);
    break;
  }
  return true;
}

// Source file i against the target files of its size in the pair's target
// directory. Whether all are settled is asked before the first and, when
// that one made i known, before the second.
void SearchRun::compare_run(DirPair& p, const SizeGroup& g, Run& run, int i) {
  int first = p.dirs[kTarget]->first;
  for (int m = run.begin; m < run.end; ++m) {
    if (m - run.begin <= 1 && compare_settled(p, g, run, i, m)) return;
    compare_one(p, i, g.members[m] - first);
  }
}

// The pair of directories s and t (among the listed ones), which holds
// files of one size; returns the marks it leaves.
Marks SearchRun::compare_dirs(int s, int t, Marks before, const std::vector<int>& group_of,
                              std::vector<size_t>& cursor) {
  const ListedDir& source = listed[kSource].dirs[s];
  const ListedDir& target = listed[kTarget].dirs[t];
  DirPair p{listed, single, {&source, &target}, source.known == target.known, PairMarks(source.count, target.count, before)};
  for (int i = 0; i < source.count; ++i) {
    if (group_of[i] < 0) continue;
    SizeGroup& g = groups[group_of[i]];
    size_t& c = cursor[i];
    while (c < g.runs.size() && g.runs[c].dir < t) ++c;
    if (c < g.runs.size() && g.runs[c].dir == t) compare_run(p, g, g.runs[c], i);
  }
  return p.marks.at_end();
}

// The marks after the pairs of a source directory of ns files with target
// directories first..last-1, none of which holds a candidate. Only the last
// of them that draws a multiple of ten counts: with ten source files or
// more every pair does, with fewer those of ten target files or more.
Marks SearchRun::marks_over(int ns, int first, int last, Marks marks) const {
  if (ns == 0 || first >= last) return marks;
  int t = ns >= 10 ? last - 1 : last_tenfold[static_cast<size_t>(last - 1)];
  if (t < first) return marks;
  return PairMarks(ns, listed[kTarget].dirs[static_cast<size_t>(t)].count, marks).at_end();
}

// By file of source directory s: its size group, or -1 when no target
// file has its size; and the target directories holding files of those
// sizes, ascending.
void SearchRun::visits_of(int s, std::vector<int>& group_of, std::vector<int>& visits) const {
  const ListedDir& source = listed[kSource].dirs[s];
  group_of.assign(static_cast<size_t>(source.count), -1);
  visits.clear();
  for (int i = 0; i < source.count; ++i) {
    auto it = group_of_size.find(listed[kSource].files[source.first + i].size);
    if (it == group_of_size.end()) continue;
    group_of[i] = it->second;
    for (const Run& run : groups[it->second].runs) visits.push_back(run.dir);
  }
  std::sort(visits.begin(), visits.end());
  visits.erase(std::unique(visits.begin(), visits.end()), visits.end());
}

void SearchRun::plan(int side, const ListedDir& dir, int n) {
  ListedFile& f = listed[side].files[dir.first + n];
  if (f.plan >= 0) return;
  f.plan = static_cast<int>(meetings.size());
  meetings.push_back(known_of(side, dir, n));
  meeting_sizes.push_back(f.size);
}

// The order in which the search first meets the candidates, as its loops
// below go: for each source directory and each target directory it
// visits, each source file of a size there, then the target files of that
// size there. A run of target files is met whole at its first visit.
void SearchRun::plan_meetings() {
  std::vector<int> group_of;
  std::vector<int> visits;
  for (int s = 0; s < static_cast<int>(listed[kSource].dirs.size()); ++s) {
    const ListedDir& source = listed[kSource].dirs[s];
    visits_of(s, group_of, visits);
    std::vector<size_t> cursor(static_cast<size_t>(source.count), 0);
    for (int t : visits) {
      const ListedDir& target = listed[kTarget].dirs[t];
      for (int i = 0; i < source.count; ++i) {
        if (group_of[i] < 0) continue;
        SizeGroup& g = groups[group_of[i]];
        size_t& c = cursor[i];
        while (c < g.runs.size() && g.runs[c].dir < t) ++c;
        if (c == g.runs.size() || g.runs[c].dir != t) continue;
        plan(kSource, source, i);
        Run& run = g.runs[c];
        if (run.planned) continue;
        run.planned = true;
        for (int m = run.begin; m < run.end; ++m) plan(kTarget, target, g.members[m] - target.first);
      }
    }
  }
}

// Files are opened ahead a window at a time: the next window once the
// search comes to the last, so that the threads have a whole window's
// time to open, read and compare its files.
constexpr size_t kAheadWindow = 128;

void SearchRun::open_ahead_of(const DirPair& p, int i, int j) {
  int first = std::min(p.file(kSource, i).plan, p.file(kTarget, j).plan);
  int at = std::max(p.file(kSource, i).plan, p.file(kTarget, j).plan);
  if (at < 0 || static_cast<size_t>(at) + kAheadWindow < opened_ahead) return;
  size_t from = std::max(opened_ahead, static_cast<size_t>(first < 0 ? at : first));
  size_t to = std::min(meetings.size(), from + kAheadWindow);
  if (from == to) return;
  open_files_ahead(meetings.data() + from, meeting_sizes.data() + from, to - from);
  opened_ahead = to;
}

// Source directory s against every target directory, in order; the pairs
// without a file of one size only move the marks.
Marks SearchRun::compare_source(int s, Marks marks) {
  const ListedDir& source = listed[kSource].dirs[s];
  std::vector<int> group_of;
  std::vector<int> visits;
  visits_of(s, group_of, visits);
  std::vector<size_t> cursor(static_cast<size_t>(source.count), 0);
  int passed = 0;  // target directories up to here are done
  for (int t : visits) {
    marks = marks_over(source.count, passed, t, marks);
    marks = compare_dirs(s, t, marks, group_of, cursor);
    passed = t + 1;
  }
  return marks_over(source.count, passed, static_cast<int>(listed[kTarget].dirs.size()), marks);
}

// Told outside the screen, which shows neither.
void SearchRun::tell_limits() {
  if (pairs_beyond_limit) {
    std::string text = with_thousands(kMaxPairs) + " pairs: the limit; delete copies and press G for more";
    dos::notice(text.c_str());
  }
  for (const auto& [known, found] : files_beyond_limit) {
    std::string text = with_thousands(found) + " files, the first " + with_thousands(kMaxFilesPerDirectory) +
                       " compared";
    dos::notice_on(known_dir_path(known).c_str(), text.c_str());
  }
}

void SearchRun::run() {
  pairs.clear();
  dos::hold_directories(true);
  begin_search_screen();
  mark_sides();
  list_sides();
  group_targets();
  plan_meetings();
  Marks marks = Marks::kPlain;
  int sources = static_cast<int>(listed[kSource].dirs.size());
  for (int s = 0; s < sources; ++s) marks = compare_source(s, marks);
  if (sources > 0 && !listed[kTarget].dirs.empty()) {
    draw_search_moment(listed[kSource].dirs.back().number, listed[kTarget].dirs.back().number, marks);
  }
  tell_limits();
  unlisted.tell("directory", "directories", "could not be read");
  tell_unread_files();
  dos::hold_directories(false);
}

}  // namespace

void search_cross() { SearchRun(false).run(); }
void search_single_dir() { SearchRun(true).run(); }
