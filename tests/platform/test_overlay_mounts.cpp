#include "platform/overlay_mounts.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/temp_tree.h"

namespace {

using platform::OverlayLayers;
using platform::OverlayMount;

// The mount table escapes a space as \040, a backslash as \134 (and so the
// backslash before a colon that is part of a lower directory's name), and
// a comma as \054.
TEST(OverlayMounts, TheMountTableIsReadWithItsEscapesUndone) {
  const std::string table =
      "28 1 254:0 / / rw,relatime - ext4 /dev/vda rw\n"
      "48 28 0:41 / /mnt/my\\040view rw,relatime shared:5 master:1 - overlay overlay "
      "rw,lowerdir=/l/one:/l/t\\134:wo\\054x::/data,upperdir=/u/p\\040q,workdir=/w,uuid=on\n"
      "49 28 0:42 / /ro rw - overlay overlay ro,lowerdir=rel/a:/abs/b\n"
      "50 28 0:43 / /plus rw - overlay none rw,lowerdir+=/p/x:y,datadir+=/p/d,upperdir=/p/u\n"
      "51 28 0:44 / /tmp rw - tmpfs tmpfs rw,lowerdir=/not/an/overlay\n";
  std::vector<OverlayMount> m = platform::overlay_mounts(table);
  ASSERT_EQ(m.size(), 3u);
  EXPECT_EQ(m[0].mount_point, "/mnt/my view");
  EXPECT_EQ(m[0].upper, "/u/p q");
  EXPECT_EQ(m[0].lowers, (std::vector<std::string>{"/l/one", "/l/t:wo,x", "/data"}));
  EXPECT_EQ(m[1].mount_point, "/ro");
  EXPECT_EQ(m[1].upper, "");
  EXPECT_EQ(m[1].lowers, (std::vector<std::string>{"rel/a", "/abs/b"}));
  EXPECT_EQ(m[2].upper, "/p/u");
  EXPECT_EQ(m[2].lowers, (std::vector<std::string>{"/p/x:y", "/p/d"}));
}

// One overlay's file at one path below it has one number, whether reached
// through the overlay, its upper or its lower directory; other paths, and
// overlays that bear on no drive, give none.
TEST(OverlayMounts, OneOverlayFileHasOneNumberThroughEveryLayer) {
  test::TempTree tree;
  for (const char* d : {"o/lower/sub", "o/upper", "o/merged", "other/lower", "other/upper", "other/merged"}) {
    tree.dir(d);
  }
  const std::string t = std::filesystem::canonical(tree.root()).string();
  const std::string table = "48 28 0:41 / " + t + "/o/merged rw - overlay overlay rw,lowerdir=" + t +
                            "/o/lower,upperdir=" + t + "/o/upper,workdir=/w\n" + "49 28 0:42 / " + t +
                            "/other/merged rw - overlay overlay rw,lowerdir=" + t + "/other/lower,upperdir=" + t +
                            "/other/upper,workdir=/w\n";
  OverlayLayers layers;
  layers.refresh_from(table, {{'C', t + "/o"}});
  ASSERT_FALSE(layers.empty());
  uint64_t merged = layers.layered_path(t + "/o/merged/sub/f");
  EXPECT_NE(merged, 0u);
  EXPECT_EQ(layers.layered_path(t + "/o/upper/sub/f"), merged);
  EXPECT_EQ(layers.layered_path(t + "/o/lower/sub/f"), merged);
  EXPECT_NE(layers.layered_path(t + "/o/upper/sub/g"), merged);
  EXPECT_NE(layers.layered_path(t + "/o/upper/f"), merged);
  EXPECT_EQ(layers.layered_path(t + "/o/upperx/sub/f"), 0u);
  EXPECT_EQ(layers.layered_path(t + "/other/upper/sub/f"), 0u);

  // A drive inside a layer is borne on as well; one elsewhere is not.
  layers.refresh_from(table, {{'C', t + "/other/upper/deep"}});
  EXPECT_NE(layers.layered_path(t + "/other/upper/deep/f"), 0u);
  layers.refresh_from(table, {{'C', t + "/elsewhere"}});
  EXPECT_TRUE(layers.empty());
}

}  // namespace
