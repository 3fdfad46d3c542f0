/*
 * Turns the frame in GL's back buffer into a PNG and tells the outcome on the console. The wish
 * flag in comforts leads to saveScreenshot, which settles the folder, then a free name, then reads
 * the pixels and hands them to DevIL. A step that fails leaves its reason in `why`, and the one
 * failure line is printed at the end. It needs the GL context current and must run before the
 * buffers are swapped, as the back buffer's content is undefined afterwards.
 */
#include "app/Screenshot.h"

#include <unistd.h>

#include <cstdlib>
#include <iostream>
#include <vector>

#include <GL/glew.h>
#include <IL/il.h>

#include "app/Comforts.h"
#include "core/Console.h"

namespace {

bool fileExists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

std::string devilError(ILenum code) {
    switch (code) {
        case IL_COULD_NOT_OPEN_FILE: return "the file could not be opened for writing";
        case IL_FILE_ALREADY_EXISTS: return "a file of that name already exists";
        case IL_OUT_OF_MEMORY: return "out of memory";
        case IL_INVALID_PARAM: return "invalid image";
        default: break;
    }
    char text[48];
    std::snprintf(text, sizeof text, "DevIL error 0x%x", static_cast<unsigned>(code));
    return text;
}

}  // namespace

bool screenshotFolder(bool workingDirWritable, const char* picturesDir, std::string& folder, std::string& why) {
    if (workingDirWritable) {
        // Empty stands for the working directory; saveScreenshot puts the full path in its place
        // when getcwd gives one.
        folder.clear();
        return true;
    }
    if (picturesDir && *picturesDir) {
        folder = picturesDir;
        // The file name is appended directly, so "/a/Pictures" must become "/a/Pictures/".
        if (folder.back() != '/') folder += '/';
        return true;
    }
    why = "the working directory cannot be written to and XDG_PICTURES_DIR is not set";
    return false;
}

std::string screenshotPath(const std::string& folder, std::time_t when, bool (*exists)(const std::string& path)) {
    std::tm local{};
    localtime_r(&when, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d-%H%M%S", &local);
    const std::string base = folder + "quillmere-" + stamp;
    std::string path = base + ".png";
    // With the plain name and "-2" both taken, the loop ends on "-3".
    for (int n = 2; exists(path); ++n) path = base + "-" + std::to_string(n) + ".png";
    return path;
}

bool writeScreenshot(const std::string& path, int width, int height, const unsigned char* bottomUpRgb,
                     std::string& why) {
    if (width <= 0 || height <= 0 || !bottomUpRgb) {
        why = "the window has no picture";
        return false;
    }
    ilInit();
    // Empties errors left by earlier calls, so that the one read below belongs to this picture.
    while (ilGetError() != IL_NO_ERROR) {
    }
    ILuint image = 0;
    ilGenImages(1, &image);
    ilBindImage(image);
    // An existing file is never replaced; the name was chosen to be new.
    ilDisable(IL_FILE_OVERWRITE);
    // DevIL takes the rows bottom first, as GL gives them, and turns them
    // over when it writes the PNG.
    bool ok = ilTexImage(static_cast<ILuint>(width), static_cast<ILuint>(height), 1, 3, IL_RGB, IL_UNSIGNED_BYTE,
                         const_cast<unsigned char*>(bottomUpRgb)) == IL_TRUE;
    ok = ok && ilSaveImage(path.c_str()) == IL_TRUE;
    // Read before the image is deleted, since that call could set an error of its own.
    if (!ok) why = devilError(ilGetError());
    ilDeleteImages(1, &image);
    return ok;
}

std::string saveScreenshot(int width, int height) {
    std::string folder, why, path;
    bool ok = screenshotFolder(access(".", W_OK) == 0, std::getenv("XDG_PICTURES_DIR"), folder, why);
    if (ok) {
        // The line names the file wherever the game was started from.
        char cwd[4096];
        if (folder.empty() && getcwd(cwd, sizeof cwd)) folder = std::string(cwd) + "/";
        path = screenshotPath(folder, std::time(nullptr), fileExists);
        // Negative sizes count as 0 before the cast, which would make them huge; an empty buffer
        // then reaches writeScreenshot as null and is refused there.
        std::vector<unsigned char> pixels(static_cast<size_t>(width > 0 ? width : 0) *
                                          static_cast<size_t>(height > 0 ? height : 0) * 3);
        if (!pixels.empty()) {
            // Rows must be packed without padding: at width 101 a row is 303 bytes, but an
            // alignment of 4 would write 304 and overrun the buffer.
            glPixelStorei(GL_PACK_ALIGNMENT, 1);
            glReadBuffer(GL_BACK);
            glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
            // 4 is GL's default.
            glPixelStorei(GL_PACK_ALIGNMENT, 4);
        }
        ok = writeScreenshot(path, width, height, pixels.empty() ? nullptr : pixels.data(), why);
    }
    if (!ok) {
        std::cout << "Screenshot failed: " << (path.empty() ? "" : shownName(path) + ": ") << why << std::endl;
        return "";
    }
    std::cout << "Screenshot saved: " << shownName(path) << std::endl;
    return path;
}

void takeWantedScreenshot(int width, int height) {
    if (!comforts.screenshotWanted) return;
    // Cleared before saving, so a failed screenshot is not tried again every frame.
    comforts.screenshotWanted = false;
    saveScreenshot(width, height);
}
