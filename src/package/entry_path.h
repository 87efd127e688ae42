// Turns an archive entry's name into a relative path that stays inside the folder it is
// extracted to, for the authoring tool's extract command.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tw {

// "%componentdir%\bin\a.exe" -> "%componentdir%\bin\a.exe" (a path variable stays a folder
// name); "//README" (a reserved name) -> "README"; "a/./b" -> "a\b". Nothing for a name that
// could leave the folder or name another drive: ".." anywhere, a ":" anywhere, a leading
// separator (other than the reserved names' "//"), or no name at all.
std::optional<std::string> entryRelativePath(std::string_view entryName);

}  // namespace tw
