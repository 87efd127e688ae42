// A setup started from a folder full of planted DLLs (a downloads folder) loads none of them.
#include <gtest/gtest.h>

#include <cstring>

#include "forms/control_ids.h"
#include "setup_fixture.h"
#include "util/file_io.h"
#include "wizard_driver.h"

namespace tw::test {
namespace {

// DLLs that a GUI program of ours, the common controls, COM, picture support and the shell
// could ask for.
const char* const kPlanted[] = {"comctl32.dll", "uxtheme.dll", "version.dll",  "dwmapi.dll",   "oleacc.dll",
                                "propsys.dll",  "winmm.dll",   "imm32.dll",    "usp10.dll",    "msimg32.dll",
                                "windowscodecs.dll", "gdiplus.dll", "rsaenh.dll", "cryptbase.dll", "userenv.dll",
                                "sspicli.dll", "shcore.dll", "riched20.dll", "ntmarta.dll", "profapi.dll",
                                "shlwapi.dll", "mpr.dll"};

class PlantedDllTest : public SetupFixture {
 protected:
  // Wine prefers its own builtin DLLs. Told for one program to prefer DLLs found on the search
  // path, it takes a planted one from that program's folder the way Windows does for a DLL that
  // is not a KnownDLL. Only the programs of this test are named, so other tests are untouched.
  static void preferPlanted(const std::string& exeName) {
    std::string key = "Software\\Wine\\AppDefaults\\" + exeName + "\\DllOverrides";
    HKEY k = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &k, nullptr), 0);
    for (const char* name : kPlanted) {
      std::string n = std::string(name).substr(0, std::strlen(name) - 4);
      RegSetValueExA(k, n.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>("native,builtin"), 15);
    }
    RegCloseKey(k);
  }
  void plant() {
    for (const char* name : kPlanted) ASSERT_TRUE(CopyFileA(hostPath(TW_PLANT_MARKER).c_str(), (pkg + name).c_str(), FALSE));
  }
  std::vector<std::string> markers() {
    std::vector<std::string> found;
    for (const FolderEntry& e : listFolder(pkg)) {
      if (e.name.size() > 7 && e.name.compare(e.name.size() - 7, 7, ".loaded") == 0) found.push_back(e.name);
    }
    return found;
  }
};

TEST_F(PlantedDllTest, AProgramThatSearchesItsOwnFolderLoadsAPlantedDll) {
  // Shows the markers can appear at all: without the test below would prove nothing.
  plant();
  std::string probe = pkg + "plantprobe.exe";
  ASSERT_TRUE(CopyFileA(hostPath(TW_PLANT_PROBE).c_str(), probe.c_str(), FALSE));
  preferPlanted("plantprobe.exe");
  SetupProcess p(probe, {"version.dll"}, tmp);
  ASSERT_TRUE(p.waitForExit(kStartTimeout));
  EXPECT_EQ(markers(), std::vector<std::string>{"version.dll.loaded"});
}

TEST_F(PlantedDllTest, TheSetupLoadsNoneOfThemThroughItsWholeRun) {
  PackageSpec spec;
  spec.script = script({"[Background]", "Show=1", "logo=logo.gif"});
  spec.entries["//BACKLOGO"] = makeGif(16, 16);
  std::string exe = buildAppendedPackage(pkg, spec);
  std::string planted = pkg + "plantsetup.exe";
  ASSERT_TRUE(MoveFileA(exe.c_str(), planted.c_str()));
  plant();
  preferPlanted("plantsetup.exe");
  // What the system's loader brings in before the program's first instruction (under Wine its
  // own DLLs' imports; on Windows KnownDLLs) is measured with a run that ends at once.
  {
    SetupProcess quit(planted, {"/quit"}, tmp);
    ASSERT_TRUE(quit.waitForExit(kStartTimeout));
  }
  std::vector<std::string> beforeEntry = markers();
  auto p = std::make_unique<SetupProcess>(planted, std::vector<std::string>{}, tmp);
  HWND wizard = waitWizard(*p);
  ASSERT_TRUE(wizard) << "loaded: " << ::testing::PrintToString(markers()) << ", running: " << p->running();
  // The about box and the cancel confirmation load nothing either.
  HWND main = waitMain(*p);
  sendSysCommand(main, IDM_MAIN_ABOUT);
  HWND about = waitFor([&] { return findWindowWithControl(p->pid(), IDC_ABOUT_BTNOK); }, kStartTimeout);
  ASSERT_TRUE(about);
  click(findControl(about, IDC_ABOUT_BTNOK));
  waitFor([&]() -> HWND { return isVisible(about) ? nullptr : about; }, kStartTimeout);
  // The folder dialog, which asks the shell for the drives' names and icons, neither.
  WizardDriver pages(wizard);
  ASSERT_TRUE(pages.next("Destination"));
  click(pages.control(IDC_DEST_BTNDESTFOLDER));
  HWND folders = waitFor([&] { return findWindowWithControl(p->pid(), IDC_SELDIR_LBDIR); }, kStartTimeout);
  ASSERT_TRUE(folders);
  ASSERT_TRUE(waitIdle(folders, kStartTimeout));
  click(findControl(folders, IDC_SELDIR_BTNCANCEL));
  ASSERT_TRUE(waitFor([&]() -> HWND { return isVisible(folders) ? nullptr : folders; }, kStartTimeout));
  click(findControl(wizard, IDC_WIZARD_BTNCANCEL));
  HWND close = waitFor([&] { return findWindowWithControl(p->pid(), IDC_CLOSE_BTNYES); }, kStartTimeout);
  ASSERT_TRUE(close);
  click(findControl(close, IDC_CLOSE_BTNYES));
  ASSERT_TRUE(p->waitForExit(kStartTimeout));
  EXPECT_EQ(markers(), beforeEntry);
}

}  // namespace
}  // namespace tw::test
