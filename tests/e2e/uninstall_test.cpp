// unmarlowen.exe /S on installations the cases make themselves: the real files, folders and
// registry of the prefix, checked one by one afterwards.
#include <windows.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include "install/uninstall_log_lines.h"
#include "support/plant_link.h"
#include "uninstall_fixture.h"
#include "util/file_io.h"

namespace tw::test {
namespace {

// The exit codes follow Windows Installer: 1603 is a fatal failure, 1639 an invalid command line,
// and 3010 a success that needs a restart to be complete.
constexpr DWORD kRemoved = 0;
constexpr DWORD kFatal = 1603;
constexpr DWORD kBadCommandLine = 1639;
constexpr DWORD kRestartNeeded = 3010;

// It adds nothing to the fixture and only gives the cases their suite name. GoogleTest builds a
// new fixture object for each case, so no case sees the folder or product name of another.
class Uninstall : public UninstallFixture {};

TEST_F(Uninstall, RemovesEverythingLoggedAndKeepsWhatTheUserMade) {
  const std::vector<std::string> installed = {dest + "\\hello.exe", dest + "\\Docs\\readme.txt",
                                              dest + "\\Docs\\manual\\manual.txt", dest + "\\Samples\\greeting.txt",
                                              dest + "\\hello.ini"};
  for (const std::string& f : installed) makeFile(f);
  // Windows refuses to delete a read-only file, so this one goes only if the uninstaller clears
  // the attribute first.
  SetFileAttributesA(installed[0].c_str(), FILE_ATTRIBUTE_READONLY);
  // The shortcut lies outside dest, so the removal of empty folders has to work for each logged
  // path and not just below the installation folder.
  const std::string shortcut = root / "Start Menu\\Tidewright Hello\\Hello.lnk";
  makeFile(shortcut);
  // Twenty files the user made afterwards, in the installation folder and a folder of its own.
  std::vector<std::string> made;
  for (int i = 0; i < 10; ++i) made.push_back(dest + "\\notes" + std::to_string(i) + ".txt");
  // Mine lies inside Docs, which also holds installed files. Docs therefore has to stay while
  // Docs\manual, left empty, goes.
  for (int i = 0; i < 10; ++i) made.push_back(dest + "\\Docs\\Mine\\doc" + std::to_string(i) + ".txt");
  for (const std::string& f : made) makeFile(f, "the user's");

  makeKey("Hello");
  // An empty name stands for the key's default value.
  setValue("Hello", "", "C:\\Hello");
  setValue("Hello", "Version", "1.0.0");
  makeKey("Hello\\Deep");
  makeKey("Shared");
  setValue("Shared", "Ours", "1");
  setValue("Shared", "Theirs", "2");  // a value the setup did not write
  // This key gets no key line in the log, only a line for its value, so the value has to go
  // without help from the removal of a key.
  setValue("ValueOnly", "Ours", "1");

  std::vector<std::string> body;
  for (const std::string& f : installed) body.push_back(fileLine(f));
  // The key lines come before the deeper key's: keys go deepest first whatever their order.
  body.push_back(keyLine("Hello"));
  body.push_back(keyLine("Hello\\Deep"));
  body.push_back(valueLine("Hello", ""));
  body.push_back(valueLine("Hello", "Version"));
  body.push_back(keyLine("Shared"));
  body.push_back(valueLine("Shared", "Ours"));
  body.push_back(valueLine("ValueOnly", "Ours"));
  body.push_back(fileLine(shortcut));
  body.push_back(fileLine(dest + "\\never-installed.txt"));  // already gone: not an error
  registerProduct(writeLog(body));

  EXPECT_EQ(run(command("/S")), kRemoved);

  for (const std::string& f : installed) EXPECT_FALSE(pathExists(f)) << f;
  EXPECT_FALSE(pathExists(shortcut));
  EXPECT_FALSE(pathExists(root / "Start Menu")) << "the group folder and its empty parent go";
  EXPECT_FALSE(pathExists(dest + "\\Samples"));
  EXPECT_FALSE(pathExists(dest + "\\Docs\\manual"));
  for (const std::string& f : made) EXPECT_EQ(readText(f), "the user's") << f;
  EXPECT_TRUE(folderExists(dest + "\\Docs\\Mine"));
  EXPECT_FALSE(pathExists(logPath));
  // This file is not in the log and lies directly in root, so root is not empty and the climb
  // through empty parents has to stop below it.
  EXPECT_TRUE(fileExists(root / "keep.txt"));

  // Hello could go only after Hello\Deep, since RegDeleteKey does not delete a key that still has
  // subkeys.
  EXPECT_FALSE(keyExists("Hello"));
  EXPECT_TRUE(keyExists("Shared")) << "it still holds a value the setup did not write";
  EXPECT_FALSE(valueExists("Shared", "Ours"));
  EXPECT_TRUE(valueExists("Shared", "Theirs"));
  EXPECT_FALSE(valueExists("ValueOnly", "Ours"));
  EXPECT_FALSE(registered());
}

TEST_F(Uninstall, AnInstallationWithNothingOfTheUsersGoesWithItsFoldersAfterItsProgramBefore) {
  const std::string exe = dest + "\\hello.exe";
  makeFile(exe);
  makeFile(dest + "\\Docs\\readme.txt");
  const std::string marker = root / "ran-before.txt";
  // The probe gets no gate here, so it writes its marker and ends without waiting for the test.
  const std::string runBefore = "\"" + runBeforeProbePath() + "\" \"" + marker + "\" \"" + exe + "\"";
  registerProduct(writeLog({fileLine(exe), fileLine(dest + "\\Docs\\readme.txt")}, runBefore));

  EXPECT_EQ(run(command("/S")), kRemoved);

  EXPECT_EQ(readText(marker), "present") << "the program runs, and ends, before anything is removed";
  // The log lies in dest as well, so dest can be empty only once the log is gone; the folder has
  // to be tried after that.
  EXPECT_FALSE(pathExists(dest));
  EXPECT_FALSE(pathExists(root / "Program"));
  EXPECT_TRUE(fileExists(root / "keep.txt"));
  EXPECT_FALSE(registered());
}

// The folders the setup made for folder entries go once empty, with their empty parents; one
// holding something the user put there stays.
TEST_F(Uninstall, FoldersTheSetupMadeGoOnceEmpty) {
  const std::string exe = dest + "\\hello.exe";
  makeFile(exe);
  // Only the deepest folder gets a line in the log. Samples has none and goes because it is empty
  // once Output is removed; Cache goes the same way after Deep.
  const std::string output = dest + "\\Samples\\Output";
  const std::string cache = dest + "\\Cache\\Deep";
  const std::string mine = dest + "\\Mine";
  for (const std::string& f : {output, cache, mine}) ASSERT_TRUE(createFolderChain(f)) << f;
  makeFile(mine + "\\notes.txt", "the user's");
  registerProduct(writeLog({fileLine(exe), formatFolderLine(output), formatFolderLine(cache), formatFolderLine(mine)}));

  EXPECT_EQ(run(command("/S")), kRemoved);

  EXPECT_FALSE(pathExists(dest + "\\Samples"));
  EXPECT_FALSE(pathExists(dest + "\\Cache"));
  // Mine has a folder line like the others, but the line is no permission to empty it: the user's
  // file keeps it.
  EXPECT_EQ(readText(mine + "\\notes.txt"), "the user's");
  EXPECT_FALSE(pathExists(exe));
  EXPECT_FALSE(registered());
}

// Another user's links where a logged file and a logged folder were, in an installation folder
// they can write to: the file replaced by a link to a file of theirs, the folder by a link to a
// folder of theirs. Nothing they lead to is removed; the rest of the product goes.
TEST_F(Uninstall, ALoggedFileOrFolderThatBecameALinkIsNotFollowed) {
  const std::string outside = root / "Outside\\";
  makeFile(outside + "system.dll", "theirs");
  makeFile(outside + "Docs\\readme.txt", "their docs");
  const std::string program = dest + "\\hello.exe";
  const std::string readme = dest + "\\Docs\\readme.txt";
  const std::string plain = dest + "\\plain.txt";
  // This file is made first because it creates dest, where the two links are then planted. Nothing
  // may exist yet at the links' own paths.
  makeFile(plain);
  PlantedLink fileLink(outside + "system.dll", program);
  PlantedLink folderLink(outside + "Docs", dest + "\\Docs");
  ASSERT_TRUE(fileLink.ok());
  ASSERT_TRUE(folderLink.ok());
  // The readme line names a path below the linked folder: followed, dest\Docs\readme.txt would be
  // Outside\Docs\readme.txt. The check has to cover the folders on the way and not only the last
  // name.
  registerProduct(writeLog({fileLine(program), fileLine(readme), fileLine(plain)}));

  // The skipped links do not count as a failure, so the exit code is that of a full removal.
  EXPECT_EQ(run(command("/S")), kRemoved);

  EXPECT_EQ(readText(outside + "system.dll"), "theirs");
  EXPECT_EQ(readText(outside + "Docs\\readme.txt"), "their docs");
  EXPECT_FALSE(pathExists(plain));
  EXPECT_FALSE(registered());
}

TEST_F(Uninstall, ShellFoldersStayWhenTheyAreLeftEmpty) {
  std::vector<std::string> files;
  // Shell folders that a fresh prefix leaves empty: the case shows that empty is not enough.
  for (int kind : {CSIDL_FAVORITES, CSIDL_TEMPLATES}) {
    char folder[MAX_PATH + 1] = "";
    ASSERT_TRUE(SHGetSpecialFolderPathA(nullptr, folder, kind, TRUE));
    // The unique product name keeps the file from colliding with anything already in these real
    // folders.
    files.push_back(std::string(folder) + "\\" + appname + ".lnk");
    makeFile(files.back());
  }
  std::vector<std::string> body;
  for (const std::string& f : files) body.push_back(fileLine(f));
  registerProduct(writeLog(body));
  // The setup's spelling of /S, in any case.
  EXPECT_EQ(run(command("/VerySilent")), kRemoved);
  // The count guards the case against passing for the wrong reason: a folder that holds other
  // files would stay anyway and prove nothing about shell folders.
  int leftEmpty = 0;
  for (const std::string& f : files) {
    EXPECT_FALSE(pathExists(f)) << f;
    const std::string folder = f.substr(0, f.find_last_of('\\'));
    EXPECT_TRUE(folderExists(folder)) << folder;
    if (listFolder(folder).empty()) ++leftEmpty;
  }
  EXPECT_GT(leftEmpty, 0) << "no shell folder was left empty: the case shows nothing";
}

TEST_F(Uninstall, AFileInUseGoesAtTheNextRestart) {
  const std::string busy = dest + "\\busy.dll";
  makeFile(busy);
  makeFile(dest + "\\free.txt");
  registerProduct(writeLog({fileLine(busy), fileLine(dest + "\\free.txt")}));
  // The handle shares reading but not deletion, so a delete fails with a sharing violation for as
  // long as it is open. It has to stay open until run returns.
  HANDLE held = CreateFileA(busy.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);

  EXPECT_EQ(run(command("/S")), kRestartNeeded);
  CloseHandle(held);

  EXPECT_TRUE(fileExists(busy));
  EXPECT_FALSE(pathExists(dest + "\\free.txt"));
  // The log and the registration go although a file is still there: what remains is left to the
  // system's own list, and no second uninstall is needed.
  EXPECT_FALSE(pathExists(logPath));
  EXPECT_FALSE(registered());
  // The system's list of deletions at the next start names the file, then its folder.
  HKEY key;
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "System\\CurrentControlSet\\Control\\Session Manager", 0,
                          KEY_ALL_ACCESS, &key),
            ERROR_SUCCESS);
  // The first query asks for the size alone, so that the buffer can hold the whole list for the
  // second.
  DWORD size = 0;
  ASSERT_EQ(RegQueryValueExA(key, "PendingFileRenameOperations", nullptr, nullptr, nullptr, &size), ERROR_SUCCESS);
  std::string list(size, '\0');
  RegQueryValueExA(key, "PendingFileRenameOperations", nullptr, nullptr, reinterpret_cast<BYTE*>(&list[0]), &size);
  std::vector<std::string> entries;
  // The list holds pairs of source and target, and an empty target means delete. Splitting
  // therefore must not stop at an empty string, as is usual for this value type. The bytes
  // a\0\0b\0\0\0 give "a", "", "b", "", "": two deletions and the final terminator.
  for (size_t at = 0; at < list.size();) {
    size_t end = list.find('\0', at);
    if (end == std::string::npos) end = list.size();
    entries.push_back(list.substr(at, end - at));
    at = end + 1;
  }
  // Only the end of an entry is compared, because the system stores the path with a prefix in
  // front, and case is ignored as in file names. The empty string after it makes sure the entry is
  // a deletion and not a rename. The result is the index of the source, or -1.
  auto find = [&](const std::string& path) {
    for (size_t i = 0; i + 1 < entries.size(); ++i) {
      if (entries[i].size() >= path.size() && _stricmp(entries[i].c_str() + entries[i].size() - path.size(), path.c_str()) == 0 &&
          entries[i + 1].empty())
        return static_cast<int>(i);
    }
    return -1;
  };
  const int file = find(busy);
  const int folder = find(dest);
  EXPECT_GE(file, 0);
  // The system works through the list in order and can remove a folder only when it is empty, so
  // the file has to come first.
  EXPECT_GT(folder, file);
  // Leave the prefix's list as it was, but for our own entries.
  std::string kept;
  // Steps of two keep each source with its target. With the five strings of the example above, i
  // takes 0 and 2, and the lone terminator at 4 is left out.
  for (size_t i = 0; i + 1 < entries.size(); i += 2) {
    if (static_cast<int>(i) == file || static_cast<int>(i) == folder) continue;
    // A pair of empty strings carries no operation and is not copied.
    if (entries[i].empty() && entries[i + 1].empty()) continue;
    kept += entries[i] + '\0' + entries[i + 1] + '\0';
  }
  // With no other entries left the value is deleted, so that no empty list stays behind.
  if (kept.empty()) {
    RegDeleteValueA(key, "PendingFileRenameOperations");
  } else {
    // One more null ends the list, after the null that ends the last string.
    kept += '\0';
    RegSetValueExA(key, "PendingFileRenameOperations", 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(kept.data()),
                   static_cast<DWORD>(kept.size()));
  }
  RegCloseKey(key);
}

