#pragma once
// Screenshots of the real window as the end-to-end tests read them back.
#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include <IL/il.h>

namespace testpic {

struct Picture {
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;
};

// Which way the rows run: as DevIL hands them over by default, or from the
// top, as the screen shows them.
enum class Rows { AsLoaded, FromTop };

// RGB, tightly packed; empty when the file cannot be read.
inline Picture loadPicture(const std::string& path, Rows rows = Rows::AsLoaded) {
    static const bool initialised = (ilInit(), true);
    (void)initialised;
    Picture picture;
    ILuint image = 0;
    ilGenImages(1, &image);
    ilBindImage(image);
    if (rows == Rows::FromTop) {
        ilEnable(IL_ORIGIN_SET);
        ilOriginFunc(IL_ORIGIN_UPPER_LEFT);
    }
    if (ilLoadImage(path.c_str()) && ilConvertImage(IL_RGB, IL_UNSIGNED_BYTE)) {
        picture.width = ilGetInteger(IL_IMAGE_WIDTH);
        picture.height = ilGetInteger(IL_IMAGE_HEIGHT);
        const unsigned char* data = ilGetData();
        picture.rgb.assign(data, data + picture.width * picture.height * 3);
    }
    ilDeleteImages(1, &image);
    return picture;
}

// Share of the pixels that are not the picture's most common colour.
inline double shareOffMainColour(const Picture& p) {
    if (p.rgb.empty()) return 0.0;
    std::map<unsigned, int> counts;
    for (size_t i = 0; i + 2 < p.rgb.size(); i += 3) ++counts[p.rgb[i] << 16 | p.rgb[i + 1] << 8 | p.rgb[i + 2]];
    int most = 0;
    for (const auto& entry : counts) most = std::max(most, entry.second);
    return 1.0 - static_cast<double>(most) / (p.width * p.height);
}

}  // namespace testpic
