// Where F12's picture goes and what is written: the folder rules, a name
// that never takes another picture's place, rows the right way up, and a
// failed save that says why.
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Picture.h"
#include "ScopedVariable.h"
#include "app/Screenshot.h"

namespace {

namespace fs = std::filesystem;

// Checks the three steps of saving a picture: choosing the folder, finding a free name and writing
// the file. screenshotPath is handed its existence check, so the naming test answers from this
// in-memory set through fakeExists, while the writing test asks the disk through realExists. The
// set is shared by the whole file and must be reset before use. For the writing test, pixels go
// from bottomUp through writeScreenshot to disk and come back through loadPicture.
std::set<std::string> existing;
bool fakeExists(const std::string& path) { return existing.count(path) != 0; }
bool realExists(const std::string& path) { return fs::exists(path); }

TEST(ScreenshotTest, TheWorkingDirectoryFirstThenThePicturesFolder) {
    struct Case {
        bool writable;
        const char* pictures;
        bool ok;
        const char* folder;
    };
    // A writable working directory wins even when a pictures folder is set, and is returned as an
    // empty prefix. A pictures folder gets exactly one trailing slash, and an empty variable
    // counts as unset.
    const Case cases[] = {
        {true, "/home/p/Pictures", true, ""},
        {true, nullptr, true, ""},
        {false, "/home/p/Pictures", true, "/home/p/Pictures/"},
        {false, "/home/p/Pictures/", true, "/home/p/Pictures/"},
        {false, "", false, ""},
        {false, nullptr, false, ""},
    };
    for (const Case& c : cases) {
        // The starting text shows that an empty folder was really assigned and not just left
        // alone.
        std::string folder = "unchanged", why;
        EXPECT_EQ(screenshotFolder(c.writable, c.pictures, folder, why), c.ok);
        if (c.ok)
            EXPECT_EQ(folder, c.folder);
        else
            EXPECT_EQ(why, "the working directory cannot be written to and XDG_PICTURES_DIR is not set");
    }
}

TEST(ScreenshotTest, NamesCarryTheLocalDateAndTimeAndNeverReuseAFile) {
    {
        // The name uses local time, so the zone is fixed for this block; tzset makes the C library
        // take up the change.
        const testenv::ScopedVariable utc("TZ", "UTC");
        tzset();
        const std::time_t when = 1781605512;  // 2026-06-16 10:25:12 UTC
        existing.clear();
        EXPECT_EQ(screenshotPath("/shots/", when, fakeExists), "/shots/quillmere-2026-06-16-102512.png");
        EXPECT_EQ(screenshotPath("", when, fakeExists), "quillmere-2026-06-16-102512.png");
        // The first name has no number and the next is -2, so with both taken the answer is -3.
        existing = {"/shots/quillmere-2026-06-16-102512.png", "/shots/quillmere-2026-06-16-102512-2.png"};
        EXPECT_EQ(screenshotPath("/shots/", when, fakeExists), "/shots/quillmere-2026-06-16-102512-3.png");
    }
    // The runner's own time zone again.
    tzset();
}

// Pixels as glReadPixels gives them: the bottom row first.
std::vector<unsigned char> bottomUp(int width, int height) {
    // Marks the picture so that any flip shows: red only in the bottom row, green only in the top
    // row, and blue growing by 10 per column, which fits a byte up to 26 columns.
    std::vector<unsigned char> rgb(static_cast<size_t>(width * height * 3));
    for (int row = 0; row < height; ++row)
        for (int x = 0; x < width; ++x) {
            unsigned char* p = &rgb[static_cast<size_t>((row * width + x) * 3)];
            p[0] = static_cast<unsigned char>(row == 0 ? 255 : 0);           // red: bottom row
            p[1] = static_cast<unsigned char>(row == height - 1 ? 255 : 0);  // green: top row
            p[2] = static_cast<unsigned char>(x * 10);
        }
    return rgb;
}

TEST(ScreenshotTest, ThePictureIsWrittenUprightAndNeverOverwritten) {
    // The process id keeps test runs at the same time out of each other's folder.
    const fs::path dir = fs::temp_directory_path() / ("quillmere-shot-" + std::to_string(getpid()));
    fs::create_directories(dir);
    const std::string path = screenshotPath(dir.string() + "/", std::time(nullptr), realExists);
    // Seven pixels make rows of 21 bytes, not a multiple of 4, so a writer that expected padded
    // rows would shift the picture.
    constexpr int W = 7, H = 5;
    const std::vector<unsigned char> pixels = bottomUp(W, H);
    std::string why;
    ASSERT_TRUE(writeScreenshot(path, W, H, pixels.data(), why)) << why;

    // Read back with row 0 at the top, as a viewer shows it.
    const testpic::Picture picture = testpic::loadPicture(path, testpic::Rows::FromTop);
    ASSERT_FALSE(picture.empty());
    EXPECT_EQ(picture.width, W);
    EXPECT_EQ(picture.height, H);
    const unsigned char* data = picture.pixels.data();
    EXPECT_EQ(data[1], 255) << "the top row is the frame's top";
    EXPECT_EQ(data[0], 0);
    // The last row starts at pixel 4 * 7 = 28, byte 84, where red must be 255.
    EXPECT_EQ(data[((H - 1) * W) * 3], 255) << "the bottom row is the frame's bottom";
    EXPECT_EQ(data[(2) * 3 + 2], 20) << "columns left to right";

    // The same name again is refused, and the first picture stays.
    const auto size = fs::file_size(path);
    // Different in size and content from the first picture, so an overwrite would be expected to
    // change the file's length.
    const std::vector<unsigned char> other(static_cast<size_t>(20 * 20 * 3), 99);
    EXPECT_FALSE(writeScreenshot(path, 20, 20, other.data(), why));
    EXPECT_FALSE(why.empty());
    EXPECT_EQ(fs::file_size(path), size);
    // Even within the same second the name differs, because the first file is now on the disk.
    EXPECT_NE(screenshotPath(dir.string() + "/", std::time(nullptr), realExists), path);
    fs::remove_all(dir);
}

TEST(ScreenshotTest, AFailedSaveSaysWhy) {
    const std::vector<unsigned char> pixels = bottomUp(4, 4);
    std::string why;
    EXPECT_FALSE(writeScreenshot("/nonexistent-folder/quillmere.png", 4, 4, pixels.data(), why));
    EXPECT_EQ(why, "the file could not be opened for writing");
    why.clear();
    // A width of 0 is refused before a file is created, as the last check confirms.
    EXPECT_FALSE(writeScreenshot("/tmp/never.png", 0, 4, pixels.data(), why));
    EXPECT_EQ(why, "the window has no picture");
    EXPECT_FALSE(fs::exists("/tmp/never.png"));
}

}  // namespace
