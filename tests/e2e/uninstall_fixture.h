// What the uninstaller's cases share: an installation made by the test itself (files, keys,
// values, a log and the product's registration with the log's fingerprint) in a fresh folder
// and under a fresh product name, and unmarlowen.exe started on it.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/temp_folder.h"

namespace tw::test {

constexpr char kUninstallListKey[] = "software\\microsoft\\windows\\currentversion\\uninstall\\";

class UninstallFixture : public ::testing::Test {
 protected:
  UninstallFixture();
  ~UninstallFixture() override;

  // A file with some content, its folders made first.
  void makeFile(const std::string& path, const std::string& content = "x");
  void makeKey(const std::string& path);  // below regBase, in HKEY_CURRENT_USER
  void setValue(const std::string& path, const std::string& name, const std::string& data);
  bool keyExists(const std::string& path) const;
  bool valueExists(const std::string& path, const std::string& name) const;

  // Log lines, through the setup's own line forms.
  std::string fileLine(const std::string& path) const;
  std::string keyLine(const std::string& path) const;  // HKEY_CURRENT_USER, below regBase
  std::string valueLine(const std::string& path, const std::string& name) const;

  // Writes the log (header and body) to logPath and returns its bytes.
  std::string writeLog(const std::vector<std::string>& body, const std::string& runBefore = "",
                       const std::string& firstLine = "501");
  // The product's entry in the list of installed programs, as the setup writes it, with the
  // fingerprint of these bytes.
  void registerProduct(const std::string& logBytes);
  bool registered() const;
  std::string uninstallString() const;

  // Starts the command line and waits for its end; the exit code (or ~0u on a time-out).
  DWORD run(const std::string& commandLine, const std::string& workingFolder = "");
  // unmarlowen.exe with switches, on logPath.
  std::string command(const std::string& switches) const;

  TempFolder root;
  std::string dest;      // the installation folder, root\Program\Hello
  std::string logPath;   // dest\uninstall.uni
  std::string appname;   // unique per case
  std::string regBase;   // HKEY_CURRENT_USER\Software\TidewrightUninstallTest\<appname>
};

std::string uninstallerPath();
std::string runBeforeProbePath();
std::string readText(const std::string& path);

}  // namespace tw::test