TEST_F(Uninstall, ALogOfAnotherFormTouchesNothing) {
  const std::string exe = dest + "\\hello.exe";
  makeFile(exe);
  setValue("Hello", "Version", "1");
  // The first line is "500" where the usual log has "501". The fingerprint matches these bytes, so
  // the form alone causes the refusal, and it comes before any file or registry value is removed.
  registerProduct(writeLog({fileLine(exe), valueLine("Hello", "Version")}, "", "500"));
  EXPECT_EQ(run(command("/S")), kFatal);
  EXPECT_TRUE(fileExists(exe));
  EXPECT_TRUE(valueExists("Hello", "Version"));
  EXPECT_TRUE(fileExists(logPath));
  EXPECT_TRUE(registered());
}

TEST_F(Uninstall, LinesItCannotUseAreSkippedNeverResolved) {
  const std::string exe = dest + "\\hello.exe";
  makeFile(exe);
  // Beside the uninstaller's working folder: what a relative line would name if resolved.
  const std::string work = root / "work";
  makeFile(work + "\\relative.txt");
  makeFile(work + "\\escape.txt");
  makeFile(dest + "\\Docs\\kept.txt");
  // substr(3) cuts off the drive: C:\tmp\work becomes \tmp\work\escape.txt, a path that depends on
  // the current drive. The other lines are a relative path, one with "..", a registry line with an
  // odd kind, a network path and a folder given as a file.
  registerProduct(writeLog({fileLine(exe), "relative.txt", "\\" + work.substr(3) + "\\escape.txt",
                            dest + "\\Docs\\..\\Docs\\kept.txt", "*reg: \"HKEY_CURRENT_USER\", \"Q\", \"Software\"",
                            "\\\\server\\share\\file.txt", fileLine(dest + "\\Docs")}));
  // The working folder is the one that holds relative.txt, so a line resolved against it would
  // delete a real file and be noticed.
  EXPECT_EQ(run(command("/S"), work), kRemoved);
  EXPECT_FALSE(pathExists(exe));
  EXPECT_TRUE(fileExists(work + "\\relative.txt"));
  EXPECT_TRUE(fileExists(work + "\\escape.txt"));
  // The path with ".." leads back into dest, to a file that exists, and is still skipped: its form
  // is what counts, not where it ends.
  EXPECT_TRUE(fileExists(dest + "\\Docs\\kept.txt"));
  EXPECT_TRUE(folderExists(dest + "\\Docs")) << "a folder named by a file line is never removed as a file";
}

