// The setup's per-run folders under the shared temporary folder: who they admit, and that names
// another user took first (with a link, too) are passed over, never entered.
#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <vector>
#include <string>

#include "forms/setup_folders.h"
#include "support/plant_link.h"
#include "support/temp_folder.h"
#include "util/file_io.h"

namespace tw {
namespace {

std::string sidText(PSID sid) {
  char* text = nullptr;
  if (!ConvertSidToStringSidA(sid, &text)) return "?";
  std::string out = text;
  LocalFree(text);
  return out;
}

std::string userSid() {
  HANDLE token = nullptr;
  EXPECT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token));
  unsigned char buffer[256];
  DWORD size = 0;
  EXPECT_TRUE(GetTokenInformation(token, TokenUser, buffer, sizeof buffer, &size));
  CloseHandle(token);
  return sidText(reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid);
}

bool underWine() { return GetProcAddress(GetModuleHandleA("ntdll.dll"), "wine_get_version") != nullptr; }

// The principals the folder's DACL admits, read back from the folder itself.
std::set<std::string> admitted(const std::string& folder, bool& everyAceInherits) {
  std::string bare = folder;
  if (bare.back() == '\\') bare.pop_back();
  HANDLE f = CreateFileA(bare.c_str(), READ_CONTROL, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  EXPECT_NE(f, INVALID_HANDLE_VALUE) << folder;
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR sd = nullptr;
  std::set<std::string> out;
  everyAceInherits = true;
  if (GetSecurityInfo(f, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl, nullptr, &sd) ==
          ERROR_SUCCESS &&
      dacl) {
    for (DWORD i = 0; i < dacl->AceCount; ++i) {
      ACE_HEADER* ace = nullptr;
      if (!GetAce(dacl, i, reinterpret_cast<void**>(&ace))) continue;
      EXPECT_EQ(ace->AceType, ACCESS_ALLOWED_ACE_TYPE);
      if ((ace->AceFlags & (OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE)) != (OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE))
        everyAceInherits = false;
      out.insert(sidText(&reinterpret_cast<ACCESS_ALLOWED_ACE*>(ace)->SidStart));
    }
  }
  if (sd) LocalFree(sd);
  CloseHandle(f);
  return out;
}

// The folders are made with their DACL: the installing user, the Administrators and SYSTEM,
// inherited by what is made inside, and no one else (no Everyone, no Users). Wine keeps a
// folder's DACL only as its Unix mode, which has no place for the Administrators: there the
// read-back holds the other two.
TEST(WorkFoldersTest, AdmitOnlyTheUserTheAdministratorsAndSystem) {
  std::set<std::string> expected = {userSid(), "S-1-5-32-544", "S-1-5-18"};
  if (underWine()) expected.erase("S-1-5-32-544");
  const std::string temp = createTempFolder();
  ASSERT_FALSE(temp.empty());
  const std::string extraction = createExtractionFolder();
  for (const std::string& folder : {temp, extraction}) {
    bool inherits = false;
    EXPECT_EQ(admitted(folder, inherits), expected) << folder;
    EXPECT_TRUE(inherits) << folder;
  }
  // A folder made the ordinary way in the same place admits more: the case can tell.
  test::TempFolder plain;
  bool inherits = false;
  EXPECT_NE(admitted(plain.path(), inherits), expected);
  removeWorkFolder(temp, true);
  removeWorkFolder(extraction, true);
  EXPECT_FALSE(pathExists(temp));
  EXPECT_FALSE(pathExists(extraction));
}

// Another user's links at the first temporary folders' names and at the extraction folder's
// fixed stem, to a folder of theirs: the run's folders are new ones, and theirs stays empty.
TEST(WorkFoldersTest, NamesTakenByLinksArePassedOver) {
  test::TempFolder theirs;
  const std::string root = setupTempRoot();

  std::vector<std::string> planted = {root + "_qdstub.~"};
  for (int n = 0; n <= 999 && planted.size() < 4; ++n) {
    std::string number = std::to_string(n);
    std::string name = root + "_mtwtmp." + std::string(3 - number.size(), '0') + number;
    if (!pathExists(name)) planted.push_back(name);
  }
  std::vector<std::unique_ptr<test::PlantedLink>> links;
  for (const std::string& link : planted) {
    links.push_back(std::make_unique<test::PlantedLink>(theirs.path(), link));
    ASSERT_TRUE(links.back()->ok()) << link;
  }
  const std::string temp = createTempFolder();
  const std::string extraction = createExtractionFolder();
  for (const std::string& link : planted) {
    EXPECT_NE(temp, link + "\\");
    EXPECT_NE(extraction, link + "\\");
  }
  ASSERT_FALSE(temp.empty());
  File script = File::open(temp + "Setup.mt2", OpenMode::Replace);
  script.write("x");
  script.close();
  EXPECT_TRUE(listFolder(theirs.path()).empty());
  removeWorkFolder(temp, true);
  removeWorkFolder(extraction, true);
  links.clear();
  for (const std::string& link : planted) EXPECT_FALSE(pathExists(link)) << link;
  EXPECT_TRUE(listFolder(theirs.path()).empty());
}

}  // namespace
}  // namespace tw
