#include "engine/FileReplace.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/DBEngine.h"
#include "engine/SignalOwner.h"
#include "engine/SystemCalls.h"
#include "tests/support/Output.h"

using dbshell::internal::realSystemCalls;
using dbshell::internal::replaceFile;
using dbshell::internal::SignalOwner;
using dbshell::internal::systemCalls;

namespace {

namespace fs = std::filesystem;

std::string fileText(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

void writeText(const std::string& path, const std::string& text) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file << text;
}

std::set<std::string> entries(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

mode_t modeOf(const std::string& path) {
  struct stat status {};
  EXPECT_EQ(lstat(path.c_str(), &status), 0) << path;
  return status.st_mode;
}

// A writer that puts `text` into the stream, in two pieces.
std::function<bool(std::ostream&)> writing(const std::string& text) {
  return [text](std::ostream& out) {
    out.write(text.data(), static_cast<std::streamsize>(text.size() / 2));
    out.write(text.data() + text.size() / 2,
              static_cast<std::streamsize>(text.size() - text.size() / 2));
    return out.good();
  };
}

// A writer that puts the first half of `text` through to the file, raises
// `signal`, then puts the rest.
std::function<bool(std::ostream&)> raisingMidWrite(const std::string& text, int signal) {
  return [&text, signal](std::ostream& out) {
    out << text.substr(0, text.size() / 2);
    out.flush();
    raise(signal);
    out << text.substr(text.size() / 2);
    out.flush();
    return out.good();
  };
}

// Runs `action` in a child process and returns its wait status. With
// `unprivileged`, the child first gives up root, under which permissions
// would not stop a write; it ends with status 99 if it cannot.
int inChild(const std::function<int()>& action, bool unprivileged = false) {
  const pid_t pid = fork();
  if (pid == 0) {
    if (unprivileged && geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) {
      _exit(99);
    }
    _exit(action());
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return status;
}

// A fresh folder for each test, removed with all it holds.
class FileReplaceTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = testing::TempDir() + "FileReplaceTest.XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
    ASSERT_EQ(chmod(folder_.c_str(), 0755), 0);
  }
  void TearDown() override {
    chmod(folder_.c_str(), 0755);
    fs::remove_all(folder_);
  }
  std::string at(const std::string& name) const { return folder_ + "/" + name; }

  std::string folder_;
};

TEST_F(FileReplaceTest, ReplacesARegularFileAndKeepsItsMode) {
  const std::string path = at("log.txt");
  writeText(path, "an older and longer text\nthat must go\n");
  ASSERT_EQ(chmod(path.c_str(), 0640), 0);
  // Root can give the file to another user, whose file it stays.
  const bool givenAway = geteuid() == 0 && chown(path.c_str(), 65534, 65534) == 0;
  struct stat before {};
  lstat(path.c_str(), &before);

  ASSERT_TRUE(replaceFile(path, writing("new\n")));
  EXPECT_EQ(fileText(path), "new\n");
  EXPECT_EQ(modeOf(path) & 07777, 0640U);
  struct stat after {};
  lstat(path.c_str(), &after);
  EXPECT_NE(after.st_ino, before.st_ino) << "written in place, not replaced";
  if (givenAway) {
    EXPECT_EQ(after.st_uid, 65534U);
    EXPECT_EQ(after.st_gid, 65534U);
  }
  EXPECT_EQ(entries(folder_), std::set<std::string>{"log.txt"});
}

TEST_F(FileReplaceTest, CreatesAMissingFileWithTheModeOfANewFile) {
  const mode_t mask = umask(027);
  const std::string big(3 << 16, 'x');
  const bool replaced = replaceFile(at("new.txt"), writing(big));
  umask(mask);
  ASSERT_TRUE(replaced);
  EXPECT_EQ(fileText(at("new.txt")), big);
  EXPECT_EQ(modeOf(at("new.txt")) & 07777, 0640U);
  EXPECT_EQ(entries(folder_), std::set<std::string>{"new.txt"});
}

TEST_F(FileReplaceTest, WritesCharacterByCharacter) {
  std::string expected;
  for (int i = 0; i < 100000; ++i) {
    expected += static_cast<char>('a' + i % 26);
  }
  const std::string path = at("log.txt");
  ASSERT_TRUE(replaceFile(path, [&expected](std::ostream& out) {
    for (const char c : expected) {
      out.put(c);
    }
    return out.good();
  }));
  EXPECT_EQ(fileText(path), expected);
}

// Each failure leaves the old file byte for byte and no other file.
TEST_F(FileReplaceTest, AFailureKeepsTheOldFileAndLeavesNothingBehind) {
  const std::string old = "the good save\nof an earlier run\n";
  const std::string big(1 << 20, 'y');
  struct Case {
    const char* name;
    bool unprivileged;  // run by a user other than root
    mode_t fileMode;
    mode_t folderMode;
    std::function<bool(const std::string&)> replace;
  };
  const Case cases[] = {
      {"the writer fails", false, 0644, 0755,
       [](const std::string& path) {
         return replaceFile(path, [](std::ostream& out) {
           out << "half of it";
           return false;
         });
       }},
      {"the file size limit is reached", false, 0644, 0755,
       [&big](const std::string& path) {
         const rlimit limit{4096, 4096};
         if (setrlimit(RLIMIT_FSIZE, &limit) != 0) {
           std::abort();
         }
         return replaceFile(path, writing(big));
       }},
      {"the folder may not be written", true, 0666, 0555,
       [](const std::string& path) { return replaceFile(path, writing("new\n")); }},
      {"the file may not be written", true, 0444, 0777,
       [](const std::string& path) { return replaceFile(path, writing("new\n")); }},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    const std::string path = at("keep.txt");
    ASSERT_EQ(chmod(folder_.c_str(), 0755), 0);
    // The file of the case before, if there is one, made writable again.
    chmod(path.c_str(), 0644);
    writeText(path, old);
    ASSERT_EQ(chmod(path.c_str(), row.fileMode), 0);
    ASSERT_EQ(chmod(folder_.c_str(), row.folderMode), 0);
    const int status =
        inChild([&row, &path] { return row.replace(path) ? 1 : 0; }, row.unprivileged);
    chmod(folder_.c_str(), 0755);
    EXPECT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_NE(WEXITSTATUS(status), 99) << "could not give up root";
    EXPECT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << "reported success";
    EXPECT_EQ(fileText(path), old);
    EXPECT_EQ(modeOf(path) & 07777, row.fileMode);
    EXPECT_EQ(entries(folder_), std::set<std::string>{"keep.txt"});
  }
}

TEST_F(FileReplaceTest, AWriterThatThrowsLeavesNothingBehind) {
  const std::string path = at("keep.txt");
  writeText(path, "old\n");
  EXPECT_THROW(replaceFile(path,
                           [](std::ostream& out) -> bool {
                             out << std::string(1 << 17, 'z');
                             throw std::runtime_error("no more");
                           }),
               std::runtime_error);
  EXPECT_EQ(fileText(path), "old\n");
  EXPECT_EQ(entries(folder_), std::set<std::string>{"keep.txt"});
}

TEST_F(FileReplaceTest, NamesThatCannotBeWrittenFailAndCreateNothing) {
  fs::create_directory(at("folder"));
  ASSERT_EQ(symlink("/dev/full", at("full.txt").c_str()), 0);
  ASSERT_EQ(symlink("loop-b", at("loop-a").c_str()), 0);
  ASSERT_EQ(symlink("loop-a", at("loop-b").c_str()), 0);
  ASSERT_EQ(mkfifo(at("fifo").c_str(), 0644), 0);
  const std::set<std::string> before = entries(folder_);
  const std::string cases[] = {
      at("missing/log.txt"),        // a folder that does not exist
      at("folder"),                 // a folder of that name
      at("full.txt"),               // a device that takes nothing
      at("loop-a"),                 // links that lead round
      at("fifo"),                   // a FIFO nobody reads: fails, does not wait
      at("fifo/x"),                 // a path through what is not a folder
      std::string("log\0.txt", 8),  // a NUL in the name
      "",
  };
  for (const std::string& path : cases) {
    SCOPED_TRACE(path);
    EXPECT_FALSE(replaceFile(path, writing("new\n")));
  }
  EXPECT_EQ(entries(folder_), before);
  EXPECT_TRUE(S_ISLNK(modeOf(at("full.txt"))));
  EXPECT_EQ(fs::read_symlink(at("full.txt")), "/dev/full");
  EXPECT_TRUE(S_ISFIFO(modeOf(at("fifo"))));
  EXPECT_TRUE(fs::is_empty(at("folder")));
}

TEST_F(FileReplaceTest, ALinkStaysALinkAndTheFileItLeadsToIsReplaced) {
  fs::create_directory(at("real"));
  fs::create_directory(at("links"));
  writeText(at("real/log.txt"), "old and long\n");
  ASSERT_EQ(chmod(at("real/log.txt").c_str(), 0600), 0);
  // A relative link read from its own folder, and a link to that link.
  ASSERT_EQ(symlink("../real/log.txt", at("links/near.txt").c_str()), 0);
  ASSERT_EQ(symlink(at("links/near.txt").c_str(), at("far.txt").c_str()), 0);

  ASSERT_TRUE(replaceFile(at("far.txt"), writing("new\n")));
  EXPECT_EQ(fileText(at("real/log.txt")), "new\n");
  EXPECT_EQ(modeOf(at("real/log.txt")) & 07777, 0600U);
  EXPECT_EQ(fs::read_symlink(at("far.txt")), at("links/near.txt"));
  EXPECT_EQ(fs::read_symlink(at("links/near.txt")), "../real/log.txt");
  EXPECT_EQ(entries(at("real")), std::set<std::string>{"log.txt"});
  EXPECT_EQ(entries(at("links")), std::set<std::string>{"near.txt"});

  // A link to nothing yet gets the file it names.
  ASSERT_EQ(symlink("later.txt", at("links/dangling.txt").c_str()), 0);
  ASSERT_TRUE(replaceFile(at("links/dangling.txt"), writing("first\n")));
  EXPECT_TRUE(S_ISLNK(modeOf(at("links/dangling.txt"))));
  EXPECT_EQ(fileText(at("links/later.txt")), "first\n");
}

// Links in a folder that is sticky and writable by all, as /tmp is: only
// the user's own link or the folder owner's is followed, as the kernel does
// (fs.protected_symlinks); another user's fails and leaves its target alone.
// Giving a link or a folder to another user takes root.
TEST_F(FileReplaceTest, AnotherUsersLinkInAStickyFolderIsNotFollowed) {
  if (geteuid() != 0) {
    GTEST_SKIP() << "needs root: only root can give a link to another user (lchown)";
  }
  constexpr uid_t kOther = 54321;
  constexpr uid_t kThird = 54322;
  constexpr uid_t kMe = 0;
  struct Case {
    const char* name;
    mode_t folderMode;
    uid_t folderOwner;
    uid_t linkOwner;
    bool followed;
  };
  const Case cases[] = {
      {"another's link, sticky and writable by all", 01777, kMe, kOther, false},
      {"a third user's link in another's sticky folder", 01777, kOther, kThird, false},
      {"the user's own link", 01777, kMe, kMe, true},
      {"the folder owner's link", 01777, kOther, kOther, true},
      {"another's link, writable by all, not sticky", 0777, kMe, kOther, true},
      {"another's link, sticky, not writable by others", 01775, kMe, kOther, true},
  };
  fs::create_directory(at("secret"));
  int row = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string shared = at("shared" + std::to_string(row));
    const std::string victim = at("secret/victim" + std::to_string(row++));
    writeText(victim, "victim\n");
    fs::create_directory(shared);
    ASSERT_EQ(chown(shared.c_str(), c.folderOwner, 0), 0);
    ASSERT_EQ(chmod(shared.c_str(), c.folderMode), 0);
    const std::string link = shared + "/log.txt";
    ASSERT_EQ(symlink(victim.c_str(), link.c_str()), 0);
    ASSERT_EQ(lchown(link.c_str(), c.linkOwner, 0), 0);
    struct stat status {};
    ASSERT_EQ(lstat(link.c_str(), &status), 0);
    ASSERT_EQ(status.st_uid, c.linkOwner);

    EXPECT_EQ(replaceFile(link, writing("new\n")), c.followed);
    EXPECT_EQ(fileText(victim), c.followed ? "new\n" : "victim\n");
    EXPECT_TRUE(S_ISLNK(modeOf(link)));
    EXPECT_EQ(entries(shared), std::set<std::string>{"log.txt"});
  }
  EXPECT_EQ(entries(at("secret")).size(), std::size(cases));

