#include "platform/key_decoder.h"

#include <algorithm>
#include <array>
#include <map>
#include <string_view>

#include "platform/pc_keyboard.h"

namespace platform {
namespace {

constexpr uint8_t kBel = 0x07;
constexpr uint8_t kCan = 0x18;
constexpr uint8_t kSub = 0x1A;
constexpr uint8_t kEsc = 0x1B;
constexpr uint8_t kStringTerminator = 0x9C;  // ST in its 8-bit form
constexpr size_t kMaxSequence = KeyDecoder::kMaxSequence;

// ---- Escape sequences ------------------------------------------------------

constexpr int kShift = 1, kAlt = 2, kCtrl = 4;  // xterm's modifier bits

// Alt wins over Ctrl, and Ctrl over Shift, as in the BIOS.
Keystroke with_modifiers(const ExtendedKey& key, int modifiers) {
  if (modifiers & kAlt) return {key.alt, 0};
  if (modifiers & kCtrl) return {key.ctrl, key.ch};
  if (modifiers & kShift) return {key.shift, key.ch};
  return {key.plain, key.ch};
}

// Keys whose sequences end in a letter: CSI <final>, SS3 <final>,
// CSI 1;<mod><final>.
struct LetterKey {
  char final;
  ExtendedKey key;
  bool plain_csi;  // also sent as CSI <final> without a parameter
};

const std::array<LetterKey, 10> kLetterKeys = {{
    {'A', kUp, true},
    {'B', kDown, true},
    {'C', kRight, true},
    {'D', kLeft, true},
    {'H', kHome, true},
    {'F', kEnd, true},
    {'P', kFunctionKeys[0], false},
    {'Q', kFunctionKeys[1], false},
    {'R', kFunctionKeys[2], false},
    {'S', kFunctionKeys[3], false},
}};

// Keys sent as CSI <n>~, CSI <n>;<mod>~ and rxvt's CSI <n>$ / ^ / @.
struct TildeKey {
  int number;
  ExtendedKey key;
};

const std::array<TildeKey, 20> kTildeKeys = {{
    {1, kHome},           {7, kHome},           {4, kEnd},
    {8, kEnd},            {2, kInsert},         {3, kDelete},
    {5, kPageUp},         {6, kPageDown},       {11, kFunctionKeys[0]},
    {12, kFunctionKeys[1]}, {13, kFunctionKeys[2]}, {14, kFunctionKeys[3]},
    {15, kFunctionKeys[4]}, {17, kFunctionKeys[5]}, {18, kFunctionKeys[6]},
    {19, kFunctionKeys[7]}, {20, kFunctionKeys[8]}, {21, kFunctionKeys[9]},
    {23, kFunctionKeys[10]}, {24, kFunctionKeys[11]},
}};

using SequenceTable = std::map<std::string, Keystroke, std::less<>>;

const std::string kCsi = "\x1b[";
const std::string kSs3 = "\x1bO";

void add_letter_key(SequenceTable& table, const LetterKey& letter) {
  Keystroke plain = with_modifiers(letter.key, 0);
  table[kSs3 + letter.final] = plain;
  if (letter.plain_csi) table[kCsi + letter.final] = plain;
  for (int mod = 2; mod <= 8; ++mod) {
    table[kCsi + "1;" + std::to_string(mod) + letter.final] =
        with_modifiers(letter.key, mod - 1);
  }
}

void add_tilde_key(SequenceTable& table, const TildeKey& tilde) {
  std::string start = kCsi + std::to_string(tilde.number);
  table[start + "~"] = with_modifiers(tilde.key, 0);
  for (int mod = 2; mod <= 8; ++mod) {
    table[start + ";" + std::to_string(mod) + "~"] = with_modifiers(tilde.key, mod - 1);
  }
  table[start + "$"] = with_modifiers(tilde.key, kShift);
  table[start + "^"] = with_modifiers(tilde.key, kCtrl);
  table[start + "@"] = with_modifiers(tilde.key, kCtrl | kShift);
}

SequenceTable make_sequence_table() {
  SequenceTable table;
  for (const LetterKey& letter : kLetterKeys) add_letter_key(table, letter);
  for (const TildeKey& tilde : kTildeKeys) add_tilde_key(table, tilde);
  table[kCsi + "Z"] = {15, 0};  // Shift+Tab
  // The Linux console's F1-F5.
  for (int i = 0; i < 5; ++i) {
    table[kCsi + "[" + static_cast<char>('A' + i)] = with_modifiers(kFunctionKeys[i], 0);
  }
  // rxvt's Shift+arrow (CSI a-d) and Ctrl+arrow (SS3 a-d).
  const std::array<ExtendedKey, 4> arrows = {kUp, kDown, kRight, kLeft};
  for (int i = 0; i < 4; ++i) {
    char final = static_cast<char>('a' + i);
    table[kCsi + final] = with_modifiers(arrows[i], kShift);
    table[kSs3 + final] = with_modifiers(arrows[i], kCtrl);
  }
  return table;
}

const SequenceTable& sequence_table() {
  static const SequenceTable table = make_sequence_table();
  return table;
}

// ---- Parsing ---------------------------------------------------------------

using Mode = KeyDecoder::Mode;

// kOpen* drops its bytes and begins what it names; kClose drops its bytes
// (none when the byte that ends a string or sequence begins what follows
// it) and goes back to reading keys.
enum class Step { kKey, kDrop, kWait, kOpenString, kOpenLongSequence, kOpenPaste, kClose };

struct Parse {
  Step step;
  size_t length = 0;
  Keystroke key{};
};

Parse key_of(Keystroke key, size_t length) { return {Step::kKey, length, key}; }
Parse drop(size_t length) { return {Step::kDrop, length}; }
Parse wait_for_more() { return {Step::kWait}; }
Parse open(Step step, size_t length) { return {step, length}; }
Parse leave(size_t length) { return {Step::kClose, length}; }

constexpr uint8_t kC1Csi = 0x9B;
constexpr uint8_t kC1Ss3 = 0x8F;

bool is_final_byte(uint8_t c) { return c >= 0x40 && c <= 0x7E; }
// Parameter and intermediate bytes.
bool is_inner_byte(uint8_t c) { return c >= 0x20 && c <= 0x3F; }

// Terminal strings: OSC, DCS, APC, PM and SOS (ESC ] P _ ^ X). Terminals send
// them as replies (a colour, a capability, the title), whose text must never
// read as typed keys: at the deletion prompt a "y" inside one would answer
// Yes. Their 8-bit forms are C1 bytes, raw or UTF-8 encoded (C2 xx).
bool is_string_introducer(uint8_t second) {
  return second == ']' || second == 'P' || second == '_' || second == '^' || second == 'X';
}

bool is_c1_string_introducer(uint8_t b) {
  return b == 0x90 || b == 0x98 || b == 0x9D || b == 0x9E || b == 0x9F;
}

// The bytes that make ESC the start of a sequence or string.
bool continues_escape(uint8_t b) { return b == '[' || b == 'O' || is_string_introducer(b); }

// Alt+key: the key's scan code with character 0.
Parse alt_key(uint8_t byte) {
  Keystroke key = typed_key(byte);
  if (key.scan == 0) return drop(2);
  return key_of({key.scan, 0}, 2);
}

// The table entry at the start of `bytes`, longest first.
const Keystroke* table_match(std::string_view bytes, size_t& length) {
  const SequenceTable& table = sequence_table();
  for (size_t n = std::min(bytes.size(), kMaxSequence); n >= 2; --n) {
    auto it = table.find(bytes.substr(0, n));
    if (it != table.end()) {
      length = n;
      return &it->second;
    }
  }
  return nullptr;
}

// True when `bytes` is the beginning of a longer table entry.
bool table_prefix(std::string_view bytes) {
  const SequenceTable& table = sequence_table();
  auto it = table.upper_bound(bytes);
  return it != table.end() && it->first.starts_with(bytes);
}

// A bracketed paste begins with this sequence and ends with the same
// introducer and "201~".
constexpr std::string_view kPasteStart = "\x1b[200~";
constexpr std::string_view kPasteEnd = "201~";

// CSI or SS3 not in the table: read to its final byte and dropped whole,
// however it is split and however late its bytes come, so that none of them
// becomes a key (a mode report ends in "$y"). A byte that cannot belong to
// it (a control, DEL, a non-ASCII byte) ends it and is read afresh; the rest
// of one longer than kMaxSequence is dropped as it arrives.
Parse unknown_sequence(std::string_view bytes) {
  size_t i = 2;
  for (; i < bytes.size() && i < kMaxSequence; ++i) {
    uint8_t c = static_cast<uint8_t>(bytes[i]);
    if (is_final_byte(c)) {
      return bytes.substr(0, i + 1) == kPasteStart ? open(Step::kOpenPaste, i + 1) : drop(i + 1);
    }
    if (!is_inner_byte(c)) return drop(i);
  }
  return i >= kMaxSequence ? open(Step::kOpenLongSequence, i) : wait_for_more();
}

// A mouse report in the classic encoding, CSI M and three raw bytes (button,
// column, row). Nothing asks for one, but a program that ended badly may have
// left mouse reporting on; its bytes must not read as keys, where a click in
// column 33 would type "A" (All) at the deletion prompt.
constexpr std::string_view kMouseReport = "\x1b[M";
constexpr size_t kMouseReportBytes = 6;

Parse parse_escape(std::string_view bytes, bool at_timeout) {
  if (bytes.size() == 1) return at_timeout ? key_of(kEscKey, 1) : wait_for_more();
  if (bytes.starts_with(kMouseReport)) {
    if (bytes.size() >= kMouseReportBytes) return drop(kMouseReportBytes);
    return at_timeout ? drop(bytes.size()) : wait_for_more();
  }
  size_t length = 0;
  if (const Keystroke* key = table_match(bytes, length)) return key_of(*key, length);
  if (table_prefix(bytes)) return wait_for_more();
  uint8_t second = static_cast<uint8_t>(bytes[1]);
  if (second == kEsc) return key_of(kEscKey, 1);
  if (second == '[' || second == 'O') return unknown_sequence(bytes);
  if (is_string_introducer(second)) return open(Step::kOpenString, 2);
  if (second >= 0x80) return drop(1);  // the non-ASCII key goes next
  return alt_key(second);
}

// 8-bit CSI and SS3 (`introducer` bytes: raw, or UTF-8 encoded) are read as
// their 7-bit forms, to their end and as the same keys.
Parse as_seven_bit(std::string_view bytes, size_t introducer, char second, bool at_timeout) {
  std::string seven{static_cast<char>(kEsc), second};
  seven += bytes.substr(introducer, kMaxSequence);
  Parse parse = parse_escape(seven, at_timeout);
  if (parse.step != Step::kWait) parse.length = parse.length - 2 + introducer;
  return parse;
}

// A C1 control of `introducer` bytes: CSI and SS3 begin a sequence, the
// introducers of terminal strings a string; the others mean nothing.
Parse parse_c1(std::string_view bytes, size_t introducer, uint8_t c1, bool at_timeout) {
  if (c1 == kC1Csi) return as_seven_bit(bytes, introducer, '[', at_timeout);
  if (c1 == kC1Ss3) return as_seven_bit(bytes, introducer, 'O', at_timeout);
  if (is_c1_string_introducer(c1)) return open(Step::kOpenString, introducer);
  return drop(introducer);
}

// A UTF-8 character from its lead byte (0xC0 and above): the lead byte and
// the continuation bytes that follow it. `cut` when the bytes end before the
// character does, so that whether the rest arrives is still open.
size_t utf8_length(std::string_view bytes, bool& cut) {
  uint8_t lead = static_cast<uint8_t>(bytes[0]);
  size_t expected = lead >= 0xF8 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
  size_t n = 1;
  while (n < expected && n < bytes.size() && (static_cast<uint8_t>(bytes[n]) & 0xC0) == 0x80) {
    ++n;
  }
  cut = n < expected && n == bytes.size();
  return n;
}

// A non-ASCII key means nothing to the program and is dropped whole. A byte
// 0x80-0xBF that continues no character is a C1 control, and so is U+0080 to
// U+009F encoded in UTF-8. A character split over two reads waits for its
// rest, so that its continuation bytes never read as C1 controls.
Parse parse_non_ascii(std::string_view bytes, bool at_timeout) {
  uint8_t first = static_cast<uint8_t>(bytes[0]);
  if (first < 0xC0) return parse_c1(bytes, 1, first, at_timeout);
  bool cut = false;
  size_t n = utf8_length(bytes, cut);
  if (cut) return at_timeout ? drop(n) : wait_for_more();
  if (first == 0xC2 && n == 2) return parse_c1(bytes, 2, static_cast<uint8_t>(bytes[1]), at_timeout);
  return drop(n);
}

Parse parse_keys(std::string_view bytes, bool at_timeout) {
  uint8_t first = static_cast<uint8_t>(bytes[0]);
  if (first == kEsc) return parse_escape(bytes, at_timeout);
  if (first >= 0x80) return parse_non_ascii(bytes, at_timeout);
  Keystroke key = typed_key(first);
  if (key.scan == 0) return drop(1);
  return key_of(key, 1);
}

// Inside a terminal string everything is dropped, however long it runs and
// however late its bytes come, up to its end: BEL or ST (ESC \, or 0x9C raw
// or UTF-8 encoded). CAN and SUB cancel it, and an ESC that does not begin
// ST ends it and begins what comes next (an arrow key, say; of two ESCs, the
// second). A lone ESC at the escape timeout only ends it, so that Esc is the
// way out of a string that lost its end. The text may be UTF-8, whose
// continuation bytes are taken with their character, never as ST.
bool ends_a_run(uint8_t b) { return b == kBel || b == kCan || b == kSub || b == kEsc || b >= 0x80; }

Parse parse_string(std::string_view bytes, bool at_timeout) {
  uint8_t first = static_cast<uint8_t>(bytes[0]);
  if (first == kBel || first == kCan || first == kSub) return leave(1);
  if (first == kEsc) {
    if (bytes.size() == 1) return at_timeout ? leave(1) : wait_for_more();
    uint8_t second = static_cast<uint8_t>(bytes[1]);
    return leave(second == '\\' ? 2 : second == kEsc ? 1 : 0);
  }
  if (first >= 0xC0) {
    bool cut = false;
    size_t n = utf8_length(bytes, cut);
    if (cut) return wait_for_more();
    if (first == 0xC2 && n == 2 && static_cast<uint8_t>(bytes[1]) == kStringTerminator) return leave(2);
    return drop(n);
  }
  if (first == kStringTerminator) return leave(1);
  size_t n = 1;
  while (n < bytes.size() && !ends_a_run(static_cast<uint8_t>(bytes[n]))) ++n;
  return drop(n);
}

// The rest of a sequence longer than kMaxSequence: dropped up to its final
// byte; a byte that cannot belong to it ends it and is read afresh.
Parse parse_long_sequence(std::string_view bytes) {
  for (size_t n = 0; n < bytes.size(); ++n) {
    uint8_t c = static_cast<uint8_t>(bytes[n]);
    if (is_final_byte(c)) return leave(n + 1);
    if (!is_inner_byte(c)) return leave(n);
  }
  return drop(bytes.size());
}

// Inside a bracketed paste everything is dropped, however long it runs and
// however it is split, up to its end: pasted text is never keys, or a "y" in
// it would answer the deletion prompt.
Parse parse_paste(std::string_view bytes, std::string_view end) {
  if (bytes.starts_with(end)) return leave(end.size());
  if (end.starts_with(bytes)) return wait_for_more();
  size_t next = bytes.find(end[0], 1);
  return drop(next == std::string_view::npos ? bytes.size() : next);
}

Parse parse(Mode mode, std::string_view bytes, std::string_view paste_end, bool at_timeout) {
  switch (mode) {
    case Mode::kString: return parse_string(bytes, at_timeout);
    case Mode::kLongSequence: return parse_long_sequence(bytes);
    case Mode::kPaste: return parse_paste(bytes, paste_end);
    case Mode::kKeys: break;
  }
  return parse_keys(bytes, at_timeout);
}

}  // namespace

// After a lone ESC that the escape timeout decided, a byte that would have
// made it a sequence or string still does: a reply whose ESC came on its own
// (it was Esc, which does nothing at the deletion prompt) is read whole.
void KeyDecoder::feed(const uint8_t* bytes, size_t n) {
  if (n == 0) return;
  if (after_escape_ != AfterEscape::kNone && mode_ == Mode::kKeys && buffer_.empty()) {
    if (continues_escape(bytes[0])) {
      buffer_ += static_cast<char>(kEsc);
    } else if (after_escape_ == AfterEscape::kStringEnd && bytes[0] == '\\') {
      ++bytes;
      --n;
    }
  }
  after_escape_ = AfterEscape::kNone;
  buffer_.append(reinterpret_cast<const char*>(bytes), n);
  decode(false);
}

bool KeyDecoder::pending() const { return !buffer_.empty(); }

bool KeyDecoder::timeout_pending() const {
  return !buffer_.empty() && parse(mode_, buffer_, paste_end_, true).step != Step::kWait;
}

size_t KeyDecoder::pending_bytes() const { return buffer_.size(); }

void KeyDecoder::timeout() { decode(true); }

bool KeyDecoder::next(Keystroke& out) {
  if (keys_.empty()) return false;
  out = keys_.front();
  keys_.pop_front();
  return true;
}

void KeyDecoder::clear() {
  keys_.clear();
  discard_ = buffer_.size();
}

void KeyDecoder::decode(bool at_timeout) {
  std::string_view rest = buffer_;
  size_t used = 0;
  while (used < rest.size()) {
    std::string_view bytes = rest.substr(used);
    Parse step = parse(mode_, bytes, paste_end_, at_timeout);
    if (step.step == Step::kWait) break;
    if (at_timeout && bytes == "\x1b" && step.length == 1) {
      after_escape_ = mode_ == Mode::kString ? AfterEscape::kStringEnd : AfterEscape::kKey;
    }
    switch (step.step) {
      case Step::kKey:
        if (used >= discard_) keys_.push_back(step.key);
        break;
      case Step::kOpenString: mode_ = Mode::kString; break;
      case Step::kOpenLongSequence: mode_ = Mode::kLongSequence; break;
      case Step::kOpenPaste:
        mode_ = Mode::kPaste;
        paste_end_ = std::string(bytes.substr(0, step.length - kPasteEnd.size())) + std::string(kPasteEnd);
        break;
      case Step::kClose: mode_ = Mode::kKeys; break;
      case Step::kDrop: case Step::kWait: break;
    }
    used += step.length;
  }
  buffer_.erase(0, used);
  discard_ -= std::min(discard_, used);
}

}  // namespace platform
