/*
 * Derives the names and folders of later volumes from a path's text and tests whether they exist;
 * it opens nothing and keeps no state. findNextVolume changes the file name and, if needed, the
 * folder, whereas FindArchiveOnLaterDisk keeps the file name and varies the folder. The first
 * reads the disk number right after "disk", the second from the digits that end the folder name.
 */
#include "package/archive_volume.h"

#include <string>

#include "util/file_io.h"
#include "util/path.h"
#include "util/text.h"

namespace tw {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// folderOf leaves a separator at the end, which must go before fileNameOf can give the folder's
// own name.
std::string withoutTrailingSeparators(std::string_view path) {
  std::string p(path);
  while (!p.empty() && isPathSeparator(p.back())) p.pop_back();
  return p;
}

}  // namespace

int volumeNumber(std::string_view volumeName) {
  if (volumeName.size() < 2) return 0;
  std::string_view tail = volumeName.substr(volumeName.size() - 2);
  if (!isDigit(tail[0]) || !isDigit(tail[1])) return 0;
  return (tail[0] - '0') * 10 + (tail[1] - '0');
}

std::string nextVolumeName(std::string_view volumeName) {
  std::string number = std::to_string(volumeNumber(volumeName) + 1);
  // "Data.i08" gives 9, padded to "09", so the name keeps its length.
  if (number.size() < 2) number.insert(0, "0");
  std::string_view head = volumeName.substr(0, volumeName.size() >= 2 ? volumeName.size() - 2 : 0);
  return std::string(head) + number;
}

std::string volumeNameAt(std::string_view baseName, int number) {
  std::string name(baseName);
  // Counting starts from the number baseName already ends in: "Data.05" with 2 gives "Data.07".
  for (int i = 0; i < number; ++i) name = nextVolumeName(name);
  return name;
}

std::string folderNameOf(std::string_view path) {
  return fileNameOf(withoutTrailingSeparators(folderOf(path)));
}

std::optional<std::string> nextDiskFolderPath(std::string_view currentVolumePath, std::string_view name) {
  std::string folderName = folderNameOf(currentVolumePath);
  if (!startsWithIgnoreCase(folderName, "disk")) return std::nullopt;
  // "Disk12" gives 12 and leads to "Disk13"; plain "Disk" counts as 0 and leads to "Disk1".
  int disk = readInt32(folderName.size() > 4 ? std::string_view(folderName).substr(4, 2) : std::string_view(), 0);
  std::string parent = parentFolder(folderOf(currentVolumePath));
  return parent + "Disk" + std::to_string(static_cast<int64_t>(disk) + 1) + "\\" + std::string(name);
}

std::optional<std::string> findNextVolume(const std::string& currentVolumePath, std::string& besideIt) {
  std::string nextName = nextVolumeName(fileNameOf(currentVolumePath));
  besideIt = folderOf(currentVolumePath) + nextName;
  if (fileExists(besideIt)) return besideIt;
  std::optional<std::string> onDisk = nextDiskFolderPath(currentVolumePath, nextName);
  if (onDisk && fileExists(*onDisk)) return onDisk;
  return std::nullopt;
}

std::optional<std::string> FindArchiveOnLaterDisk(const std::string& dataPath) {
  std::string folderName = folderNameOf(dataPath);
  size_t n = folderName.size();
  int disk;
  if (n >= 2 && isDigit(folderName[n - 2]) && isDigit(folderName[n - 1]))
    disk = (folderName[n - 2] - '0') * 10 + (folderName[n - 1] - '0');
  else if (n >= 1 && isDigit(folderName[n - 1]))
    disk = folderName[n - 1] - '0';
  else
    return std::nullopt;
  std::string parent = parentFolder(folderOf(dataPath));
  std::string name = fileNameOf(dataPath);
  // Gaps are stepped over: from "Disk2", Disk4 is still tried when Disk3 lacks the file. From 99
  // there is nothing to search.
  for (int k = disk + 1; k <= 99; ++k) {
    std::string candidate = parent + "Disk" + std::to_string(k) + "\\" + name;
    if (fileExists(candidate)) return candidate;
  }
  return std::nullopt;
}

}  // namespace tw
