#include "script/typical_machines.h"

#include <map>

namespace tw {

namespace {

// A machine described by its values; where the setup would run from is not known.
class TableMachine : public SystemFolders {
 public:
  struct Facts {
    const char* programFiles;
    const char* windows;
    const char* system;
    const char* temp;
    unsigned major;
    bool nt;
    std::map<std::string, std::string> user, machine;
  };
  explicit TableMachine(Facts f) : f_(std::move(f)) {}
  std::string programFilesDir() const override { return f_.programFiles; }
  std::string windowsFolder() const override { return f_.windows; }
  std::string systemFolder() const override { return f_.system; }
  std::string tempFolder() const override { return f_.temp; }
  std::string programFolder() const override { return ""; }
  unsigned majorVersion() const override { return f_.major; }
  bool ntFamily() const override { return f_.nt; }
  bool administrator() const override { return true; }
  std::optional<std::string> shellFolderValue(bool allUsers, const std::string& name) const override {
    const auto& keys = allUsers ? f_.machine : f_.user;
    auto found = keys.find(name);
    if (found == keys.end()) return std::nullopt;
    return found->second;
  }

 private:
  Facts f_;
};

const TableMachine& ntMachine() {
  static const TableMachine m({"C:\\Program Files (x86)", "C:\\Windows", "C:\\Windows\\system32",
                               "C:\\Users\\User\\AppData\\Local\\Temp\\", 10, true,
                               {{"Desktop", "C:\\Users\\User\\Desktop"},
                                {"Programs", "C:\\Users\\User\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs"},
                                {"Startup", "C:\\Users\\User\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs\\Startup"},
                                {"Start Menu", "C:\\Users\\User\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu"},
                                {"AppData", "C:\\Users\\User\\AppData\\Roaming"},
                                {"Favorites", "C:\\Users\\User\\Favorites"},
                                {"Fonts", "C:\\Windows\\Fonts"},
                                {"Personal", "C:\\Users\\User\\Documents"},
                                {"SendTo", "C:\\Users\\User\\AppData\\Roaming\\Microsoft\\Windows\\SendTo"}},
                               {{"Common Desktop", "C:\\Users\\Public\\Desktop"},
                                {"Common Programs", "C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs"},
                                {"Common Startup", "C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs\\Startup"},
                                {"Common Start Menu", "C:\\ProgramData\\Microsoft\\Windows\\Start Menu"},
                                {"Common AppData", "C:\\ProgramData"}}});
  return m;
}

const TableMachine& machine98() {
  static const TableMachine m({"C:\\Program Files", "C:\\WINDOWS", "C:\\WINDOWS\\SYSTEM", "C:\\WINDOWS\\TEMP\\", 4, false,
                               {{"Desktop", "C:\\WINDOWS\\Desktop"},
                                {"Programs", "C:\\WINDOWS\\Start Menu\\Programs"},
                                {"Startup", "C:\\WINDOWS\\Start Menu\\Programs\\StartUp"},
                                {"Start Menu", "C:\\WINDOWS\\Start Menu"},
                                {"AppData", "C:\\WINDOWS\\Application Data"},
                                {"Favorites", "C:\\WINDOWS\\Favorites"},
                                {"Fonts", "C:\\WINDOWS\\FONTS"},
                                {"Personal", "C:\\My Documents"},
                                {"SendTo", "C:\\WINDOWS\\SendTo"}},
                               {}});
  return m;
}

}  // namespace

const SystemFolders& typicalMachine(TypicalMachine which) {
  return which == TypicalMachine::Nt ? static_cast<const SystemFolders&>(ntMachine()) : machine98();
}

}  // namespace tw
