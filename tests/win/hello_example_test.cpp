// The example product runs: its window carries its name and version, draws its text, and the
// program ends cleanly when the window is closed.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::string windowsPath(std::string path) {
  // CMake gives a Linux path; Wine reaches it through drive Z:.
  if (!path.empty() && path[0] == '/') path = "Z:" + path;
  for (char& c : path)
    if (c == '/') c = '\\';
  return path;
}

struct Search {
  DWORD process;
  HWND found;
};

BOOL CALLBACK findWindow(HWND window, LPARAM param) {
  auto* s = reinterpret_cast<Search*>(param);
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  char className[64] = {};
  GetClassNameA(window, className, sizeof className);
  if (owner == s->process && std::string(className) == "TidewrightHelloWindow") {
    s->found = window;
    return FALSE;
  }
  return TRUE;
}

// For a person to look at: TW_SCREENSHOT_DIR=folder keeps the window's picture as hello.bmp.
void saveBitmap(HDC dc, HBITMAP bitmap, const std::string& path) {
  BITMAP info;
  GetObject(bitmap, sizeof info, &info);
  BITMAPINFOHEADER header = {};
  header.biSize = sizeof header;
  header.biWidth = info.bmWidth;
  header.biHeight = info.bmHeight;
  header.biPlanes = 1;
  header.biBitCount = 24;
  DWORD rowBytes = ((info.bmWidth * 3 + 3) / 4) * 4;
  std::string pixels(rowBytes * info.bmHeight, '\0');
  GetDIBits(dc, bitmap, 0, info.bmHeight, &pixels[0], reinterpret_cast<BITMAPINFO*>(&header), DIB_RGB_COLORS);
  BITMAPFILEHEADER file = {};
  file.bfType = 0x4D42;
  file.bfOffBits = sizeof file + sizeof header;
  file.bfSize = file.bfOffBits + static_cast<DWORD>(pixels.size());
  if (FILE* f = fopen(path.c_str(), "wb")) {
    fwrite(&file, sizeof file, 1, f);
    fwrite(&header, sizeof header, 1, f);
    fwrite(pixels.data(), pixels.size(), 1, f);
    fclose(f);
  }
}

TEST(HelloExampleTest, ShowsItsNameAndVersionAndEndsWhenClosed) {
  std::string exe = windowsPath(TW_HELLO_EXE);
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process = {};
  std::string commandLine = "\"" + exe + "\"";
  ASSERT_TRUE(CreateProcessA(exe.c_str(), &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                             &process))
      << exe << ": " << GetLastError();
  WaitForInputIdle(process.hProcess, 10000);

  Search search{process.dwProcessId, nullptr};
  for (int i = 0; i < 100 && !search.found; ++i) {
    EnumWindows(findWindow, reinterpret_cast<LPARAM>(&search));
    if (!search.found) Sleep(100);
  }
  ASSERT_NE(search.found, nullptr) << "no Hello window appeared";
  char title[64] = {};
  GetWindowTextA(search.found, title, sizeof title);
  EXPECT_STREQ(title, "Hello 1.0.0");
  EXPECT_TRUE(IsWindowVisible(search.found));

  // The window paints its text: some pixels of its client area differ from the background.
  // Its first paint may still be on its way when the window is found: the screen is looked at
  // until the text is there, for a bounded time.
  RECT client;
  GetClientRect(search.found, &client);
  HDC screen = GetDC(search.found);
  HDC memory = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, client.right, client.bottom);
  HGDIOBJ old = SelectObject(memory, bitmap);
  int drawn = 0;
  for (DWORD start = GetTickCount(); drawn <= 20 && GetTickCount() - start < 10000; Sleep(50)) {
    BitBlt(memory, 0, 0, client.right, client.bottom, screen, 0, 0, SRCCOPY);
    COLORREF background = GetPixel(memory, 0, 0);
    drawn = 0;
    for (int y = 0; y < client.bottom; y += 2)
      for (int x = 0; x < client.right; x += 2)
        if (GetPixel(memory, x, y) != background) ++drawn;
  }
  SelectObject(memory, old);
  if (const char* folder = getenv("TW_SCREENSHOT_DIR")) saveBitmap(memory, bitmap, std::string(folder) + "\\hello.bmp");
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(search.found, screen);
  EXPECT_GT(drawn, 20) << "the window shows no text";

  PostMessageA(search.found, WM_CLOSE, 0, 0);
  ASSERT_EQ(WaitForSingleObject(process.hProcess, 10000), WAIT_OBJECT_0);
  DWORD code = 1;
  GetExitCodeProcess(process.hProcess, &code);
  EXPECT_EQ(code, 0u);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
}

}  // namespace
