// The input forms of a batch: tree walks, file lists and standard input, as units.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "cli/Inputs.h"
#include "tests/support/PngBuilder.h"

namespace quillet::cli::test {
namespace {

namespace fs = std::filesystem;

// A tree in a private temporary folder, removed with the object.
class TempTree {
 public:
  // mkdtemp replaces the six X's in place with a unique ending, so it needs a writable buffer, and
  // the final name is known only after the call.
  TempTree() {
    std::string tmpl = (fs::temp_directory_path() / "quillet-tree-XXXXXX").string();
    if (mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    root_ = tmpl;
  }
  // A directory without permissions cannot be emptied, so "locked" is opened up again before the
  // removal. Trees without one only set ec; the error_code forms keep the destructor from
  // throwing.
  ~TempTree() {
    std::error_code ec;
    fs::permissions(root_ + "/locked", fs::perms::owner_all, ec);
    fs::remove_all(root_, ec);
  }
  const std::string& Root() const { return root_; }
  // Parent folders are made as needed. The single byte is no PNG, which is enough because the walk
  // picks files by name.
  void File(const std::string& rel) {
    fs::create_directories(fs::path(root_ + "/" + rel).parent_path());
    std::ofstream(root_ + "/" + rel) << "x";
  }
  void Dir(const std::string& rel) { fs::create_directories(root_ + "/" + rel); }
  // The target is stored as given: a relative one counts from the link's own folder, and it need
  // not exist.
  void Link(const std::string& target, const std::string& rel) { fs::create_symlink(target, root_ + "/" + rel); }

 private:
  std::string root_;
};

// Gives the names without the root but with their leading slash, in the order AddInput added them,
// so comparing with a list tests the sorting too.
std::vector<std::string> Walk(const std::string& root, const InputOptions& options) {
  std::vector<Input> inputs;
  AddInput(root, options, false, inputs);
  std::vector<std::string> names;
  for (const Input& in : inputs) {
    EXPECT_FALSE(in.Stdin);
    names.push_back(in.Name.substr(root.size()));
  }
  return names;
}

TEST(CliInputs, TreeWalkTakesSortedPngFilesAndFollowsLinksOnlyWhenAsked) {
  TempTree t;
  t.File("b.png");
  t.File("A.PNG");
  t.File("c.apng");
  t.File("notes.txt");
  t.File("sub/z.png");
  t.File("sub/deeper/y.Png");
  t.File("sub2/x.png");
  t.File("tail.png");
  t.Link("b.png", "link.png");
  t.Link("sub", "linkdir");
  t.Link("missing.png", "dangling.png");
  t.Link("..", "sub2/up");  // a cycle once links are followed
  ASSERT_EQ(mkfifo((t.Root() + "/pipe.png").c_str(), 0600), 0);  // would block a check: never taken

  struct Case {
    const char* What;
    InputOptions Options;
    std::vector<std::string> Names;
  };
  // The three flags are recursion, all files and following links. Sorting goes by bytes: capitals
  // come before small letters, and "/sub/" before "/sub2" because a slash is less than 2. With
  // links followed, linkdir and sub both appear although they are one folder; only a link back to
  // an ancestor, sub2/up, adds nothing.
  const Case cases[] = {
      {"defaults", {true, false, false},
       {"/A.PNG", "/b.png", "/c.apng", "/sub/deeper/y.Png", "/sub/z.png", "/sub2/x.png", "/tail.png"}},
      {"all files", {true, true, false},
       {"/A.PNG", "/b.png", "/c.apng", "/notes.txt", "/sub/deeper/y.Png", "/sub/z.png", "/sub2/x.png", "/tail.png"}},
      {"links followed; the dangling one is kept for its check to fail; no cycle",
       {true, false, true},
       {"/A.PNG", "/b.png", "/c.apng", "/dangling.png", "/link.png", "/linkdir/deeper/y.Png", "/linkdir/z.png",
        "/sub/deeper/y.Png", "/sub/z.png", "/sub2/x.png", "/tail.png"}},
  };
  for (const Case& c : cases) EXPECT_EQ(Walk(t.Root(), c.Options), c.Names) << c.What;

  // Without -r a directory is one name, checked (and refused) as a file; "-" is standard input.
  std::vector<Input> plain;
  AddInput(t.Root(), InputOptions{}, false, plain);
  AddInput("-", InputOptions{}, false, plain);
  AddInput("-", InputOptions{}, true, plain);  // from a list: a file named "-"
  ASSERT_EQ(plain.size(), 3u);
  EXPECT_EQ(plain[0].Name, t.Root());
  EXPECT_TRUE(plain[1].Stdin);
  EXPECT_FALSE(plain[2].Stdin);
}

// Root reads every directory, so the walk runs in a child that has given up root.
TEST(CliInputs, AnUnreadableDirectoryIsKeptAsAnEntryAndTheWalkGoesOn) {
  TempTree t;
  t.File("a.png");
  t.File("locked/hidden.png");
  t.File("z.png");
  // mkdtemp makes the folder accessible to its owner alone. The child may run as another user, who
  // must be able to list and enter the root or the walk would fail there and not at "locked".
  fs::permissions(t.Root(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                fs::perms::others_read | fs::perms::others_exec);
  fs::permissions(t.Root() + "/locked", fs::perms::none);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The group goes first, since after setuid the process no longer has the right to change it.
    // Status 3 tells this failure from a wrong result.
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(3);
    const bool same = Walk(t.Root(), {true, false, false}) == std::vector<std::string>{"/a.png", "/locked", "/z.png"};
    // _exit skips destructors and exit handlers; otherwise the child would delete the tree that
    // the parent still owns.
    _exit(same ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_NE(WEXITSTATUS(status), 3) << "could not give up root";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the walk did not keep the locked directory as an entry";
}

TEST(CliInputs, NameListsKeepOddNamesWhole) {
  // The literals contain NULs, so their length must come from sizeof, less the one NUL the
  // compiler appends. The last NUL of kNulList then ends an empty name, which is dropped.
  static constexpr char kNulList[] = "new\nline.png\0second.png\0\0";
  static constexpr char kNulCrList[] = "a.png\0b.png\r\0";
  struct Case {
    std::string List;
    bool Nul;
    std::vector<std::string> Names;
  };
  // Spaces, quotes and backslashes have no special meaning, and empty lines give no name. A CR
  // before the line end is removed only in line mode; in a NUL list it belongs to the name.
  const Case cases[] = {
      {"a.png\nb c.png\n", false, {"a.png", "b c.png"}},
      {"no-final-newline.png", false, {"no-final-newline.png"}},
      {" lead.png\ntrail.png \n\n\n\"q\".png\nback\\slash.png\n", false,
       {" lead.png", "trail.png ", "\"q\".png", "back\\slash.png"}},
      // A list with CR LF line ends, as written on Windows; a CR inside a name stays.
      {"caf\xE9.png\r\ncr.png\r\n-\r\nin\rside.png\n", false, {"caf\xE9.png", "cr.png", "-", "in\rside.png"}},
      {std::string(kNulCrList, sizeof kNulCrList - 1), true, {"a.png", "b.png\r"}},
      {std::string(kNulList, sizeof kNulList - 1), true, {"new\nline.png", "second.png"}},
      {"", false, {}},
  };
  for (const Case& c : cases) {
    std::istringstream in(c.List);
    std::vector<std::string> names;
    EXPECT_TRUE(ReadNameList(in, c.Nul, names));
    EXPECT_EQ(names, c.Names) << c.List;
  }
}

TEST(CliInputs, StandardInputIsReadWholeFromAPipeUpToItsLimit) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  std::string sent(300000, '\0');
  // As 7 is odd, the pattern runs through all 256 byte values, NUL and newline included, before it
  // repeats.
  for (std::size_t i = 0; i < sent.size(); ++i) sent[i] = static_cast<char>(i * 7);
  // The data is larger than a pipe usually holds, so writing it before reading would block; a
  // second thread writes while this one reads.
  std::thread writer([&] {
    // In pieces, as a slow producer would write them.
    for (std::size_t at = 0; at < sent.size(); at += 10000) {
      const ssize_t n = write(fds[1], sent.data() + at, std::min<std::size_t>(10000, sent.size() - at));
      ASSERT_GT(n, 0);
    }
    // Closing the write end is what gives the reader its end of input; without it ReadAllInput
    // would keep waiting.
    close(fds[1]);
  });
  std::vector<uint8_t> got;
  EXPECT_EQ(ReadAllInput(fds[0], got), StdinRead::Ok);
  writer.join();
  close(fds[0]);
  EXPECT_EQ(std::string(got.begin(), got.end()), sent);

  quillet::test::TempFile big(quillet::test::Bytes(1000, 1));
  const int fd = open(big.Path().c_str(), O_RDONLY);
  // The limit is inclusive: 1000 bytes are too many for 999 and fit 1000.
  EXPECT_EQ(ReadAllInput(fd, got, 999), StdinRead::TooLarge);
  // The refused read moved the file position, so the next one has to start over.
  lseek(fd, 0, SEEK_SET);
  EXPECT_EQ(ReadAllInput(fd, got, 1000), StdinRead::Ok);
  // got held 300000 bytes from the pipe earlier, so this also shows that old contents are
  // replaced, not added to.
  EXPECT_EQ(got.size(), 1000u);
  close(fd);
  EXPECT_EQ(ReadAllInput(-1, got), StdinRead::Failed);
}

}  // namespace
}  // namespace quillet::cli::test
