// Folder name to a path below the export root: readable, one to one,
// confined, and read back to the same name.
#include <gtest/gtest.h>

#include <set>

#include "exporter/folder_path.h"
#include "platform/confined_path.h"

namespace qf::exporter {
namespace {

// Each level is escaped by itself, then the levels are joined with a slash. An empty level becomes
// "%", so "INBOX..." split at dots gives three of them, while the delimiter '\0' means no split at
// all. A level named cur, new or tmp has its first letter escaped, as Maildir uses these names for
// its own directories; curly needs no escape.
TEST(FolderPathTest, NamesBecomePathsBelowTheRoot) {
  const struct {
    std::string folder;
    char delimiter;
    std::string path;
  } cases[] = {
      {"INBOX", '/', "INBOX"},
      {"INBOX/Sent", '/', "INBOX/Sent"},
      {"INBOX.Sent", '.', "INBOX/Sent"},
      {"INBOX.Sent", '/', "INBOX.Sent"},
      {"Caf\xC3\xA9/\xC3\x9Cn\xC3\xAF", '/', "Caf\xC3\xA9/\xC3\x9Cn\xC3\xAF"},
      {"..", '/', "%2E."},
      {".", '/', "%2E"},
      {"", '/', "%"},
      {"INBOX/..", '/', "INBOX/%2E."},
      {"INBOX...", '.', "INBOX/%/%/%"},
      {"INBOX...", '\0', "INBOX..."},
      {"a/b", '.', "a%2Fb"},
      {"/etc", '.', "%2Fetc"},
      {"/etc", '/', "%/etc"},
      {"A:B", '/', "A%3AB"},
      {"A-B", '/', "A-B"},
      {"100%", '/', "100%25"},
      {"\x1B[31mred\r\n", '/', "%1B[31mred%0D%0A"},
      {"cur/new/tmp/curly", '/', "%63ur/%6Eew/%74mp/curly"},
      {"bidi\xE2\x80\xAEgpj.exe", '/', "bidi%E2%80%AEgpj.exe"},
      {"bad\xFFutf8", '/', "bad%FFutf8"},
  };
  for (const auto& c : cases) {
    const std::string path = FolderPath(c.folder, c.delimiter);
    EXPECT_EQ(path, c.path) << c.folder;
    EXPECT_TRUE(platform::IsConfinedPath(path)) << path;
    // Reading the path back must give the exact name, which holds only because a literal percent
    // sign is itself escaped as %25.
    EXPECT_EQ(FolderFromPath(path, c.delimiter), c.folder) << path;
  }
}

TEST(FolderPathTest, NamesThatEarlierSharedADirectoryGetOneEach) {
  const std::vector<std::string> names = {"A/B", "A-B", "A:B", "A%3AB", "INBOX/Sent", "Sent", "Sent/", "a\\b",
                                          "a%5Cb", "..", "%2E.", ".", "%", "", "cur", "%63ur"};
  std::set<std::string> paths;
  for (const std::string& name : names) paths.insert(FolderPath(name, '/'));
  // A set drops duplicates, so equal sizes mean that no two names share a path.
  EXPECT_EQ(paths.size(), names.size());
}

TEST(FolderPathTest, ALongLevelIsCutWithAHashThatKeepsItApart) {
  // The names differ only in their 300th byte, past the cut, so the hash alone can tell them
  // apart.
  const std::string long_a(300, 'a');
  const std::string long_b = std::string(299, 'a') + "b";
  const std::string path_a = FolderPath(long_a + "/x", '/');
  const std::string path_b = FolderPath(long_b + "/x", '/');
  EXPECT_NE(path_a, path_b);
  EXPECT_LE(path_a.find('/'), kMaxLevelBytes);
  EXPECT_TRUE(path_a.ends_with("/x"));
  EXPECT_EQ(FolderFromPath(path_a, '/'), std::nullopt);  // only the manifest knows it
  // A cut never splits a character or an escape.
  const std::size_t room = kMaxLevelBytes - 18;  // "%~" and 16 digits follow
  // The two-byte character would end one byte past the room, so it is dropped whole and the mark
  // follows room - 1 letters.
  const std::string split_character = FolderPath(std::string(room - 1, 'a') + "\xC3\xA9" + std::string(50, 'x'), '/');
  EXPECT_EQ(split_character.substr(0, room + 1), std::string(room - 1, 'a') + "%~");
  // The percent sign becomes the three bytes %25, one more than the two left, so the level ends up
  // two bytes below the limit.
  const std::string split_escape = FolderPath(std::string(room - 2, 'a') + "%" + std::string(50, 'x'), '/');
  EXPECT_EQ(split_escape.substr(0, room), std::string(room - 2, 'a') + "%~");
  EXPECT_EQ(split_escape.size(), room - 2 + 18);
  // An escape needs two hex digits; anything else gives no name instead of a guessed one.
  EXPECT_EQ(FolderFromPath("a%2", '/'), std::nullopt);
  EXPECT_EQ(FolderFromPath("a%zz", '/'), std::nullopt);
}

}  // namespace
}  // namespace qf::exporter
