// Whole runs of futago on the scripted machine, over a small hostile tree:
// duplicates in one directory and across two, a directory whose name holds a
// 0x5C trail byte, clashing and non-UTF-8 names, a hard link, links to files,
// to directories and out of the drive, a FIFO, a read-only copy, files of one
// size that differ at their end, and a second drive inside the first. Each
// input byte is a key (a letter or digit itself, a few punctuation marks the
// moving keys, any other byte one of all of them), at most kMaxKeys. For any
// keys:
// - the program ends normally or waits for a key;
// - only regular files of the drive go, each the copy in hand when it was set
//   aside, and each with an identical file, not itself, still present;
// - every other entry is still there as it was, and nothing new is left.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/startup.h"
#include "check.h"
#include "platform/scripted_machine.h"
#include "search/pair_table.h"

namespace {

namespace fs = std::filesystem;
using platform::Keystroke;
using platform::ScriptedMachine;

constexpr size_t kMaxKeys = 64;

std::string top;  // removed at the end

fs::path drive() { return fs::path(top) / "drive"; }

void write_file(const fs::path& p, const std::string& contents) { std::ofstream(p, std::ios::binary) << contents; }

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void build_tree() {
  std::error_code e;
  fs::remove_all(drive(), e);
  fs::path c = drive();
  fs::path a = c / "A";
  fs::path b = c / "B";
  fs::path trail = a / "\xe8\xa1\xa8";  // 表, whose second byte is 0x5C in code page 932
  fs::create_directories(trail);
  fs::create_directories(b / "SUB");
  std::string same = "the same bytes";
  std::string big(70000, 'b');
  std::string big_other = big;
  big_other.back() = 'c';
  write_file(a / "DUP.TXT", same);
  write_file(a / "X.TXT", "x's bytes");
  write_file(a / "EMPTY", "");
  write_file(a / "BIG.BIN", big);
  write_file(a / "a.txt", "clash");
  write_file(a / "A.TXT", "clash");
  write_file(a / "abcdefghij.txt", same);
  write_file(a / "\xff\xfe.bin", "x's bytes");
  write_file(trail / "DUP.TXT", same);
  write_file(b / "DUP.TXT", same);
  write_file(b / "DUP2.TXT", same);
  write_file(b / "Y.TXT", "x's bytes");
  write_file(b / "EMPTY", "");
  write_file(b / "BIG.BIN", big);
  write_file(b / "BIG2.BIN", big_other);
  write_file(b / "RO.TXT", same);
  fs::permissions(b / "RO.TXT", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  write_file(b / "SUB" / "DUP.TXT", same);
  fs::create_hard_link(a / "DUP.TXT", b / "HARD.TXT");
  fs::create_symlink("../A/DUP.TXT", b / "FLINK.TXT");
  fs::create_symlink("../../outside/secret.txt", b / "OUT.TXT");
  fs::create_symlink("../A", b / "DLINK");
  fs::create_symlink("..", b / "UP");
  ::mkfifo((b / "FIFO.TXT").c_str(), 0644);
}

// Every entry under the top, links not followed: regular files with their
// identity and contents.
struct Entry {
  fs::file_type type = fs::file_type::none;
  dev_t device = 0;
  ino_t inode = 0;
  std::string contents;
};

std::map<std::string, Entry> take_stock() {
  std::map<std::string, Entry> out;
  std::error_code e;
  for (fs::recursive_directory_iterator it(top, e), end; !e && it != end; it.increment(e)) {
    struct stat st;
    if (::lstat(it->path().c_str(), &st) != 0) continue;
    Entry entry;
    entry.type = it->symlink_status().type();
    if (S_ISREG(st.st_mode)) {
      entry.device = st.st_dev;
      entry.inode = st.st_ino;
      entry.contents = read_file(it->path());
    }
    out[it->path()] = entry;
  }
  return out;
}

Keystroke key_of(uint8_t byte) {
  using namespace platform;
  if ((byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9')) return key_char(static_cast<char>(byte));
  switch (byte) {
    case '^': return key_up();
    case '_': return key_down();
    case '<': return key_left();
    case '>': return key_right();
    case ' ': return key_space();
    case '=': return key_enter();
    case '!': return key_esc();
    case '\t': return key_tab();
    case '[': return key_page_up();
    case ']': return key_page_down();
    case '{': return key_home();
    case '}': return key_end();
    default: break;
  }
  static const std::vector<Keystroke> all = [] {
    std::vector<Keystroke> keys = {key_up(),        key_down(),      key_left(),     key_right(),  key_space(),
                                   key_enter(),     key_esc(),       key_tab(),      key_page_up(), key_page_down(),
                                   key_home(),      key_end(),       key_insert(),   key_delete(), key_backspace(),
                                   key_function(1), key_char('G'),   key_char('D'),  key_char('Y'), key_char('A')};
    for (char c : std::string("abcdefghijklmnopqrstuvwxyz0123456789")) keys.push_back(key_char(c));
    return keys;
  }();
  return all[byte % all.size()];
}

void ignore_steps_left(const std::string&) {}

void remove_top() {
  std::error_code e;
  fs::remove_all(top, e);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char dir[] = "/tmp/futago-fuzz-session.XXXXXX";
  if (!::mkdtemp(dir)) fuzz::broken("a temporary directory");
  top = fs::canonical(dir);
  fs::create_directories(fs::path(top) / "outside");
  write_file(fs::path(top) / "outside" / "secret.txt", "the same bytes");
  std::atexit(remove_top);
  // Keys left over when the program ends are the fuzzer's, not a fault.
  ScriptedMachine::on_steps_left(ignore_steps_left);
  return 0;
}

// The pair "pair k of N" names has its copy on the side the deletion takes
// (the source when marked there), and that copy is the one in hand.
bool marked_copy(const ScriptedMachine::PairFocus& focus) {
  int k = -1;
  for (size_t at = std::strlen("pair "); at < focus.place.size() && focus.place[at] != ' '; ++at) {
    if (focus.place[at] != ',') k = (k < 0 ? 0 : k * 10) + (focus.place[at] - '0');
  }
  --k;
  if (k < 0 || k >= pairs.count()) return false;
  int side = pairs.marked(kSource, k) ? kSource : kTarget;
  if (!pairs.marked(side, k)) return false;
  char name[kNameFieldBytes];
  pairs.read_name(side, k, name);
  std::string trimmed(name);
  trimmed.erase(trimmed.find_last_not_of(' ') + 1);
  size_t slash = focus.copy.rfind('\\');
  return focus.copy.substr(slash == std::string::npos ? 0 : slash + 1) == trimmed;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  build_tree();
  std::map<std::string, Entry> before = take_stock();
  ScriptedMachine::Options options;
  options.drives = {{'C', drive()}, {'D', drive() / "B"}, {'E', fs::path(top) / "missing"}};
  options.current_dir = drive();
  ScriptedMachine m(options);
  // The copy in hand is the one the machine was last told of, and the
  // marked copy of its pair.
  std::set<std::string> named;
  std::function<void()> note_copy = [&] {
    if (!m.focus_log().empty()) named.insert(m.drives().host_path(m.focus_log().back().c_str()));
    fuzz::check(!m.pair_log().empty() && marked_copy(m.pair_log().back()), "a file goes only as a marked copy",
                [&] { return m.pair_log().empty() ? std::string("no pair") : m.pair_log().back().copy; });
    m.before(ScriptedMachine::Op::kSetAside, "", note_copy);
  };
  m.before(ScriptedMachine::Op::kSetAside, "", note_copy);
  for (size_t i = 0; i < size && i < kMaxKeys; ++i) m.key(key_of(bytes[i]));
  std::string keys(reinterpret_cast<const char*>(bytes), size < kMaxKeys ? size : kMaxKeys);
  auto what = [&] { return "keys " + fuzz::escaped(keys); };

  int status = m.run(futago_main);
  fuzz::check(status == 0 || status == ScriptedMachine::kScriptExhausted, "the program ends or waits for a key", what);

  std::map<std::string, Entry> after = take_stock();
  for (const auto& kept : before) {
    const std::string& path = kept.first;
    const Entry& entry = kept.second;
    auto now = after.find(path);
    if (now != after.end()) {
      bool same = now->second.type == entry.type && now->second.contents == entry.contents;
      fuzz::check(same, "an entry kept is as it was", [&] { return path + ", " + what(); });
      continue;
    }
    auto detail = [&] { return path + ", " + what(); };
    bool in_drive = path.compare(0, drive().string().size() + 1, drive().string() + "/") == 0;
    fuzz::check(entry.type == fs::file_type::regular && in_drive, "only regular files of the drive go", detail);
    fuzz::check(named.count(path) == 1, "a file goes only as the copy in hand", detail);
    bool partner = false;
    for (const auto& [other_path, other] : after) {
      partner = partner || (other.type == fs::file_type::regular && other.contents == entry.contents &&
                            !(other.device == entry.device && other.inode == entry.inode));
    }
    fuzz::check(partner, "a file goes only with an identical file still present", detail);
  }
  for (const auto& found : after) {
    const std::string& path = found.first;
    fuzz::check(before.count(path) == 1, "nothing new is left", [&] { return path + ", " + what(); });
  }
  return 0;
}