TEST_F(Uninstall, ALogChangedAfterInstallingRemovesNothingUnattended) {
  const std::string exe = dest + "\\hello.exe";
  const std::string system = root / "System\\important.dll";
  makeFile(exe);
  makeFile(system);
  std::string bytes = writeLog({fileLine(exe)});
  registerProduct(bytes);
  // Someone who may write the installation folder adds a line.
  writeFile(logPath, bytes + fileLine(system) + "\r\n");
  EXPECT_EQ(run(command("/S")), kFatal);
  // /SILENT shows a window but asks nothing, so it has to refuse like /S. The first run changed
  // nothing, so both start from the same state.
  EXPECT_EQ(run(command("/SILENT")), kFatal);
  EXPECT_TRUE(fileExists(exe));
  EXPECT_TRUE(fileExists(system));
  EXPECT_TRUE(fileExists(logPath));
  EXPECT_TRUE(registered());
}

TEST_F(Uninstall, ALogWithoutARecordedFingerprintRemovesNothingUnattended) {
  const std::string exe = dest + "\\hello.exe";
  makeFile(exe);
  // The log is written but registerProduct is left out on purpose, so there is no fingerprint to
  // compare with. That is treated like a mismatch.
  writeLog({fileLine(exe)});
  EXPECT_EQ(run(command("/S")), kFatal);
  EXPECT_TRUE(fileExists(exe));
}

