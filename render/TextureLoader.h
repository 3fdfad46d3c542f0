#pragma once
// The one texture loader: the model import's diffuse maps, the particle
// cloud's (through the import) and the text overlay's font all come through
// here. The image is read by the file gate and decoded by DevIL from memory,
// converted to 8-bit RGBA with the first row at the bottom, checked against
// the GL limit and the byte budget, and uploaded as level 0 of a 2D texture
// that clamps to its edges. No mipmaps.
#include <string>

#include <GL/glew.h>

// The most one texture may take once converted to RGBA: 64 MiB, a 4096 x
// 4096 image. The game's own are far smaller; a larger file is a mistake
// or an attack, and decoding it already costs that much memory once.
constexpr long long TextureByteBudget = 64ll * 1024 * 1024;

// Why an image of this size (at least one pixel each way) is not made into
// a texture: a side above `maxSide` (GL_MAX_TEXTURE_SIZE) or more than
// TextureByteBudget bytes as RGBA. Empty when it may be.
std::string textureSizeRefusal(long long width, long long height, long long maxSide);

struct TextureSize {
    int width = 0;
    int height = 0;
};

// Fills `texture` (an existing GL name) from the image file `file`, with
// `filter` for magnification and minification. On failure it writes one line
// to standard output that names the image as `shownName` and, where there is
// one, the reason, leaves `texture` without an image and returns false:
//   "Couldn't load Image: <shownName>"              missing, or not an image
//   "Couldn't load Image: <shownName>: <reason>"    refused by the file gate
//   "Image too large: <shownName> is W x H pixels, <why>"
// Leaves GL_TEXTURE_2D of the active unit bound to `texture`.
bool loadTexture(GLuint texture, const std::string& file, const std::string& shownName, GLint filter,
                 TextureSize* size = nullptr);