  // Further down a chain of links, and a link to nothing yet: another's
  // link is not followed wherever it stands, and no file is made.
  const std::string shared = at("shared0");
  ASSERT_EQ(symlink("absent.txt", (shared + "/dangling.txt").c_str()), 0);
  ASSERT_EQ(lchown((shared + "/dangling.txt").c_str(), kOther, 0), 0);
  ASSERT_EQ(symlink((shared + "/log.txt").c_str(), at("near.txt").c_str()), 0);
  EXPECT_FALSE(replaceFile(at("near.txt"), writing("new\n")));
  EXPECT_EQ(fileText(at("secret/victim0")), "victim\n");
  EXPECT_FALSE(replaceFile(shared + "/dangling.txt", writing("new\n")));
  EXPECT_FALSE(fs::exists(shared + "/absent.txt"));
  EXPECT_EQ(entries(shared), (std::set<std::string>{"dangling.txt", "log.txt"}));
}

// The rule needs no root for the user's own links: one in a sticky folder
// writable by all is followed.
TEST_F(FileReplaceTest, TheUsersOwnLinkInAStickyFolderIsFollowed) {
  fs::create_directory(at("shared"));
  ASSERT_EQ(chmod(at("shared").c_str(), 01777), 0);
  writeText(at("real.txt"), "old\n");
  ASSERT_EQ(symlink(at("real.txt").c_str(), at("shared/log.txt").c_str()), 0);
  ASSERT_TRUE(replaceFile(at("shared/log.txt"), writing("new\n")));
  EXPECT_EQ(fileText(at("real.txt")), "new\n");
  EXPECT_TRUE(S_ISLNK(modeOf(at("shared/log.txt"))));
}