TEST_F(Uninstall, CommandLines) {
  // A log that is named but does not exist is a fatal failure, while no log at all, in the next
  // check, is a mistake in the command line.
  EXPECT_EQ(run("\"" + uninstallerPath() + "\" /S \"" + (root / "missing.uni") + "\""), kFatal);
  EXPECT_EQ(run("\"" + uninstallerPath() + "\" /S"), kBadCommandLine);
  EXPECT_EQ(run(command("/S /bogus")), kBadCommandLine);
  // Help needs no log and ends with 0. With /S it must not open a box either: nobody would close
  // it, and run would give up with ~0u.
  EXPECT_EQ(run("\"" + uninstallerPath() + "\" /S /?"), kRemoved);
  EXPECT_TRUE(fileExists(root / "keep.txt"));
}

TEST_F(Uninstall, AProgramBeforeThatCannotStartStopsAnUnattendedRemoval) {
  const std::string exe = dest + "\\hello.exe";
  makeFile(exe);
  // Log and fingerprint are in order here, so the failed start is the only reason to stop. It has
  // to stop before the first removal, because the program file and the registration are expected
  // to remain.
  registerProduct(writeLog({fileLine(exe)}, root / "no such program.exe"));
  EXPECT_EQ(run(command("/S")), kFatal);
  EXPECT_TRUE(fileExists(exe));
  EXPECT_TRUE(registered());
}

}  // namespace
}  // namespace tw::test
