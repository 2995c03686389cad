// The key decoder over any terminal input:
// - however the input is split into reads, the keys are the same, and the
//   decoder never holds more than its longest sequence;
// - a terminal string, whatever it holds and whatever came before it, yields
//   no key: the keys after it are those of the rest alone;
// - nothing a terminal sends by itself (reports in their 7-bit, 8-bit and
//   UTF-8 encoded C1 forms, terminal strings, pastes), split across reads
//   however it is and with the escape time passing between any of them,
//   types a character that could answer a prompt.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>
#include <vector>

#include "check.h"
#include "platform/key_decoder.h"

namespace {

using platform::KeyDecoder;
using platform::Keystroke;

std::string keys_text(const std::vector<Keystroke>& keys) {
  std::string out;
  for (const Keystroke& k : keys) out += "(" + std::to_string(k.scan) + "," + std::to_string(k.ch) + ")";
  return out;
}

void feed(KeyDecoder& decoder, const std::string& bytes) {
  decoder.feed(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  fuzz::check(decoder.pending_bytes() <= KeyDecoder::kMaxSequence, "the decoder holds at most kMaxSequence bytes",
              [&] { return fuzz::escaped(bytes); });
}

std::vector<Keystroke> drain(KeyDecoder& decoder) {
  std::vector<Keystroke> keys;
  Keystroke k;
  while (decoder.next(k)) keys.push_back(k);
  return keys;
}

bool same(const std::vector<Keystroke>& a, const std::vector<Keystroke>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i].scan != b[i].scan || a[i].ch != b[i].ch) return false;
  }
  return true;
}

std::vector<Keystroke> decode_whole(const std::string& bytes) {
  KeyDecoder decoder;
  feed(decoder, bytes);
  decoder.timeout();
  return drain(decoder);
}

// Fed in reads of the lengths the provider gives, with no pause between.
std::vector<Keystroke> decode_split(KeyDecoder& decoder, const std::string& bytes, FuzzedDataProvider& split) {
  for (size_t at = 0; at < bytes.size();) {
    size_t n = split.remaining_bytes() ? split.ConsumeIntegralInRange<size_t>(1, 48) : bytes.size() - at;
    feed(decoder, bytes.substr(at, n));
    at += n;
  }
  decoder.timeout();
  return drain(decoder);
}

const char* const kIntroducers[] = {"\x1b]", "\x1bP", "\x1b_", "\x1b^", "\x1bX", "\x9d",     "\x90",
                                    "\x9e",  "\x9f",  "\x98",  "\xc2\x9d", "\xc2\x90", "\xc2\x9f"};
const char* const kTerminators[] = {"\x07", "\x1b\\", "x\x9c", "\xc2\x9c"};

// A terminal string: an introducer, a text without the bytes that end a
// string, and a terminator. Before the raw 8-bit ST the text ends in ASCII,
// so that the ST continues no character.
std::string terminal_string(FuzzedDataProvider& data) {
  std::string s = data.PickValueInArray(kIntroducers);
  for (char c : data.ConsumeRandomLengthString(512)) {
    unsigned char b = static_cast<unsigned char>(c);
    if (b != 0x07 && b != 0x18 && b != 0x1A && b != 0x1B && b != 0x9C) s += c;
  }
  return s + data.PickValueInArray(kTerminators);
}

const char* const kCsiIntroducers[] = {"\x1b[", "\x9b", "\xc2\x9b"};
const char* const kSs3Introducers[] = {"\x1bO", "\x8f", "\xc2\x8f"};