TEST_F(FileReplaceTest, DevicesAndFifosAreWrittenInPlace) {
  ASSERT_EQ(symlink("/dev/null", at("null.txt").c_str()), 0);
  EXPECT_TRUE(replaceFile(at("null.txt"), writing("gone\n")));
  EXPECT_TRUE(S_ISLNK(modeOf(at("null.txt"))));

  const std::string fifo = at("fifo.txt");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  EXPECT_TRUE(replaceFile(fifo, writing("through the fifo\n")));
  char text[64] = {};
  EXPECT_EQ(read(reader, text, sizeof text), 17);
  EXPECT_EQ(std::string(text), "through the fifo\n");
  EXPECT_TRUE(S_ISFIFO(modeOf(fifo)));

  // A reader that goes away mid-write is a failure, not the end of the
  // process by SIGPIPE.
  EXPECT_FALSE(replaceFile(fifo, [reader](std::ostream& out) {
    close(reader);
    out << std::string(1 << 17, 'p');
    out.flush();
    return out.good();
  }));
  EXPECT_EQ(entries(folder_), (std::set<std::string>{"fifo.txt", "null.txt"}));
}

// A signal that ends the process mid-write waits for the file to be whole;
// a kill that cannot wait leaves the old file whole and the new one beside it.
TEST_F(FileReplaceTest, ASignalMidWriteLeavesAWholeFile) {
  const std::string path = at("keep.txt");
  const std::string old = "old\n";
  const std::string big(1 << 18, 'n');
  const auto signalling = [&big](int signal) { return raisingMidWrite(big, signal); };

  writeText(path, old);
  int status = inChild([&] { return replaceFile(path, signalling(SIGTERM)) ? 1 : 0; });
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGTERM);
  EXPECT_EQ(fileText(path), big);
  EXPECT_EQ(entries(folder_), std::set<std::string>{"keep.txt"});

  writeText(path, old);
  status = inChild([&] { return replaceFile(path, signalling(SIGKILL)) ? 1 : 0; });
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGKILL);
  EXPECT_EQ(fileText(path), old);
  const std::set<std::string> left = entries(folder_);
  ASSERT_EQ(left.size(), 2U);
  const std::string temporary = *left.rbegin();
  EXPECT_EQ(temporary.rfind("keep.txt.tmp-", 0), 0U) << temporary;
  EXPECT_EQ(temporary.size(), std::string("keep.txt.tmp-").size() + 6);
}

