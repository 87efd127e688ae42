// The path-variable values of the running system. Win32 builds only.
#pragma once

#include <string>

#include "script/path_variables.h"

namespace tw {

class Win32PathVariables : public PathVariableProvider {
 public:
  explicit Win32PathVariables(const PathVariableContext& context) : context_(context) {}
  std::string value(PathVariable v) const override;

  // The shell-folder lookup: the folder named `name` under Explorer's Shell Folders key with
  // a trailing backslash, or empty. Names starting with "Common " read the all-users folder
  // (HKEY_LOCAL_MACHINE) only on an NT-family system with administrator rights; otherwise
  // "Common " is removed and the current user's folder is read. Empty below major version 4.
  static std::string shellFolder(const std::string& name);
  // Administrator rights, tested by opening the service control manager for read, write and
  // execute.
  static bool hasAdministratorRights();

 private:
  const PathVariableContext& context_;
};

}  // namespace tw
