// A transparent picture that sizes itself to its picture ("TwPicture"). Pictures load through
// the system's own picture support (OleLoadPicture: GIF first frame, JPEG, BMP, ICO, WMF).
#pragma once

#include <windows.h>

#include <string>

namespace tw {

constexpr char kPictureClass[] = "TwPicture";

void registerPictureClass(HINSTANCE instance);

// Loads the file and resizes the control to the picture's natural size at the window's DPI
// (drawn smoothed when that is larger than its pixels). False (and the old picture kept) when
// the file cannot be read or is not a picture.
bool pictureLoadFile(HWND picture, const std::string& path);
void pictureClear(HWND picture);
bool pictureHasPicture(HWND picture);

}  // namespace tw