TEST_F(FileReplaceTest, ALongNameStillGetsItsNewFileBesideIt) {
  const std::string name(250, 'l');
  writeText(at(name), "old\n");
  ASSERT_TRUE(replaceFile(at(name), writing("new\n")));
  EXPECT_EQ(fileText(at(name)), "new\n");
  EXPECT_EQ(entries(folder_), std::set<std::string>{name});
}

// The engine's save reports the failure and keeps the earlier save.
TEST_F(FileReplaceTest, AFailedSaveKeepsTheEarlierSave) {
  const std::string name = at("keep");
  DBEngine engine;
  engine.storeCommands("SAVE keep ;");
  engine.save(name);
  const std::string earlier = fileText(name + ".txt");
  ASSERT_EQ(earlier, "SAVE keep ;\n");
  for (int i = 0; i < 20000; ++i) {
    engine.storeCommands("INSERT INTO Food VALUES FROM ( \"Eggs\" \"Taco\" \"Steak\" ) ;");
  }
  const int status = inChild([&] {
    const rlimit limit{1 << 16, 1 << 16};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) {
      return 2;
    }
    CapturedStdout captured;
    engine.save(name);
    return captured.take() == "Failure to save: could not write the file " + name + ".txt.\n" ? 0
                                                                                              : 1;
  });
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "no failure message";
  EXPECT_EQ(fileText(name + ".txt"), earlier);
  EXPECT_EQ(entries(folder_), std::set<std::string>{"keep.txt"});
}

