#include "install/undo_journal.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>

#include "support/temp_folder.h"
#include "util/text.h"

namespace tw {
namespace {

using test::readFile;
using test::TempFolder;
using test::writeFile;

constexpr uint32_t kOldTime = 0x30210000;  // 2004-01-01: what a file the run did not write shows

// Every file and folder below folder: its bytes and last write, or "folder".
std::map<std::string, std::string> contents(const std::string& folder) {
  std::map<std::string, std::string> out;
  for (const FolderEntry& e : listFolder(folder)) {
    const std::string path = folder + "\\" + e.name;
    if (e.isFolder) {
      out[e.name] = "folder";
      for (const auto& [name, state] : contents(path)) out[e.name + "\\" + name] = state;
    } else {
      out[e.name] = readFile(path) + " @" + toDecimal(lastWriteTimeAsDos(path));
    }
  }
  return out;
}

void oldFile(const std::string& path, const std::string& bytes) {
  writeFile(path, bytes);
  ASSERT_TRUE(setLastWriteTimeFromDos(path, kOldTime));
}

// The system's side, as the journal calls it: each call in order, and an answer given per call.
class RecordingSystem : public UndoSystem {
 public:
  std::string restoreValue(int32_t root, const std::string& key, const std::string& name,
                           const std::optional<PriorValue>& prior) override {
    calls.push_back("value " + toDecimal(root) + " " + key + "\\" + name + (prior ? " = " + prior->data : " gone"));
    return failValues ? "refused" : "";
  }
  std::string deleteKey(int32_t root, const std::string& key) override {
    calls.push_back("key " + toDecimal(root) + " " + key);
    return "";
  }
  std::string unregister(const std::string& path) override {
    calls.push_back("unregister " + path);
    return "";
  }
  std::string withdrawRestartMoves(const std::vector<std::string>& sources) override {
    calls.push_back("withdraw " + sources.front() + " " + sources.back());
    return "";
  }
  void announceEnvironmentChange() override { calls.push_back("announce"); }