// A report as terminals send them: CSI, an optional private marker,
// parameters, an optional intermediate byte and a final byte. rxvt's keys
// CSI n $ (Shift with Home, Insert, a function key...) end in an
// intermediate byte, so that a report of one parameter and "$" would read
// as that key and a character: no terminal sends one.
std::string csi_report(FuzzedDataProvider& data) {
  std::string s = data.PickValueInArray(kCsiIntroducers);
  bool marker = data.ConsumeBool();
  if (marker) s += data.PickValueInArray({'?', '>', '=', '<'});
  int parameters = data.ConsumeIntegralInRange(1, 6);
  for (int i = 0; i < parameters; ++i) {
    if (i > 0) s += ';';
    s += std::to_string(data.ConsumeIntegralInRange(0, 99999));
  }
  if (data.ConsumeBool()) {
    char intermediate = static_cast<char>(data.ConsumeIntegralInRange(0x20, 0x2F));
    if (marker || parameters > 1 || intermediate != '$') s += intermediate;
  }
  return s + static_cast<char>(data.ConsumeIntegralInRange(0x40, 0x7E));
}

// A paste: its start, any text but its end, and its end, in one form.
std::string paste(FuzzedDataProvider& data) {
  std::string introducer = data.PickValueInArray(kCsiIntroducers);
  std::string end = introducer + "201~";
  std::string text = data.ConsumeRandomLengthString(1024);
  return introducer + "200~" + text.substr(0, text.find(end)) + end;
}

std::string sent_by_itself(FuzzedDataProvider& data) {
  switch (data.ConsumeIntegralInRange(0, 3)) {
    case 0: return csi_report(data);
    case 1: return data.PickValueInArray(kSs3Introducers) + std::string(1, static_cast<char>(data.ConsumeIntegralInRange(0x40, 0x7E)));
    case 2: return terminal_string(data);
    default: return paste(data);
  }
}

// A character, typed: what no report, string or paste may give.
bool types_a_character(const Keystroke& k) { return k.ch >= 0x20 && k.ch < 0x7F; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  FuzzedDataProvider data(bytes, size);
  std::string input = data.ConsumeRandomLengthString(2048);
  std::vector<Keystroke> whole = decode_whole(input);
  {
    FuzzedDataProvider split(bytes, size);  // lengths drawn from the same bytes
    KeyDecoder decoder;
    std::vector<Keystroke> parts = decode_split(decoder, input, split);
    fuzz::check(same(whole, parts), "every split gives the same keys",
                [&] { return fuzz::escaped(input) + " whole " + keys_text(whole) + " split " + keys_text(parts); });
  }

  // Whatever came before (left at the escape timeout, in a string or not), a
  // terminal string and then the rest give the rest's keys alone. (A paste
  // begun before would take in all the rest: none is.)
  std::string before = data.ConsumeRandomLengthString(64);
  before = before.substr(0, before.find("200~"));
  std::string string = terminal_string(data);
  std::string rest = data.ConsumeRandomLengthString(64);
  KeyDecoder decoder;
  feed(decoder, before);
  decoder.timeout();
  drain(decoder);
  FuzzedDataProvider split(bytes, size);
  std::vector<Keystroke> after = decode_split(decoder, string + rest, split);
  std::vector<Keystroke> alone = decode_whole(rest);
  fuzz::check(same(after, alone), "a terminal string yields no key", [&] {
    return fuzz::escaped(before) + " | " + fuzz::escaped(string) + " | " + fuzz::escaped(rest) + ": " +
           keys_text(after) + " instead of " + keys_text(alone);
  });

  // Replies and pastes, in reads of any length with the escape time passing
  // after any of them; a key typed after them is read as itself.
  std::string replies;
  for (int n = data.ConsumeIntegralInRange(1, 4); n > 0; --n) replies += sent_by_itself(data);
  replies += 'q';
  KeyDecoder prompt;
  std::vector<Keystroke> typed;
  for (size_t at = 0; at < replies.size();) {
    size_t n = data.remaining_bytes() ? data.ConsumeIntegralInRange<size_t>(1, 16) : replies.size() - at;
    feed(prompt, replies.substr(at, n));
    if (data.ConsumeBool()) prompt.timeout();
    at += n;
  }
  prompt.timeout();
  for (const Keystroke& k : drain(prompt)) {
    if (types_a_character(k)) typed.push_back(k);
  }
  fuzz::check(typed.size() == 1 && typed[0].ch == 'q', "what a terminal sends by itself types no character",
              [&] { return fuzz::escaped(replies) + ": " + keys_text(typed); });
  return 0;
}