// The calls of a replacement as they were made, with what each was made on:
// the names opened, and the names of the descriptors synced. A plain
// function pointer reaches no object, hence the state behind a function.
struct CallLog {
  std::vector<std::string> calls;
  std::map<int, std::string> names;
  bool failChown = false;
};
CallLog& callLog() {
  static CallLog log;
  return log;
}

int loggedOpen(const char* path, int flags, mode_t mode) {
  const int fd = realSystemCalls().open(path, flags, mode);
  if (fd >= 0) {
    callLog().names[fd] = path;
  }
  std::ostringstream call;
  call << "open " << path;
  if ((flags & O_CREAT) != 0) {
    call << " mode " << std::oct << mode;
  }
  callLog().calls.push_back(call.str());
  return fd;
}
int loggedFsync(int fd) {
  callLog().calls.push_back("fsync " + callLog().names[fd]);
  return realSystemCalls().fsync(fd);
}
int loggedRename(const char* from, const char* to) {
  callLog().calls.push_back(std::string("rename ") + from + " " + to);
  return realSystemCalls().rename(from, to);
}
int loggedFchown(int fd, uid_t owner, gid_t group) {
  callLog().calls.push_back("fchown " + callLog().names[fd]);
  if (callLog().failChown) {
    errno = EPERM;
    return -1;
  }
  return realSystemCalls().fchown(fd, owner, group);
}
int loggedFchmod(int fd, mode_t mode) {
  std::ostringstream call;
  call << "fchmod " << callLog().names[fd] << " " << std::oct << mode;
  callLog().calls.push_back(call.str());
  return realSystemCalls().fchmod(fd, mode);
}

// Logs the calls of the replacements a test makes, and puts the real calls
// back after.
class LoggedReplaceTest : public FileReplaceTest {
 protected:
  void SetUp() override {
    FileReplaceTest::SetUp();
    callLog() = CallLog{};
    systemCalls().open = &loggedOpen;
    systemCalls().fsync = &loggedFsync;
    systemCalls().rename = &loggedRename;
    systemCalls().fchown = &loggedFchown;
    systemCalls().fchmod = &loggedFchmod;
  }
  void TearDown() override {
    systemCalls() = realSystemCalls();
    FileReplaceTest::TearDown();
  }
  // The name of the new file, from the call that created it.
  static std::string temporaryName() {
    for (const std::string& call : callLog().calls) {
      const size_t mode = call.find(" mode ");
      if (call.rfind("open ", 0) == 0 && mode != std::string::npos) {
        return call.substr(5, mode - 5);
      }
    }
    return "";
  }
};

TEST_F(LoggedReplaceTest, CreatesTheNewFilePrivateAndSyncsItThenRenamesThenSyncsTheFolder) {
  const std::string path = at("log.txt");
  writeText(path, "old\n");
  ASSERT_EQ(chmod(path.c_str(), 0644), 0);
  ASSERT_TRUE(replaceFile(path, writing("new\n")));
  EXPECT_EQ(fileText(path), "new\n");
  EXPECT_EQ(modeOf(path) & 07777, 0644U);

  const std::string temporary = temporaryName();
  ASSERT_EQ(temporary.rfind(path + ".tmp-", 0), 0U) << temporary;
  // Only the new file's final mode opens it to others, once it was created
  // for its owner only.
  const std::vector<std::string> expected = {
      "open " + temporary + " mode 600",
      "fchmod " + temporary + " 644",
      "fsync " + temporary,
      "rename " + temporary + " " + path,
      "open " + folder_,
      "fsync " + folder_,
  };
  EXPECT_EQ(callLog().calls, expected);
}

