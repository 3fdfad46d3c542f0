/*
 * Decodes an image file and hands its pixels to an existing GL texture. loadTexture gets the bytes
 * from the file gate, lets DevIL decode them into a ScratchImage, and asks textureSizeRefusal
 * about the size before it converts or uploads. DevIL works on whichever image is bound, so the il
 * calls after the ScratchImage is made all act on that one. The failing returns come before the
 * texture is bound, so they leave it untouched.
 */
#include "render/TextureLoader.h"

#include <iostream>
#include <limits>

#include <IL/il.h>

#include "core/Console.h"
#include "core/FileGate.h"
#include "core/PhaseHooks.h"

std::string textureSizeRefusal(long long width, long long height, long long maxSide) {
    if (width > maxSide || height > maxSide) return "over the GL limit of " + std::to_string(maxSide) + " per side";
    // The budget itself still passes: 4096 x 4096 x 4 is exactly 67108864 bytes, while one more
    // row is refused. The product is formed in long long, after the sides are checked.
    if (width * height * 4 > TextureByteBudget)
        return "over the budget of " + std::to_string(TextureByteBudget / (1024 * 1024)) + " MiB per texture";
    return "";
}

namespace {

// One DevIL image name for the length of one load.
class ScratchImage {
public:
    ScratchImage() {
        ilGenImages(1, &name);
        ilBindImage(name);
    }
    ~ScratchImage() { ilDeleteImages(1, &name); }
    ScratchImage(const ScratchImage&) = delete;
    ScratchImage& operator=(const ScratchImage&) = delete;

private:
    ILuint name = 0;
};

bool couldNotLoad(const std::string& shownName, const std::string& reason = "") {
    std::cout << "Couldn't load Image: " << ::shownName(shownName) << (reason.empty() ? "" : ": ") << reason
              << std::endl;
    return false;
}

}  // namespace

bool loadTexture(GLuint texture, const std::string& file, const std::string& shownName, GLint filter,
                 TextureSize* size) {
    // ilInit returns nothing, so the comma supplies the value; being static, it runs on the first
    // call only.
    static const bool devilReady = (ilInit(), true);
    (void)devilReady;

    loadPhase(LoadPhase::ImageLoad, true, file.c_str());
    const GatedFile image = readGatedFile(file, FileKind::Image);
    // Must outlive the upload: ilGetData points into this image, and its destructor frees it on
    // each return path.
    const ScratchImage scratch;
    // First row delivered is the bottom one, as glTexImage2D expects.
    ilEnable(IL_ORIGIN_SET);
    ilOriginFunc(IL_ORIGIN_LOWER_LEFT);
    // The size test keeps the cast to ILuint from cutting the length short.
    const bool decoded = image.ok && image.bytes.size() <= std::numeric_limits<ILuint>::max() &&
                         ilLoadL(IL_TYPE_UNKNOWN, image.bytes.data(), static_cast<ILuint>(image.bytes.size()));
    // Closed before the result is looked at, so a failed load ends its phase too.
    loadPhase(LoadPhase::ImageLoad, false, file.c_str());
    if (!image.ok) return couldNotLoad(shownName, image.reason);

    // A texture that cannot be made leaves its meshes untextured (their
    // material colour) rather than black.
    const long long width = decoded ? ilGetInteger(IL_IMAGE_WIDTH) : 0;
    const long long height = decoded ? ilGetInteger(IL_IMAGE_HEIGHT) : 0;
    // A failed decode arrives here as 0 x 0.
    if (width <= 0 || height <= 0) return couldNotLoad(shownName);
    GLint maxTextureSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTextureSize);
    const std::string refusal = textureSizeRefusal(width, height, maxTextureSize);
    if (!refusal.empty()) {
        std::cout << "Image too large: " << ::shownName(shownName) << " is " << width << " x " << height << " pixels, "
                  << refusal << std::endl;
        return false;
    }
    // glTexImage2D reads width x height x 4 bytes: only a converted image
    // has them.
    if (!ilConvertImage(IL_RGBA, IL_UNSIGNED_BYTE) || ilGetData() == nullptr ||
        ilGetInteger(IL_IMAGE_BYTES_PER_PIXEL) != 4 || ilGetInteger(IL_IMAGE_WIDTH) != width ||
        ilGetInteger(IL_IMAGE_HEIGHT) != height)
        return couldNotLoad(shownName);

    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    // With level 0 alone, a mipmapping filter would leave the texture incomplete, so the caller
    // must pass GL_NEAREST or GL_LINEAR.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, static_cast<GLsizei>(width), static_cast<GLsizei>(height), 0, GL_RGBA,
                 GL_UNSIGNED_BYTE, ilGetData());
    if (size) *size = {static_cast<int>(width), static_cast<int>(height)};
    return true;
}
