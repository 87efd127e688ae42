#include "script/ini_file.h"

#include <gtest/gtest.h>

#include "script/setup_script.h"
#include "support/plant_link.h"
#include "support/temp_folder.h"
#include "util/file_io.h"

#ifndef _WIN32
#include <unistd.h>
#endif

namespace tw {
namespace {

// One edit with the whole text before and after it. An empty key asks for the removal of the
// section, and the value is then ignored.
struct SetCase {
  const char* name;
  const char* before;
  const char* section;
  const char* key;
  const char* value;
  const char* after;
  bool changed;
};

TEST(IniFileTest, SetValue) {
  // Names match the first section and the first key, ignoring case. A new key goes into the first
  // matching section even if a later one of that name has the key, and before the blank lines that
  // end the section. A missing line end is supplied when something is added after it. X=y=z splits
  // at the first equals sign, so setting X replaces y=z as a whole.
  const SetCase cases[] = {
      {"replace in place", "[S]\r\nA=1\r\nB=2\r\n", "S", "A", "9", "[S]\r\nA=9\r\nB=2\r\n", true},
      {"names ignore case, the key keeps its spelling", "[Sec]\r\nKey=1\r\n", "SEC", "key", "9", "[Sec]\r\nKey=9\r\n", true},
      {"same value changes nothing", "[S]\r\nA=1\r\n", "S", "A", "1", "[S]\r\nA=1\r\n", false},
      {"append after the last filled line of the section", "[S]\r\nA=1\r\n\r\n[T]\r\nX=1\r\n", "S", "B", "2",
       "[S]\r\nA=1\r\nB=2\r\n\r\n[T]\r\nX=1\r\n", true},
      {"append into an empty section", "[S]\r\n\r\n[T]\r\n", "S", "B", "2", "[S]\r\nB=2\r\n\r\n[T]\r\n", true},
      {"append to a last line without line end", "[S]\r\nA=1", "S", "B", "2", "[S]\r\nA=1\r\nB=2\r\n", true},
      {"new section at the end", "[S]\r\nA=1", "T", "B", "2", "[S]\r\nA=1\r\n[T]\r\nB=2\r\n", true},
      {"empty file", "", "S", "A", "1", "[S]\r\nA=1\r\n", true},
      {"empty value", "[S]\r\nA=1\r\n", "S", "A", "", "[S]\r\nA=\r\n", true},
      {"first key of a name wins", "[S]\r\nA=1\r\na=2\r\n", "S", "A", "3", "[S]\r\nA=3\r\na=2\r\n", true},
      {"first section of a name wins", "[S]\r\nA=1\r\n[s]\r\nB=2\r\n", "S", "B", "3",
       "[S]\r\nA=1\r\nB=3\r\n[s]\r\nB=2\r\n", true},
      {"blanks around = are another key", "[S]\r\nA = 1\r\n", "S", "A", "2", "[S]\r\nA = 1\r\nA=2\r\n", true},
      {"a header with a trailing blank is no header", "[S] \r\nA=1\r\n", "S", "A", "2",
       "[S] \r\nA=1\r\n[S]\r\nA=2\r\n", true},
      {"other lines stay byte for byte", "top\n[S]\rA=1\n;note\r\n\r\nodd line\r\n[T]\nX=y=z", "T", "X", "0",
       "top\n[S]\rA=1\n;note\r\n\r\nodd line\r\n[T]\nX=0", true},
      {"remove a section", "pre\r\n[S]\r\nA=1\r\n;c\r\n\r\n[T]\r\nB=2\r\n", "s", "", "", "pre\r\n[T]\r\nB=2\r\n", true},
      {"remove every section of the name", "[S]\r\nA=1\r\n[T]\r\n[S]\r\nB=2", "S", "", "x", "[T]\r\n", true},
      {"remove an absent section", "[S]\r\nA=1\r\n", "T", "", "", "[S]\r\nA=1\r\n", false},
      {"remove the last section", "[T]\r\nB=2\r\n[S]\r\nA=1", "S", "", "", "[T]\r\nB=2\r\n", true},
  };
  for (const auto& c : cases) {
    IniFile ini = IniFile::fromText("x.ini", c.before);
    EXPECT_EQ(ini.text(), c.before) << c.name;  // loading alone keeps every byte
    ini.setValue(c.section, c.key, c.value);
    EXPECT_EQ(ini.text(), c.after) << c.name;
    EXPECT_EQ(ini.changed(), c.changed) << c.name;
  }
}

TEST(IniFileTest, WhatItWritesTheReaderReadsBack) {
  IniFile ini = IniFile::fromText("x.ini", "[Rename]\r\nC:\\A.OLD=C:\\A.EXE\r\n");
  ini.setValue("Rename", "C:\\A.EXE", "C:\\A.NEW");
  ini.setValue("Rename", "C:\\A.OLD", "C:\\A.EXE");  // an existing key is replaced, not repeated
  ini.setValue("Other", "k", "v");
  SetupScript s = SetupScript::parse(ini.text());
  // The existing key keeps its place and the new one follows it, so the order of the keys also
  // shows that nothing was written twice.
  EXPECT_EQ(s.keys("Rename"), (std::vector<std::string>{"C:\\A.OLD", "C:\\A.EXE"}));
  EXPECT_EQ(s.readString("rename", "c:\\a.exe", ""), "C:\\A.NEW");
  EXPECT_EQ(s.readString("Other", "k", ""), "v");
}

TEST(IniFileTest, CreatesAMissingFileAndWritesOnlyWhenChanged) {
  test::TempFolder dir;
  const std::string path = dir / "app.ini";
  // Loading a missing file is no error and gives an empty text.
  IniFile ini = IniFile::load(path);
  ini.save();  // nothing changed: no file appears
  EXPECT_FALSE(pathExists(path));
  ini.setValue("Settings", "Dir", "C:\\App");
  ini.save();
  EXPECT_EQ(test::readFile(path), "[Settings]\r\nDir=C:\\App\r\n");
  EXPECT_FALSE(ini.changed());

  // A writer whose values are all in place leaves the file alone, even if it changed since.
  IniFile again = IniFile::load(path);
  // The value equals the loaded one, so the object stays unchanged and save must not write its
  // older copy over the edit made below.
  again.setValue("Settings", "Dir", "C:\\App");
  test::writeFile(path, "[Settings]\r\nDir=edited meanwhile\r\n");
  again.save();
  EXPECT_EQ(test::readFile(path), "[Settings]\r\nDir=edited meanwhile\r\n");
  // No sibling may remain after a save.
  EXPECT_FALSE(pathExists(IniFile::siblingPathOf(path)));
}

TEST(IniFileTest, AFailedWriteLeavesTheOldFileWhole) {
  test::TempFolder dir;
  const std::string path = dir / "app.ini";
  const std::string old = "[Settings]\r\nDir=C:\\Old\r\nKeep=1\r\n";
  test::writeFile(path, old);
  // A folder in the sibling's place makes the write fail in the real file layer.
  ASSERT_TRUE(createFolder(IniFile::siblingPathOf(path)));
  // Loading works since the file itself is intact; the blocked sibling matters only when save
  // writes.
  IniFile ini = IniFile::load(path);
  ini.setValue("Settings", "Dir", "C:\\New");
  try {
    ini.save();
    FAIL() << "no error";
  } catch (const IoError& e) {
    // The error names the file the caller asked to save, not the sibling where the write failed.
    EXPECT_EQ(e.path(), path);
  }
  EXPECT_EQ(test::readFile(path), old);
  EXPECT_TRUE(ini.changed());  // still to be written
  // With the obstacle gone the same object can save again: the edit is still in memory and still
  // marked as changed.
  removeFolder(IniFile::siblingPathOf(path));
  ini.save();
  EXPECT_EQ(test::readFile(path), "[Settings]\r\nDir=C:\\New\r\nKeep=1\r\n");
}

TEST(IniFileTest, AMissingFolderIsAnErrorNamingTheFile) {
  test::TempFolder dir;
  // The missing folder goes unnoticed here and in setValue, which work in memory. The error comes
  // from save, which does not create folders.
  IniFile ini = IniFile::load(dir / "no\\such\\folder\\app.ini");
  ini.setValue("S", "A", "1");
  try {
    ini.save();
    FAIL() << "no error";
  } catch (const IoError& e) {
    EXPECT_NE(std::string(e.what()).find("app.ini"), std::string::npos);
  }
}

// A disk that fills up while the new content is written: under Wine drive T:, a small tmpfs
// from the full_disk_drive fixture. (Natively there is no small disk to fill; a link to
// /dev/full at the sibling's name no longer stands in for one, as the next case shows.)
TEST(IniFileTest, AFullDiskLeavesTheOldFileWhole) {
#ifdef _WIN32
  if (!folderExists("T:\\")) GTEST_SKIP() << "no drive T: (the full_disk_drive fixture maps it to a small tmpfs)";
  const std::string dir = createUniqueFolder("T:\\", "ini-");
  const std::string path = dir + "app.ini";
#else
  GTEST_SKIP() << "no small disk to fill natively";
  const std::string path;
#endif
  const std::string old = "[Settings]\r\nDir=C:\\Old\r\n";
  test::writeFile(path, old);
  IniFile ini = IniFile::load(path);
  ini.setValue("Settings", "Big", std::string(400000, 'x'));
  try {
    ini.save();
    ADD_FAILURE() << "no error";
  } catch (const IoError& e) {
    EXPECT_TRUE(e.diskFull()) << e.what();
    EXPECT_EQ(e.path(), path);
  }
  EXPECT_EQ(test::readFile(path), old);
  EXPECT_FALSE(pathExists(IniFile::siblingPathOf(path)));
#ifdef _WIN32
  removeFolderTree(dir);
#endif
}

// Another user's link at the name of the new content's scratch copy, to a file of theirs: the
// new content is never written through it, and their file keeps its bytes.
TEST(IniFileTest, ALinkAtTheScratchNameIsNotWrittenThrough) {
  test::TempFolder temp;
  const std::string path = temp / "app.ini";
  const std::string theirs = temp / "theirs.txt";
  test::writeFile(path, "[Settings]\r\nDir=C:\\Old\r\n");
  test::writeFile(theirs, "their bytes");
  test::PlantedLink link(theirs, IniFile::siblingPathOf(path));
  ASSERT_TRUE(link.ok());
  IniFile ini = IniFile::load(path);
  ini.setValue("Settings", "Dir", "C:\\New");
  try {
    ini.save();
    EXPECT_EQ(SetupScript::load(path).readString("Settings", "Dir", ""), "C:\\New");
  } catch (const IoError& e) {
    // Under Wine the link cannot be removed as a link: the save fails, naming the file.
    EXPECT_EQ(e.path(), path);
  }
  EXPECT_EQ(test::readFile(theirs), "their bytes");
}

}  // namespace
}  // namespace tw
