// Reading a run's deployment log back and holding each of its lines against the system: the
// file, folder, key, value, INI entry, variable or shortcut a line says was made must be there
// as the line says.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "install/deployment_log.h"
#include "script/setup_script.h"
#include "util/environment_win32.h"
#include "util/file_io.h"
#include "util/registry_win32.h"
#include "util/shortcut_win32.h"
#include "util/text.h"

namespace tw::test {

// A line without its time, fields joined by " | ", as the cases' tables write them.
inline std::string brief(const DeploymentLogEntry& e, bool withPhase = false) {
  std::string s = withPhase ? e.phase + " | " : std::string();
  return s + e.action + " | " + e.target + " | " + e.result + " | " + e.detail;
}

inline std::vector<DeploymentLogEntry> readDeploymentLog(const std::string& path) {
  try {
    return parseDeploymentLog(readWholeFile(path));
  } catch (const std::exception& e) {
    ADD_FAILURE() << path << ": " << e.what();
    return {};
  }
}

inline std::vector<std::string> briefs(const std::vector<DeploymentLogEntry>& entries, bool withPhase = false) {
  std::vector<std::string> out;
  for (const DeploymentLogEntry& e : entries) out.push_back(brief(e, withPhase));
  return out;
}

// "HKEY_CURRENT_USER\path\name": the root, the key's path and the value's name ("(Default)"
// for the unnamed one). The name is the part after the last backslash.
struct RegistryTarget {
  HKEY root = nullptr;
  std::string path;
  std::string name;
};

inline std::optional<RegistryTarget> registryTarget(const std::string& target, bool hasValueName) {
  const size_t first = target.find('\\');
  if (first == std::string::npos) return std::nullopt;
  const std::string rootName = target.substr(0, first);
  RegistryTarget t;
  if (rootName == "HKEY_CURRENT_USER") t.root = HKEY_CURRENT_USER;
  if (rootName == "HKEY_LOCAL_MACHINE") t.root = HKEY_LOCAL_MACHINE;
  if (rootName == "HKEY_CLASSES_ROOT") t.root = HKEY_CLASSES_ROOT;
  if (!t.root) return std::nullopt;
  t.path = target.substr(first + 1);
  if (hasValueName) {
    const size_t last = t.path.rfind('\\');
    if (last == std::string::npos) return std::nullopt;
    t.name = t.path.substr(last + 1);
    t.path.resize(last);
    if (t.name == "(Default)") t.name.clear();
  }
  return t;
}

// A stored value as the log writes it: "REG_SZ text", "REG_DWORD 0x1F", "REG_BINARY 0A0B".
inline std::string storedValueText(const win32::RegistryValue& v) {
  switch (v.type) {
    case REG_SZ: {
      std::string text = v.data;
      if (!text.empty() && text.back() == '\0') text.pop_back();
      return "REG_SZ " + text;
    }
    case REG_DWORD: {
      uint32_t n = 0;
      if (v.data.size() == 4) memcpy(&n, v.data.data(), 4);
      return "REG_DWORD 0x" + toHex(n);
    }
    case REG_BINARY: {
      std::string out = "REG_BINARY ";
      for (unsigned char b : v.data) out += toHex(b, 2);
      return out;
    }
    default: return "type " + std::to_string(v.type);
  }
}

inline bool registryKeyExists(const RegistryTarget& t) {
  HKEY k = nullptr;
  if (RegOpenKeyExA(t.root, t.path.c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS) return false;
  RegCloseKey(k);
  return true;
}

// Whether a later line changes the same thing again (the same value, variable or INI entry):
// only the last one still holds.
inline bool changedAgain(const std::vector<DeploymentLogEntry>& entries, size_t i) {
  const DeploymentLogEntry& e = entries[i];
  const std::string entry = e.action == "set-entry" ? e.detail.substr(0, e.detail.find('=') + 1) : std::string();
  for (size_t k = i + 1; k < entries.size(); ++k) {
    const DeploymentLogEntry& later = entries[k];
    if (later.action == e.action && later.target == e.target && later.detail.compare(0, entry.size(), entry) == 0)
      return true;
  }
  return false;
}

// Every line that says something was made, held against the system. Lines of other results
// and actions are left to the cases' tables.
inline void expectLinesMatchTheSystem(const std::vector<DeploymentLogEntry>& entries) {
  for (size_t i = 0; i < entries.size(); ++i) {
    const DeploymentLogEntry& e = entries[i];
    if (e.result != "ok" || changedAgain(entries, i)) continue;
    SCOPED_TRACE(brief(e, true));
    if (e.action == "write") {
      ASSERT_TRUE(fileExists(e.target));
      const std::string bytes = e.detail.substr(0, e.detail.find(' '));
      EXPECT_EQ(std::to_string(readWholeFile(e.target).size()), bytes);
    } else if (e.action == "create-folder") {
      EXPECT_TRUE(folderExists(e.target));
    } else if (e.action == "create-key") {
      auto t = registryTarget(e.target, false);
      ASSERT_TRUE(t);
      EXPECT_TRUE(registryKeyExists(*t));
    } else if (e.action == "set-value") {
      auto t = registryTarget(e.target, true);
      ASSERT_TRUE(t);
      auto v = win32::readRegistryValue(t->root, t->path, t->name);
      ASSERT_TRUE(v);
      EXPECT_EQ(storedValueText(*v), e.detail);
    } else if (e.action == "set-variable") {
      auto v = win32::readRegistryValue(HKEY_LOCAL_MACHINE, win32::kSystemEnvironmentKey, e.target);
      ASSERT_TRUE(v);
      EXPECT_EQ(storedValueText(*v), "REG_SZ " + e.detail);
    } else if (e.action == "set-entry") {
      // "[section] name=value", perhaps with " (new file)" after it.
      const size_t close = e.detail.find("] ");
      const size_t equals = e.detail.find('=', close);
      ASSERT_TRUE(e.detail[0] == '[' && close != std::string::npos && equals != std::string::npos);
      std::string value = e.detail.substr(equals + 1);
      const std::string created = " (new file)";
      if (value.size() >= created.size() && value.compare(value.size() - created.size(), created.size(), created) == 0)
        value.resize(value.size() - created.size());
      SetupScript ini = SetupScript::parse(readWholeFile(e.target));
      EXPECT_EQ(ini.readString(e.detail.substr(1, close - 1), e.detail.substr(close + 2, equals - close - 2), "\x01"),
                value);
    } else if (e.action == "create-shortcut") {
      auto link = win32::readShortcut(e.target);
      ASSERT_TRUE(link);
      const std::string shown = link->arguments.empty() ? link->target : link->target + " " + link->arguments;
      EXPECT_TRUE(equalsIgnoreCase(shown, e.detail)) << shown;
    }
  }
}

}  // namespace tw::test
