#include "render/TextOverlay.h"

#include <cstddef>
#include <iostream>

#include <glm/gtc/matrix_transform.hpp>

#include "render/Shader.h"
#include "render/ShaderInterface.h"
#include "render/TextureLoader.h"

namespace {

// The shader's mode for screen-space text.
constexpr int TextMode = shaderif::TextMode;
constexpr int VerticesPerQuad = 6;
constexpr int FirstChar = 32;
constexpr int LastChar = 126;
// The atlas's solid cell, just after '~'.
constexpr int SolidCell = LastChar + 1 - FirstChar;

}  // namespace

TextOverlay::TextOverlay(const std::string& atlasPath, const std::string& shownName)
    : vertexData(new Vertex[MaxQuads * VerticesPerQuad]), quadColours(new glm::vec4[MaxQuads]) {
    glGenTextures(1, &atlas);
    glActiveTexture(GL_TEXTURE0);
    TextureSize size;
    // Nearest, whatever the level's textures use: the glyphs stay sharp.
    if (loadTexture(atlas, atlasPath, shownName.empty() ? atlasPath : shownName, GL_NEAREST, &size)) {
        atlasWidth = size.width;
        atlasHeight = size.height;
    } else {
        glDeleteTextures(1, &atlas);
        atlas = 0;
    }
    glBindTexture(GL_TEXTURE_2D, 0);

    glGenVertexArrays(1, &vao);
    glBindVertexArray(vao);
    glGenBuffers(1, &buffer);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glBufferData(GL_ARRAY_BUFFER, sizeof(Vertex) * MaxQuads * VerticesPerQuad, nullptr, GL_STREAM_DRAW);
    // The particle attribute slots: corner (0) takes the pixel position,
    // centre (1) the atlas coordinates.
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(offsetof(Vertex, x)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(offsetof(Vertex, u)));
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}

TextOverlay::~TextOverlay() {
    glDeleteTextures(1, &atlas);
    glDeleteBuffers(1, &buffer);
    glDeleteVertexArrays(1, &vao);
    delete[] vertexData;
    delete[] quadColours;
}

void TextOverlay::begin(int framebufferWidth, int framebufferHeight) {
    width = framebufferWidth;
    height = framebufferHeight;
    quads = 0;
}

void TextOverlay::quad(float x0, float y0, float x1, float y1, float u0, float v0, float u1, float v1,
                       const glm::vec4& colour) {
    if (quads >= MaxQuads) return;
    Vertex* out = vertexData + quads * VerticesPerQuad;
    const Vertex corners[4] = {{x0, y0, u0, v0}, {x1, y0, u1, v0}, {x0, y1, u0, v1}, {x1, y1, u1, v1}};
    quadColours[quads] = colour;
    out[0] = corners[0];
    out[1] = corners[2];
    out[2] = corners[1];
    out[3] = corners[1];
    out[4] = corners[2];
    out[5] = corners[3];
    ++quads;
}

void TextOverlay::box(int x0, int y0, int x1, int y1, const glm::vec4& colour) {
    if (!ok()) return;
    // Every corner samples the middle of the solid cell.
    const int columns = atlasWidth / CellWidth;
    const float u = (static_cast<float>(SolidCell % columns) + 0.5f) * CellWidth / static_cast<float>(atlasWidth);
    const float v =
        1.0f - (static_cast<float>(SolidCell / columns) + 0.5f) * CellHeight / static_cast<float>(atlasHeight);
    quad(static_cast<float>(x0), static_cast<float>(y0), static_cast<float>(x1), static_cast<float>(y1), u, v, u, v,
         colour);
}

void TextOverlay::text(int x, int y, const char* line, int scale, const glm::vec4& colour) {
    if (!ok() || scale < 1) return;
    const int columns = atlasWidth / CellWidth;
    const float cellU = static_cast<float>(CellWidth) / static_cast<float>(atlasWidth);
    const float cellV = static_cast<float>(CellHeight) / static_cast<float>(atlasHeight);
    const float top = static_cast<float>(y);
    const float bottom = static_cast<float>(y + CellHeight * scale);
    for (const char* c = line; *c; ++c) {
        int code = static_cast<unsigned char>(*c);
        if (code < FirstChar || code > LastChar) code = '?';
        const int cell = code - FirstChar;
        if (code != ' ') {
            const float u0 = static_cast<float>(cell % columns) * cellU;
            // The atlas was uploaded bottom row first: its top row is v = 1.
            const float v0 = 1.0f - static_cast<float>(cell / columns) * cellV;
            quad(static_cast<float>(x), top, static_cast<float>(x + CellWidth * scale), bottom, u0, v0, u0 + cellU,
                 v0 - cellV, colour);
        }
        x += CellWidth * scale;
    }
}

int TextOverlay::textWidth(const char* line, int scale) {
    int n = 0;
    for (const char* c = line; *c; ++c) ++n;
    return n > 0 ? (n * CellWidth - 1) * scale : 0;
}

void TextOverlay::draw(Shader* shader) {
    if (quads == 0 || !ok() || width <= 0 || height <= 0) return;

    const GLboolean depthTest = glIsEnabled(GL_DEPTH_TEST);
    const GLboolean blend = glIsEnabled(GL_BLEND);
    const GLboolean cull = glIsEnabled(GL_CULL_FACE);
    GLint polygonMode[2] = {GL_FILL, GL_FILL};
    glGetIntegerv(GL_POLYGON_MODE, polygonMode);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);

    glBindVertexArray(vao);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    const GLsizeiptr bytes = static_cast<GLsizeiptr>(sizeof(Vertex)) * quads * VerticesPerQuad;
    glBufferData(GL_ARRAY_BUFFER, sizeof(Vertex) * MaxQuads * VerticesPerQuad, nullptr, GL_STREAM_DRAW);
    glBufferSubData(GL_ARRAY_BUFFER, 0, bytes, vertexData);

    // The unlit program: the software renderer would run the full program's
    // light loop and shadow lookups for every text pixel under the mask, and
    // the key help's panel covers a third of the window (it cost more than
    // the whole 3D frame at 1600x900).
    shader->useUnlit();
    glViewport(0, 0, width, height);
    shader->setVP(glm::ortho(0.0f, static_cast<float>(width), static_cast<float>(height), 0.0f, -1.0f, 1.0f));
    shader->setMode(TextMode);
    shader->selectNoLights();
    shader->bindTexture(atlas);
    for (int first = 0; first < quads;) {
        int end = first + 1;
        while (end < quads && quadColours[end] == quadColours[first]) ++end;
        shader->setDbgColor(quadColours[first]);
        glDrawArrays(GL_TRIANGLES, first * VerticesPerQuad, (end - first) * VerticesPerQuad);
        first = end;
    }
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);

    glPolygonMode(GL_FRONT_AND_BACK, static_cast<GLenum>(polygonMode[0]));
    if (depthTest) glEnable(GL_DEPTH_TEST);
    if (!blend) glDisable(GL_BLEND);
    if (cull) glEnable(GL_CULL_FACE);
}
