// What a completed run does over an earlier installation of the same product beyond its own
// phases: the files the earlier one installed that this package no longer ships go, unless they
// changed since; and the record of what this run installed, for the next one.
#include <windows.h>

#include <algorithm>
#include <set>

#include "install/install_phases.h"
#include "install/install_record.h"
#include "install/run_undo.h"
#include "script/registry_value_text.h"
#include "script/script_value.h"
#include "util/environment_win32.h"
#include "util/file_io.h"
#include "util/registry_win32.h"
#include "util/text.h"

namespace tw {

namespace {

std::optional<FileStamp> stampOf(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data) ||
      (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
    return std::nullopt;
  return FileStamp{(uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow,
                   (uint64_t{data.ftLastWriteTime.dwHighDateTime} << 32) | data.ftLastWriteTime.dwLowDateTime};
}

std::string withoutLead(const std::string& path) { return !path.empty() && path[0] == '\\' ? path.substr(1) : path; }

// Where a registry line's key really is: a root the phase does not know stands for
// HKEY_CURRENT_USER, as it did when the line was written.
HKEY rootOf(const std::string& upperName) {
  const int32_t known = registryRootByName(upperName);
  return win32::predefinedRoot(known ? known : kRootCurrentUser);
}

std::string keyId(const std::string& root, const std::string& path) {
  const int32_t known = registryRootByName(root);
  return toDecimal(known ? known : kRootCurrentUser) + "\\" + asciiLower(withoutLead(path));
}

// The keys and values the script still writes (ADDPATH, ADDKEY and the variables), and every
// key on their way: an upgrade's clean-up leaves them to the earlier log's lines.
struct StillWritten {
  std::set<std::string> keys, values;
};

StillWritten stillWritten(const SetupScript& s) {
  StillWritten w;
  auto addKey = [&](const std::string& root, const std::string& path) {
    const std::string id = keyId(root, path);
    for (size_t cut = id.find('\\'); cut != std::string::npos; cut = id.find('\\', cut + 1)) w.keys.insert(id.substr(0, cut));
    w.keys.insert(id);
  };
  const int32_t regs = s.readInteger("Registry", "Regs", 0);
  for (int32_t k = 1; k <= regs && k <= 100000; ++k) {
    const std::string section = "Reg" + std::to_string(k);
    const std::string root = asciiUpper(s.readString(section, "Root", ""));
    const std::string method = asciiUpper(s.readString(section, "Method", ""));
    if (method == "ADDPATH") addKey(root, s.readString(section, "path", ""));
    if (method != "ADDKEY") continue;
    const std::string path = s.readString(section, "PATH", "");
    std::string name = s.readString(section, "NAME", "");
    if (asciiLower(name) == "(default)") name.clear();
    addKey(root, path);
    w.values.insert(keyId(root, path) + "\\\\" + asciiLower(name));
  }
  const int32_t envs = s.readInteger("env", "envs", 0);
  for (int32_t k = 1; k <= envs && k <= 100000; ++k)
    w.values.insert(keyId("HKEY_LOCAL_MACHINE", win32::kSystemEnvironmentKey) + "\\\\" +
                    asciiLower(s.readString("env" + std::to_string(k), "name", "")));
  return w;
}

// The value as the registry phase stored the line's text, or nothing for a type it stores not.
std::optional<std::pair<DWORD, std::string>> storedForm(const RegistryValueLine& v) {
  switch (registryStoreFor(asciiLower(v.type))) {
    case RegistryStore::String: return std::make_pair(DWORD{REG_SZ}, v.value + '\0');
    case RegistryStore::Dword: {
      const int32_t n = registryDwordFromText(v.value);
      return std::make_pair(DWORD{REG_DWORD}, std::string(reinterpret_cast<const char*>(&n), sizeof n));
    }
    case RegistryStore::Binary: {
      BinaryText b = registryBinaryFromText(v.value, [] { return true; });
      if (b.result != BinaryTextResult::Converted) return std::nullopt;
      return std::make_pair(DWORD{REG_BINARY}, b.bytes);
    }
    case RegistryStore::Nothing: break;
  }
  return std::nullopt;
}

}  // namespace

void removeRegistryNoLongerWritten(InstallContext& ctx) {
  const StillWritten still = stillWritten(ctx.script);
  bool environmentChanged = false;
  std::vector<std::pair<std::string, RegistryKeyLine>> keys;
  for (const std::string& line : ctx.log.carriedNotWritten()) {
    if (std::optional<RegistryKeyLine> k = parseRegistryKeyLine(line)) {
      if (!still.keys.count(keyId(k->root, k->path))) keys.push_back({line, *k});
      continue;
    }
    std::optional<RegistryValueLine> v = parseRegistryValueLine(line);
    if (!v || still.values.count(keyId(v->root, v->path) + "\\\\" + asciiLower(v->name))) continue;
    const std::string shown = v->root + "\\" + withoutLead(v->path) + "\\" + (v->name.empty() ? "(Default)" : v->name);
    HKEY key = nullptr;
    if (RegOpenKeyExA(rootOf(v->root), withoutLead(v->path).c_str(), 0, KEY_QUERY_VALUE | KEY_SET_VALUE, &key) !=
        ERROR_SUCCESS) {
      continue;
    }
    DWORD type = 0, size = 0;
    const char* name = v->name.empty() ? nullptr : v->name.c_str();
    std::string data;
    if (RegQueryValueExA(key, name, nullptr, &type, nullptr, &size) == ERROR_SUCCESS && size <= 1024 * 1024) {
      data.resize(size);
      if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(data.empty() ? nullptr : &data[0]), &size) !=
          ERROR_SUCCESS)
        type = REG_NONE;
      data.resize(size);
    } else {
      // Gone already: nothing for the removal to do.
      ctx.log.dropCarried(line);
      RegCloseKey(key);
      continue;
    }
    const std::optional<std::pair<DWORD, std::string>> stored = storedForm(*v);
    const bool unchanged = stored && stored->first == type && stored->second == data;
    if (unchanged) noteValueChanging(ctx, rootOf(v->root), withoutLead(v->path), v->name);
    if (unchanged && RegDeleteValueA(key, name) == ERROR_SUCCESS) {
      ctx.log.dropCarried(line);
      record(ctx, "delete-value", shown, "ok", "no longer in the package");
      if (equalsIgnoreCase(withoutLead(v->path), win32::kSystemEnvironmentKey)) environmentChanged = true;
    } else {
      record(ctx, "delete-value", shown, "skipped", "no longer in the package, but changed since it was set");
    }
    RegCloseKey(key);
  }
  // Keys last, deepest first, and only when nothing is left in them.
  std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) {
    return std::count(a.second.path.begin(), a.second.path.end(), '\\') >
           std::count(b.second.path.begin(), b.second.path.end(), '\\');
  });
  for (const auto& [line, k] : keys) {
    HKEY key = nullptr;
    const std::string path = withoutLead(k.path);
    if (RegOpenKeyExA(rootOf(k.root), path.c_str(), 0, KEY_QUERY_VALUE | KEY_ENUMERATE_SUB_KEYS, &key) != ERROR_SUCCESS) {
      ctx.log.dropCarried(line);
      continue;
    }
    DWORD subkeys = 1, values = 1;
    RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, &values, nullptr, nullptr, nullptr, nullptr);
    RegCloseKey(key);
    if (subkeys == 0 && values == 0 && RegDeleteKeyA(rootOf(k.root), path.c_str()) == ERROR_SUCCESS) {
      ctx.log.dropCarried(line);
      record(ctx, "delete-key", k.root + "\\" + path, "ok", "no longer in the package");
    }
  }
  if (environmentChanged) win32::announceEnvironmentChange(5000);
}

