// setup.exe and unmarlowen.exe import, statically, only DLLs that the system always loads from
// its own folder; nothing is delay-loaded.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "support/temp_folder.h"
#include "test_package.h"
#include "util/text.h"

namespace tw {
namespace {

// Reads a PE file in its on-disk layout, so every relative virtual address has to be turned into a
// file offset before use. The test loads each program whole into a PeImage, whose nt() finds the
// headers through the DOS header; imports() then walks the import table with offsetOf() and
// returns the DLL names for comparison with the allowed set.
struct PeImage {
  std::string bytes;
  const IMAGE_NT_HEADERS32* nt() const {
    auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(bytes.data());
    return reinterpret_cast<const IMAGE_NT_HEADERS32*>(bytes.data() + dos->e_lfanew);
  }
  // File offset of a relative virtual address.
  size_t offsetOf(DWORD rva) const {
    const IMAGE_NT_HEADERS32* h = nt();
    const IMAGE_SECTION_HEADER* s = IMAGE_FIRST_SECTION(h);
    for (int i = 0; i < h->FileHeader.NumberOfSections; ++i, ++s) {
      // Either size can be the larger: raw data is padded to the file alignment, while a
      // zero-filled tail exists only in memory. With VirtualAddress 0x3000 and PointerToRawData
      // 0x1200, rva 0x3010 gives offset 0x1210.
      if (rva >= s->VirtualAddress && rva < s->VirtualAddress + std::max(s->Misc.VirtualSize, s->SizeOfRawData))
        return rva - s->VirtualAddress + s->PointerToRawData;
    }
    return 0;
  }
  std::set<std::string> imports() const {
    std::set<std::string> names;
    const IMAGE_DATA_DIRECTORY& dir = nt()->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    // Without this return, address 0 would map to offset 0 and the DOS header would be read as
    // import descriptors.
    if (!dir.VirtualAddress) return names;
    auto* d = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(bytes.data() + offsetOf(dir.VirtualAddress));
    // A descriptor with a zero Name ends the table. Lower case lets the names match the allowed
    // set however the linker spelled them.
    for (; d->Name; ++d) names.insert(asciiLower(bytes.data() + offsetOf(d->Name)));
    return names;
  }
};

TEST(ImportTable, OnlyKnownSystemDllsAreImportedAndNothingIsDelayLoaded) {
  for (const std::string& program : {test::runtimePath(), test::hostPath(TW_UNINSTALLER_EXE)}) {
    SCOPED_TRACE(program);
    PeImage pe{test::readFile(program)};
    ASSERT_EQ(pe.nt()->Signature, IMAGE_NT_SIGNATURE);
    // KnownDLLs of every supported system: always taken from the system folder.
    const std::set<std::string> allowed = {"kernel32.dll", "user32.dll", "gdi32.dll",    "advapi32.dll",
                                           "shell32.dll",  "ole32.dll",  "oleaut32.dll", "msvcrt.dll"};
    std::set<std::string> imports = pe.imports();
    // Keeps an empty import set from passing the loop below unnoticed.
    EXPECT_TRUE(imports.count("kernel32.dll"));
    for (const std::string& name : imports) EXPECT_TRUE(allowed.count(name)) << name << " is imported statically";
    EXPECT_EQ(pe.nt()->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_DELAY_IMPORT].VirtualAddress, 0u);
  }
}

// The shell is loaded by setup.exe only when Finish opens a file: as an import it would load,
// with what it imports, before the first page.
TEST(ImportTable, SetupDoesNotImportTheShell) {
  PeImage pe{test::readFile(test::runtimePath())};
  ASSERT_EQ(pe.nt()->Signature, IMAGE_NT_SIGNATURE);
  EXPECT_EQ(pe.imports().count("shell32.dll"), 0u);
}

}  // namespace
}  // namespace tw
