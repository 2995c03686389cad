// Replies a terminal sends by itself (a title or colour report, a capability
// answer) arriving while the deletion prompt waits: the prompt takes what is
// typed ahead, so a letter inside one must never reach it as a key.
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

// The keystrokes the terminal's bytes make, as the real machine decodes
// them, typed ahead.
void terminal_sends(ScriptedMachine& m, const std::string& bytes) {
  platform::KeyDecoder decoder;
  decoder.feed(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  decoder.timeout();
  platform::Keystroke k;
  while (decoder.next(k)) m.type_ahead(k);
}

TEST(TerminalReplies, NeverAnswerTheDeletionPrompt) {
  const std::vector<std::string> replies = {
      "\x1b]0;y\x07",        // a title report
      "\x1bP1+r6a\x1b\\",    // an XTGETTCAP answer
      "\x1b_ya\x1b\\",       // APC
      "\x9d" "0;a\x9c",      // 8-bit OSC
      "\xc2\x90" "1+r6a\xc2\x9c",  // 8-bit DCS, UTF-8 encoded
  };
  for (const std::string& reply : replies) {
    SCOPED_TRACE(reply);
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
