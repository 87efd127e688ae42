// Where the volumes of a data file lie: the name of the next volume, and the disk folders
// ("Disk1", "Disk2", ...) that a split archive may be spread over.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tw {

// The sequence number a volume name ends in: its last two characters as a number, where "yz"
// (any case) and every other non-numeric ending count as 0.
int volumeNumber(std::string_view volumeName);

// The name that follows volumeName: its last two characters replaced by (number + 1), written
// with at least two digits. "Data.iyz" -> "Data.i01" -> "Data.i02".
std::string nextVolumeName(std::string_view volumeName);

// The volume name with the given sequence number after baseName (0 gives baseName itself).
std::string volumeNameAt(std::string_view baseName, int number);

// The name of the folder a path lies in, without separators: "C:\a\Disk1\Data.iyz" -> "Disk1".
std::string folderNameOf(std::string_view path);

// The same volume in the disk folder after the one a volume lies in, when that folder's name
// begins with "disk" (any case): parent + "Disk" + (its 5th and 6th characters as a number, 0
// when not numeric, + 1) + "\" + name. Nothing when the folder is no disk folder.
std::optional<std::string> nextDiskFolderPath(std::string_view currentVolumePath, std::string_view name);

// Where the volume after currentVolumePath lies: beside it, else (when its folder is a disk
// folder) in the next disk folder; nothing when it is in neither. besideIt receives the path
// beside it, the one a caller asks for when the volume is missing.
std::optional<std::string> findNextVolume(const std::string& currentVolumePath, std::string& besideIt);

// Looks for the data file of dataPath in a later disk folder: the folder of dataPath has the
// disk number N (its name's last two characters when both are digits, else its last character
// when that is a digit); for k = N + 1 .. 99 the first existing parent + "Disk" + k + "\" +
// data file name is returned. Nothing when the folder carries no number or no file is found.
std::optional<std::string> FindArchiveOnLaterDisk(const std::string& dataPath);

}  // namespace tw
