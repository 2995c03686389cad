// The key decoder over any terminal input:
// - however the input is split into reads, the keys are the same, and the
//   decoder never holds more than its longest sequence;
// - a terminal string, whatever it holds and whatever came before it, yields
//   no key: the keys after it are those of the rest alone.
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
  // terminal string and then the rest give the rest's keys alone.
  std::string before = data.ConsumeRandomLengthString(64);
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
  return 0;
}