  std::vector<std::string> calls;
  bool failValues = false;
};

// A run's changes to files it found and files it made, rolled back: every file back with its
// bytes and time, every file and folder it made gone, nothing set aside left over.
TEST(UndoJournal, RollBackPutsTheFilesAndFoldersBackAsTheyWere) {
  TempFolder t;
  const std::string root = t / "app";
  createFolder(root);
  oldFile(root + "\\replaced.txt", "theirs");
  oldFile(root + "\\backup.txt", "original");
  oldFile(root + "\\backup.txt.bak", "an older backup of theirs");
  oldFile(root + "\\settings.ini", "[a]\r\nx=1\r\n");
  oldFile(root + "\\kept.txt", "not touched");
  const auto before = contents(root);

  UndoJournal j;
  j.enable(true);
  // A folder chain made for a new file.
  const std::vector<std::string> missing = UndoJournal::missingFolders(root + "\\sub\\deeper");
  ASSERT_EQ(missing, (std::vector<std::string>{root + "\\sub", root + "\\sub\\deeper"}));
  ASSERT_TRUE(createFolderChain(root + "\\sub\\deeper"));
  j.foldersMade(missing);
  writeFile(root + "\\sub\\deeper\\new.txt", "new");
  j.fileMade(root + "\\sub\\deeper\\new.txt");
  // Overwrite: the file found is set aside, the new one written in its place.
  ASSERT_TRUE(j.setAside(root + "\\replaced.txt"));
  EXPECT_FALSE(pathExists(root + "\\replaced.txt"));
  writeFile(root + "\\replaced.txt", "ours");
  j.fileMade(root + "\\replaced.txt");
  // Backup mode: an old backup set aside, the target renamed to its backup, the new one written.
  ASSERT_TRUE(j.setAside(root + "\\backup.txt.bak"));
  ASSERT_TRUE(j.setAsideAs(root + "\\backup.txt", root + "\\backup.txt.bak"));
  EXPECT_FALSE(j.setAsideAs(root + "\\kept.txt", root + "\\backup.txt.bak")) << "never over a name that is taken";
  writeFile(root + "\\backup.txt", "ours");
  j.fileMade(root + "\\backup.txt");
  // A file rewritten in place (an INI file saved over itself).
  ASSERT_TRUE(j.setAside(root + "\\settings.ini"));
  writeFile(root + "\\settings.ini", "[a]\r\nx=2\r\n");
  // Nothing there: nothing to keep, nothing noted.
  const size_t noted = j.entries().size();
  EXPECT_TRUE(j.setAside(root + "\\absent.txt"));
  EXPECT_EQ(j.entries().size(), noted);

  RecordingSystem system;
  const std::vector<UndoStep> steps = j.rollBack(system);
  for (const UndoStep& s : steps) EXPECT_TRUE(s.ok) << s.action << " " << s.target << ": " << s.detail;
  EXPECT_EQ(contents(root), before);
  EXPECT_TRUE(j.entries().empty());
  EXPECT_TRUE(j.rollBack(system).empty()) << "undone once only";
}

// A completed run keeps what it wrote and lets go of what it set aside.
TEST(UndoJournal, CommitDeletesOnlyWhatWasSetAside) {
  TempFolder t;
  oldFile(t / "a.txt", "theirs");
  UndoJournal j;
  j.enable(true);
  ASSERT_TRUE(j.setAside(t / "a.txt"));
  writeFile(t / "a.txt", "ours");
  j.fileMade(t / "a.txt");
  writeFile(t / "b.txt", "ours too");
  j.fileMade(t / "b.txt");
  EXPECT_TRUE(j.commit().empty());
  EXPECT_EQ(contents(t.path().substr(0, t.path().size() - 1)).size(), 2u);
  EXPECT_EQ(readFile(t / "a.txt"), "ours");
  EXPECT_EQ(readFile(t / "b.txt"), "ours too");
  EXPECT_TRUE(j.entries().empty());
}

// A change that failed after its file was set aside puts the file straight back; a name taken
// by something else makes the next free one the place aside.
TEST(UndoJournal, PutBackAndTakenNames) {
  TempFolder t;
  oldFile(t / "a.ini", "theirs");
  writeFile(t / "a.ini.tw-undo", "someone else's");
  UndoJournal j;
  j.enable(true);
  ASSERT_TRUE(j.setAside(t / "a.ini"));
  ASSERT_EQ(j.entries().size(), 1u);
  EXPECT_EQ(j.entries()[0].aside, t / "a.ini.tw-undo2");
  EXPECT_EQ(readFile(t / "a.ini.tw-undo"), "someone else's");
  EXPECT_TRUE(j.putBack(t / "a.ini"));
  EXPECT_EQ(readFile(t / "a.ini"), "theirs");
  EXPECT_EQ(lastWriteTimeAsDos(t / "a.ini"), kOldTime);
  EXPECT_TRUE(j.entries().empty());
  EXPECT_FALSE(j.putBack(t / "a.ini")) << "nothing set aside any more";
  RecordingSystem system;
  EXPECT_TRUE(j.rollBack(system).empty());
  EXPECT_EQ(readFile(t / "a.ini.tw-undo"), "someone else's") << "never the journal's";
}

// What cannot be put back is a failed step naming it; the rest is undone all the same.
TEST(UndoJournal, WhatCannotBePutBackIsAFailedStep) {
  TempFolder t;
  const std::string made = t / "made";
  UndoJournal j;
  j.enable(true);
  const std::vector<std::string> missing = UndoJournal::missingFolders(made);
  ASSERT_TRUE(createFolder(made));
  j.foldersMade(missing);
  oldFile(t / "gone.txt", "theirs");
  ASSERT_TRUE(j.setAside(t / "gone.txt"));
  writeFile(made + "\\new.txt", "ours");
  j.fileMade(made + "\\new.txt");
  // Meanwhile someone put a file of theirs into the new folder and took the file set aside.
  writeFile(made + "\\users.txt", "the user's");
  ASSERT_TRUE(deleteFile(j.entries()[1].aside));

  RecordingSystem system;
  const std::vector<UndoStep> steps = j.rollBack(system);
  std::vector<std::string> failed, done;
  for (const UndoStep& s : steps) (s.ok ? done : failed).push_back(s.action + " " + s.target);
  EXPECT_EQ(done, std::vector<std::string>{"remove " + made + "\\new.txt"});
  EXPECT_EQ(failed, (std::vector<std::string>{"restore " + t / "gone.txt", "remove-folder " + made}));
  EXPECT_EQ(readFile(made + "\\users.txt"), "the user's");
}

// The system's undoing comes in the reverse order of the changes, and one broadcast follows
// when a system variable was among them.
TEST(UndoJournal, SystemChangesAreUndoneLastFirst) {
  UndoJournal j;
  j.enable(true);
  j.keyMade(-2147483647, "Software\\Acme");
  j.valueChanging(-2147483647, "Software\\Acme", "Owner", std::nullopt);
  j.valueChanging(-2147483646, "Env", "PATH", PriorValue{1, "A;B"}, true);
  j.registered("C:\\App\\x.dll");
  j.restartMovesListed({"C:\\App\\x.dll", "C:\\App\\x.new"});
  RecordingSystem system;
  system.failValues = true;
  const std::vector<UndoStep> steps = j.rollBack(system);
  EXPECT_EQ(system.calls, (std::vector<std::string>{"withdraw C:\\App\\x.dll C:\\App\\x.new", "unregister C:\\App\\x.dll",
                                                    "value -2147483646 Env\\PATH = A;B",
                                                    "value -2147483647 Software\\Acme\\Owner gone",
                                                    "key -2147483647 Software\\Acme", "announce"}));
  ASSERT_EQ(steps.size(), 5u);
  EXPECT_EQ(steps[2].action, "restore-value");
  EXPECT_FALSE(steps[2].ok);
  EXPECT_EQ(steps[2].detail, "refused");
  EXPECT_EQ(steps[3].action, "delete-value");
  EXPECT_EQ(steps[3].target, "Software\\Acme\\Owner");
}

TEST(UndoJournal, ADisabledJournalNotesNothing) {
  TempFolder t;
  UndoJournal j;
  createFolder(t / "f");
  j.foldersMade({t / "f"});
  j.fileMade(t / "x");
  j.keyMade(-2147483647, "Software\\Acme");
  j.valueChanging(-2147483647, "Software\\Acme", "", std::nullopt);
  j.registered(t / "x");
  j.restartMovesListed({t / "x"});
  EXPECT_TRUE(j.entries().empty());
  EXPECT_TRUE(folderExists(t / "f"));
}

TEST(UndoJournal, RestartListWithoutTheRunsMoves) {
  using namespace std::string_literals;
  struct Case {
    const char* name;
    std::string list;
    std::vector<std::string> sources;
    std::string expected;
  };
  const Case cases[] = {
      {"the run's two moves, after another's", "\\??\\C:\\o.exe\0\0\\??\\C:\\App\\a.exe\0!\\??\\C:\\App\\a.old\0"
                                               "\\??\\C:\\App\\a.new\0!\\??\\C:\\App\\a.exe\0\0"s,
       {"C:\\App\\a.exe", "C:\\App\\a.new"}, "\\??\\C:\\o.exe\0\0\0"s},
      {"only the run's: nothing left", "\\??\\C:\\App\\a.exe\0!\\??\\C:\\App\\a.old\0\0"s, {"c:\\app\\A.EXE"}, ""},
      {"the last pair of a source that is listed twice", "C:\\a\0C:\\1\0C:\\a\0C:\\2\0\0"s, {"C:\\a"},
       "C:\\a\0C:\\1\0\0"s},
      {"a source not listed", "C:\\a\0C:\\1\0\0"s, {"C:\\b"}, "C:\\a\0C:\\1\0\0"s},
      {"no terminating NUL", "C:\\a\0C:\\1"s, {"C:\\b"}, "C:\\a\0C:\\1\0\0"s},
      {"empty", ""s, {"C:\\a"}, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(withoutRestartMoves(c.list, c.sources), c.expected) << c.name;
}

}  // namespace
}  // namespace tw
