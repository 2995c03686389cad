#include "platform/overlay_mounts.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/machine.h"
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
  EXPECT_EQ(m[0].work, "/w");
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

  // Another overlay mounted meanwhile, listed before it, or one gone from
  // the table leaves its files their number: a file looked at before and
  // its view looked at after are still one file.
  const std::string before =
      "47 28 0:40 / /mnt/x rw - overlay overlay rw,lowerdir=" + t + "/o/lower,upperdir=/u,workdir=/w\n";
  layers.refresh_from(before + table, {{'C', t + "/o"}});
  EXPECT_EQ(layers.layered_path(t + "/o/merged/sub/f"), merged);
  layers.refresh_from(table.substr(0, table.find('\n') + 1), {{'C', t + "/o"}});
  EXPECT_EQ(layers.layered_path(t + "/o/upper/sub/f"), merged);

  // A drive inside a layer is borne on as well; one elsewhere is not.
  layers.refresh_from(table, {{'C', t + "/other/upper/deep"}});
  EXPECT_NE(layers.layered_path(t + "/other/upper/deep/f"), 0u);
  layers.refresh_from(table, {{'C', t + "/elsewhere"}});
  EXPECT_TRUE(layers.empty());
}

// Layers given by relative paths are looked for from the mount point and
// each directory above it, and taken from the one place where all of them
// are, the work directory holding overlay's own "work" and the mount
// point's entries being in the layers. Found nowhere, or in two places,
// they are not guessed: a file below the mount point is then the same file
// as any outside it that has its name.
TEST(OverlayMounts, RelativeLayersAreTakenOnlyFromTheOnePlaceThatHoldsThemAll) {
  test::TempTree tree;
  for (const char* d : {"a/o/lower/sub", "a/o/upper", "a/o/work/work", "a/o/merged/sub", "a/elsewhere"}) {
    tree.dir(d);
  }
  const std::string t = std::filesystem::canonical(tree.root()).string();
  const std::string a = t + "/a";
  const std::string table =
      "48 28 0:41 / " + a + "/o/merged rw - overlay overlay rw,lowerdir=o/lower,upperdir=o/upper,workdir=o/work\n";
  const std::map<char, std::string> drive{{'C', a}};
  OverlayLayers layers;
  auto placed = [&] {
    layers.refresh_from(table, drive);
    uint64_t merged = layers.layered_path(a + "/o/merged/sub/f");
    bool same_through_layers = merged != 0 && layers.layered_path(a + "/o/upper/sub/f") == merged &&
                               layers.layered_path(a + "/o/lower/sub/f") == merged;
    EXPECT_EQ(same_through_layers, layers.unplaced_path(a + "/o/merged/sub/f") == 0);
    return same_through_layers;
  };
  EXPECT_TRUE(placed()) << "from the directory above the overlay's own";

  // Lookalike layers below a/o, but without the mount point's "sub".
  for (const char* d : {"a/o/o/lower", "a/o/o/upper", "a/o/o/work/work"}) tree.dir(d);
  EXPECT_TRUE(placed()) << "a place without the overlay's entries is not its layers'";
  tree.dir("a/o/o/lower/sub");
  EXPECT_FALSE(placed()) << "two places";
  std::filesystem::remove_all(tree.path("a/o/o"));
  std::filesystem::remove(tree.path("a/o/work/work"));
  EXPECT_FALSE(placed()) << "a work directory that overlay never used";

  auto identity = [&](uint64_t inode, const std::string& path) {
    platform::FileIdentity id;
    id.inode = inode;
    id.unplaced = layers.unplaced_path(path);
    return id;
  };
  platform::FileIdentity shown = identity(1, a + "/o/merged/sub/f");
  EXPECT_TRUE(platform::same_host_file(shown, identity(2, a + "/elsewhere/f")));
  EXPECT_TRUE(platform::same_host_file(shown, identity(3, a + "/o/upper/sub/f")));
  EXPECT_FALSE(platform::same_host_file(shown, identity(4, a + "/elsewhere/g")));
  EXPECT_FALSE(platform::same_host_file(shown, identity(5, a + "/o/merged/other/f"))) << "two files it shows";

  // Such an overlay over no drive costs nothing.
  layers.refresh_from(table, {{'C', t + "/elsewhere"}});
  EXPECT_TRUE(layers.empty());
}

}  // namespace