void removeFilesNoLongerShipped(InstallContext& ctx, const InstallRecord& previous) {
  for (const std::string& line : ctx.log.carriedFilesNotShipped()) {
    const std::string path = *parseFileLine(line);
    const std::optional<FileStamp> now = stampOf(path);
    if (!now) {
      // Gone already (or a folder): nothing for the uninstaller to do either.
      if (!pathExists(path)) ctx.log.dropCarried(line);
      continue;
    }
    auto it = previous.find(asciiLower(path));
    // Without a record the run cannot tell the user's changes: the file stays logged.
    if (it == previous.end()) continue;
    if (!(it->second == *now)) {
      record(ctx, "delete", path, "skipped", "no longer in the package, but changed since it was installed");
      continue;
    }
    // A link at the name goes itself, never what it leads to; one that leads elsewhere stays.
    // Undoable, the file is set aside until the run completes.
    const RemovalResult removed =
        !ctx.journal.enabled()    ? removeNotFollowing(path, false, true)
        : ctx.journal.setAside(path) ? RemovalResult{RemovalOutcome::Removed, 0}
                                     : RemovalResult{RemovalOutcome::Failed, 0};
    if (removed.outcome == RemovalOutcome::Removed) {
      ctx.log.dropCarried(line);
      record(ctx, "delete", path, "ok", "no longer in the package");
    } else if (removed.outcome == RemovalOutcome::LeadsElsewhere) {
      record(ctx, "delete", path, "skipped", "the name leads elsewhere; it stays in the log");
    } else {
      record(ctx, "delete", path, "failed",
             (removed.systemCode ? win32::systemErrorText(removed.systemCode) : std::string("it cannot be moved aside")) +
                 "; it stays in the log");
    }
  }
}

void writeInstallRecord(InstallContext& ctx) {
  const std::string path = ctx.log.path() + kInstallRecordSuffix;
  std::string text = installRecordHeader() + "\r\n";
  for (const std::string& line : ctx.log.lines()) {
    std::optional<std::string> file = parseFileLine(line);
    if (!file) continue;
    if (std::optional<FileStamp> stamp = stampOf(*file)) text += formatInstallRecordLine(*file, *stamp) + "\r\n";
  }
  try {
    setAsideBeforeReplacing(ctx, path);
    File out = File::open(path, OpenMode::Replace);
    out.write(text);
    out.close();
    record(ctx, "write-record", path, "ok");
  } catch (const IoError& e) {
    // The next run then keeps every file it cannot judge; nothing is lost.
    removeNotFollowing(path);
    record(ctx, "write-record", path, "failed", e.what());
  }
}

}  // namespace tw
