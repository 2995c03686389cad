// What a terminal sends by itself (a title or colour report, a capability
// answer, a mode report in any of its forms, a paste) arriving while the
// deletion prompt waits: a letter inside it must never reach the prompt as a
// key, however the terminal's bytes are split and however late they come.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/key_decoder.h"
#include "results_session.h"

using platform::key_char;
using platform::key_esc;
using platform::key_space;
using platform::ScriptedMachine;

namespace {

// The keystrokes the terminal's reads make, as the real machine decodes
// them (the escape time passing after each read), typed ahead.
void terminal_sends(ScriptedMachine& m, const std::vector<std::string>& reads) {
  platform::KeyDecoder decoder;
  for (const std::string& bytes : reads) {
    decoder.feed(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    decoder.timeout();
  }
  platform::Keystroke k;
  while (decoder.next(k)) m.type_ahead(k);
}

TEST(TerminalReplies, NeverAnswerTheDeletionPrompt) {
  const std::vector<std::vector<std::string>> replies = {
      {"\x1b]0;y\x07"},        // a title report
      {"\x1bP1+r6a\x1b\\"},    // an XTGETTCAP answer
      {"\x1b_ya\x1b\\"},       // APC
      {"\x9d" "0;a\x9c"},      // 8-bit OSC
      {"\xc2\x90" "1+r6a\xc2\x9c"},  // 8-bit DCS, UTF-8 encoded
      {"\x9b" "?2004;2$y"},     // a mode report, 8-bit CSI
      {"\xc2\x9b" "?1;2$y"},     // ... UTF-8 encoded
      {"\x9b" "A"},             // 8-bit CSI and SS3 with a letter
      {"\x8f" "A"},
      {"\x1b", "]11;rgb:aaaa/aaaa/aaaa\x1b\\"},  // its ESC read on its own
      {"\x1b[?2004;", "2$y"},   // cut after its parameters
      {"\x1b[200~y\x1b[201~"},  // pastes
      {"\x1b[200~yes please", "\x1b[201~"},
  };
  for (const std::vector<std::string>& reply : replies) {
    SCOPED_TRACE(reply.back());
    test::TempTree tree;
    tree.file("S/A.TXT", "same bytes");
    tree.file("S/T/A2.TXT", "same bytes");
    ScriptedMachine m(test::drive_c(tree));
    m.keys(rs::search_keys({1}, {2}));
    m.keys({key_space(), key_char('d')});
    m.action([&] {
      ASSERT_TRUE(rs::prompt_shown(m));
      terminal_sends(m, reply);
    });
    m.key(key_char('n'));
    m.action([&] {
      EXPECT_TRUE(rs::on_result_screen(m));
      EXPECT_FALSE(rs::prompt_shown(m));
    });
    m.keys({key_esc(), key_esc()});
    EXPECT_EQ(test::run_futago(m), 0);
    EXPECT_TRUE(tree.exists("S/A.TXT"));
    EXPECT_TRUE(tree.exists("S/T/A2.TXT"));
  }
}

}  // namespace
