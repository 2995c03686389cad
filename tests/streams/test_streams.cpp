#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "platform/scripted_machine.h"
#include "streams/streams.h"

namespace {

using platform::ScriptedMachine;

// Runs body with a fresh machine of the given expanded memory installed.
void with_memory(long kib, const std::function<void(ScriptedMachine&)>& body) {
  ScriptedMachine::Options options;
  options.ems_kib = kib;
  ScriptedMachine m(options);
  m.run([&] { body(m); });
}

TEST(Streams, EdgesOfOneStream) {
  with_memory(1024, [](ScriptedMachine&) {
    ASSERT_EQ(stream_init(64), 0);
    StreamHandle h = stream_create(20);
    ASSERT_GE(h, 0);
    // Two writes with no seek between append.
    EXPECT_EQ(stream_write(h, "0123456789", 10), 10);
    EXPECT_EQ(stream_write(h, "abcdefghij", 10), 10);
    char buf[32] = {};
    ASSERT_EQ(stream_seek(h, 5, 0), 0);
    EXPECT_EQ(stream_read(h, buf, 10), 10);
    EXPECT_EQ(std::string(buf, 10), "56789abcde");
    // A 13-byte read with 5 bytes left returns 5 and leaves the rest alone.
    std::memset(buf, '#', sizeof buf);
    ASSERT_EQ(stream_seek(h, 15, 0), 0);
    EXPECT_EQ(stream_read(h, buf, 13), 5);
    EXPECT_EQ(std::string(buf, 6), "fghij#");
    // At the capacity: the seek succeeds, nothing moves.
    EXPECT_EQ(stream_seek(h, 20, 0), 0);
    EXPECT_EQ(stream_read(h, buf, 1), -1);
    EXPECT_EQ(stream_write(h, "x", 1), -1);
    EXPECT_EQ(stream_seek(h, 21, 0), -1);
    EXPECT_EQ(stream_seek(h, 0, 1), -1);
    EXPECT_EQ(stream_read(h, buf, 0), -1);
    EXPECT_EQ(stream_read(h + 1, buf, 1), -1);
    EXPECT_EQ(stream_release(), 0);
  });
}

TEST(Streams, LastRecordOfALargeTable) {
  with_memory(1024, [](ScriptedMachine&) {
    ASSERT_EQ(stream_init(64), 0);
    StreamHandle names = stream_create(150000);
    ASSERT_GE(names, 0);
    for (int k = 0; k < 10000; ++k) {
      char rec[13];
      std::snprintf(rec, sizeof rec, "N%011d", k);
      ASSERT_EQ(stream_seek(names, 13 * k, 0), 0);
      ASSERT_EQ(stream_write(names, rec, 13), 13);
    }
    char rec[13] = {};
    ASSERT_EQ(stream_seek(names, 13 * 9999, 0), 0);
    ASSERT_EQ(stream_read(names, rec, 13), 13);
    EXPECT_STREQ(rec, "N00000009999");
    EXPECT_EQ(stream_release(), 0);
  });
}

TEST(Streams, CreationLimits) {
  with_memory(8 * 1024 + 32, [](ScriptedMachine&) {
    ASSERT_EQ(stream_init(2), 0);
    EXPECT_EQ(stream_init(2), -1);  // a second time
    EXPECT_EQ(stream_create(0), -1);
    EXPECT_EQ(stream_create(kMaxStreamCapacity + 1), -1);
    EXPECT_GE(stream_create(kMaxStreamCapacity), 0);
    EXPECT_GE(stream_create(1), 0);
    EXPECT_EQ(stream_create(1), -1);  // the table holds two
    EXPECT_EQ(stream_release(), 0);
    EXPECT_EQ(stream_release(), -1);  // nothing left to release
  });
}

TEST(Streams, MemoryRunsOutAndComesBack) {
  with_memory(256, [](ScriptedMachine& m) {  // 16 pages
    int total = m.ems_total_pages();
    ASSERT_EQ(stream_init(64), 0);
    EXPECT_GE(stream_create(100000), 0);   // 7 pages, after the table's one
    EXPECT_EQ(stream_create(200000), -1);  // 13 more do not fit
    EXPECT_LT(m.ems_free_pages(), total);
    EXPECT_EQ(stream_release(), 0);
    EXPECT_EQ(m.ems_free_pages(), total);
  });
}

TEST(Streams, NoExpandedMemory) {
  with_memory(0, [](ScriptedMachine&) {
    EXPECT_EQ(stream_init(64), -1);
    EXPECT_EQ(stream_create(10), -1);
    EXPECT_EQ(stream_release(), -1);
  });
}

TEST(Streams, EachRunStartsWithoutAStore) {
  with_memory(1024, [](ScriptedMachine&) { ASSERT_EQ(stream_init(64), 0); });
  // The previous run never released its store; a new machine starts afresh.
  with_memory(1024, [](ScriptedMachine&) {
    EXPECT_EQ(stream_init(64), 0);
    EXPECT_EQ(stream_release(), 0);
  });
}

}  // namespace