// Another program's link planted at the first name tried for the new file,
// as one that guessed the name would, to a file of its choice.
int openWithPlantedLink(const char* path, int flags, mode_t mode) {
  if ((flags & O_CREAT) != 0 && callLog().names.empty() && callLog().calls.empty()) {
    callLog().calls.push_back(std::string("planted ") + path);
    EXPECT_EQ(symlink("victim.txt", path), 0) << path;
  }
  return loggedOpen(path, flags, mode);
}

TEST_F(LoggedReplaceTest, ALinkAtTheNameOfTheNewFileIsNotFollowed) {
  const std::string path = at("log.txt");
  writeText(path, "old\n");
  writeText(at("victim.txt"), "the victim's own text\n");
  systemCalls().open = &openWithPlantedLink;
  ASSERT_TRUE(replaceFile(path, writing("new\n")));
  ASSERT_FALSE(callLog().calls.empty());
  const std::string planted = callLog().calls.front().substr(std::string("planted ").size());
  // The new file is one of its own, under another name; the link and the
  // file it leads to stay as they were.
  EXPECT_EQ(fileText(path), "new\n");
  EXPECT_EQ(fileText(at("victim.txt")), "the victim's own text\n");
  EXPECT_TRUE(S_ISLNK(modeOf(planted))) << planted;
  const auto& calls = callLog().calls;
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "rename " + planted + " " + path), 0);
  EXPECT_EQ(std::count_if(calls.begin(), calls.end(),
                          [&path](const std::string& call) {
                            return call.rfind("rename ", 0) == 0 && call.size() > path.size() &&
                                   call.compare(call.size() - path.size(), path.size(), path) == 0;
                          }),
            1);
}

TEST_F(LoggedReplaceTest, ClearsTheSetIdBitsWhenTheOwnerCannotBeKept) {
  if (geteuid() != 0) {
    GTEST_SKIP() << "needs root, to give the file to another user";
  }
  const std::string path = at("tool");
  writeText(path, "old\n");
  ASSERT_EQ(chown(path.c_str(), 65534, 65534), 0);
  ASSERT_EQ(chmod(path.c_str(), 06755), 0);
  struct Case {
    const char* name;
    bool failChown;
    mode_t expectedMode;
    uid_t expectedOwner;
  };
  const Case cases[] = {
      {"the owner is kept", false, 06755, 65534},
      {"the owner cannot be kept", true, 0755, 0},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    ASSERT_EQ(chown(path.c_str(), 65534, 65534), 0);
    ASSERT_EQ(chmod(path.c_str(), 06755), 0);
    callLog() = CallLog{};
    callLog().failChown = row.failChown;
    ASSERT_TRUE(replaceFile(path, writing("new\n")));
    struct stat after {};
    ASSERT_EQ(lstat(path.c_str(), &after), 0);
    EXPECT_EQ(after.st_mode & 07777, row.expectedMode);
    EXPECT_EQ(after.st_uid, row.expectedOwner);
  }
}

// With the signal owner, a signal mid-write gives the write up: Ctrl-C makes
// the replacement fail and is spent on it; a signal that ends the process
// ends it once the new file is gone. The old file stays whole either way.
TEST_F(FileReplaceTest, WithTheSignalOwnerASignalGivesTheWriteUp) {
  const std::string path = at("keep.txt");
  const std::string big(1 << 18, 'n');
  const auto signalling = [&big](int signal) { return raisingMidWrite(big, signal); };

  writeText(path, "old\n");
  int status = inChild([&] {
    const SignalOwner owner;
    const bool replaced = replaceFile(path, signalling(SIGINT));
    return !replaced && !SignalOwner::interruptNoted() ? 0 : 1;
  });
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0) << "replaced, or Ctrl-C left noted";
  EXPECT_EQ(fileText(path), "old\n");
  EXPECT_EQ(entries(folder_), std::set<std::string>{"keep.txt"});

  for (const int signal : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signal);
    status = inChild([&] {
      const SignalOwner owner;
      replaceFile(path, signalling(signal));
      return 3;
    });
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), signal);
    EXPECT_EQ(fileText(path), "old\n");
    EXPECT_EQ(entries(folder_), std::set<std::string>{"keep.txt"});
  }
}

}  // namespace
