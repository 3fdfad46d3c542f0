#pragma once
// F12: the window's picture as a PNG, written through DevIL.
#include <ctime>
#include <string>

// The folder a screenshot goes to: the working directory ("") when it can
// be written to, else `picturesDir` ($XDG_PICTURES_DIR) when set and not
// empty. False with the reason in `why` when neither will do.
bool screenshotFolder(bool workingDirWritable, const char* picturesDir, std::string& folder, std::string& why);

// "quillmere-<date>-<time>.png" in `folder` for the local time `when`, with
// "-2", "-3", ... before ".png" while a file of that name exists, so that
// two pictures of the same second both stay.
std::string screenshotPath(const std::string& folder, std::time_t when, bool (*exists)(const std::string& path));

// Writes RGB pixels, bottom row first as glReadPixels gives them, to a PNG
// at `path`; never overwrites a file. False with the reason in `why`.
bool writeScreenshot(const std::string& path, int width, int height, const unsigned char* bottomUpRgb,
                     std::string& why);

// Reads the back buffer of a framebuffer of this size and saves it where
// the rules above say; prints "Screenshot saved: <path>" or "Screenshot
// failed: <why>". Returns the path, "" on failure.
std::string saveScreenshot(int width, int height);

// Takes the screenshot F12 asked for, if any, from the frame just drawn.
void takeWantedScreenshot(int width, int height);
