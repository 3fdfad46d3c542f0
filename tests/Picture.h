#pragma once
// Every picture the tests read or write, through DevIL (which the game
// itself loads its textures with): screenshots of the real window, the
// reference image, generated textures and small texture fixtures.
#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include <IL/il.h>

namespace testpic {

// Which way the rows run: as DevIL hands them over by default, from the
// top (as a viewer shows them and as a PNG stores them), or from the bottom
// (glReadPixels' and glTexImage2D's order, the game's texture loading).
enum class Rows { AsLoaded, FromTop, FromBottom };

// Pixels tightly packed, `channels` bytes each (3: RGB, 4: RGBA).
struct Picture {
    int width = 0, height = 0;
    int channels = 3;
    std::vector<unsigned char> pixels;

    bool empty() const { return pixels.empty(); }
    const unsigned char* at(int x, int y) const {
        return &pixels[(static_cast<size_t>(y) * width + x) * static_cast<size_t>(channels)];
    }
};

namespace detail {

inline void initialise() {
    static const bool initialised = (ilInit(), true);
    (void)initialised;
}

// Sets the origin the next load delivers; gives back whether an origin was
// forced before, for `restoreOrigin`.
inline bool forceOrigin(Rows rows) {
    const bool was = ilIsEnabled(IL_ORIGIN_SET) == IL_TRUE;
    if (rows == Rows::AsLoaded) return was;
    ilEnable(IL_ORIGIN_SET);
    ilOriginFunc(rows == Rows::FromTop ? IL_ORIGIN_UPPER_LEFT : IL_ORIGIN_LOWER_LEFT);
    return was;
}

// The game loads its textures lower-left first and sets that itself; a test
// leaves DevIL as it found it all the same.
inline void restoreOrigin(bool wasForced) {
    ilOriginFunc(IL_ORIGIN_LOWER_LEFT);
    if (!wasForced) ilDisable(IL_ORIGIN_SET);
}

}  // namespace detail

// Empty when the file cannot be read.
inline Picture loadPicture(const std::string& path, Rows rows = Rows::AsLoaded, int channels = 3) {
    detail::initialise();
    Picture picture;
    picture.channels = channels;
    ILuint image = 0;
    ilGenImages(1, &image);
    ilBindImage(image);
    const bool forced = detail::forceOrigin(rows);
    if (ilLoadImage(path.c_str()) && ilConvertImage(channels == 4 ? IL_RGBA : IL_RGB, IL_UNSIGNED_BYTE)) {
        picture.width = ilGetInteger(IL_IMAGE_WIDTH);
        picture.height = ilGetInteger(IL_IMAGE_HEIGHT);
        const unsigned char* data = ilGetData();
        picture.pixels.assign(data, data + static_cast<size_t>(picture.width) * picture.height * channels);
    }
    ilDeleteImages(1, &image);
    detail::restoreOrigin(forced);
    return picture;
}

// Writes RGBA pixels whose rows run as `rows` says (not AsLoaded) to a file
// of the type its extension names, replacing one that is there. False when
// DevIL cannot.
inline bool savePicture(const std::string& path, int width, int height, const std::vector<unsigned char>& rgba,
                        Rows rows) {
    if (width <= 0 || height <= 0 || rgba.size() != static_cast<size_t>(width) * height * 4) return false;
    detail::initialise();
    ILuint image = 0;
    ilGenImages(1, &image);
    ilBindImage(image);
    ilEnable(IL_FILE_OVERWRITE);
    bool ok = ilTexImage(static_cast<ILuint>(width), static_cast<ILuint>(height), 1, 4, IL_RGBA, IL_UNSIGNED_BYTE,
                         const_cast<unsigned char*>(rgba.data())) == IL_TRUE;
    // The image's own origin tells the writer which row comes first.
    if (ok) ilRegisterOrigin(rows == Rows::FromBottom ? IL_ORIGIN_LOWER_LEFT : IL_ORIGIN_UPPER_LEFT);
    ok = ok && ilSaveImage(path.c_str()) == IL_TRUE;
    ilDeleteImages(1, &image);
    return ok;
}

// Share of the pixels that are not the picture's most common colour.
inline double shareOffMainColour(const Picture& p) {
    if (p.pixels.empty()) return 0.0;
    std::map<unsigned, int> counts;
    const size_t step = static_cast<size_t>(p.channels);
    for (size_t i = 0; i + 2 < p.pixels.size(); i += step)
        ++counts[p.pixels[i] << 16 | p.pixels[i + 1] << 8 | p.pixels[i + 2]];
    int most = 0;
    for (const auto& entry : counts) most = std::max(most, entry.second);
    return 1.0 - static_cast<double>(most) / (p.width * p.height);
}

}  // namespace testpic
