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
// The kept panel's tint: its texels as they are.
const glm::vec4 Untinted(1.0f, 1.0f, 1.0f, 1.0f);

// Window pixels, from the top left, to a target's clip space.
glm::mat4 pixelsToClip(int targetWidth, int targetHeight) {
    return glm::ortho(0.0f, static_cast<float>(targetWidth), static_cast<float>(targetHeight), 0.0f, -1.0f, 1.0f);
}

// The text fills its quads whatever the frame's settings: no depth test,
// no culling, blended, filled; the frame's own are put back after.
class OverlayState {
public:
    OverlayState() {
        glGetIntegerv(GL_POLYGON_MODE, polygonMode);
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_CULL_FACE);
        glEnable(GL_BLEND);
        glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    }
    ~OverlayState() {
        glPolygonMode(GL_FRONT_AND_BACK, static_cast<GLenum>(polygonMode[0]));
        if (depthTest) glEnable(GL_DEPTH_TEST);
        if (!blend) glDisable(GL_BLEND);
        if (cull) glEnable(GL_CULL_FACE);
    }
    OverlayState(const OverlayState&) = delete;
    OverlayState& operator=(const OverlayState&) = delete;

private:
    const GLboolean depthTest = glIsEnabled(GL_DEPTH_TEST);
    const GLboolean blend = glIsEnabled(GL_BLEND);
    const GLboolean cull = glIsEnabled(GL_CULL_FACE);
    GLint polygonMode[2] = {GL_FILL, GL_FILL};
};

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
    glDeleteTextures(1, &panelTexture);
    glDeleteFramebuffers(1, &panelFramebuffer);
    glDeleteBuffers(1, &buffer);
    glDeleteVertexArrays(1, &vao);
    delete[] vertexData;
    delete[] quadColours;
}

void TextOverlay::begin(int framebufferWidth, int framebufferHeight) {
    width = framebufferWidth;
    height = framebufferHeight;
    quads = 0;
    panelFirst = -1;
    panelQuad = -1;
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

void TextOverlay::beginPanel() { panelFirst = quads; }

void TextOverlay::endPanel(Shader* shader, int panelW, int panelH, unsigned stamp) {
    const int first = panelFirst;
    panelFirst = -1;
    if (first < 0) return;
    if (!ok() || panelW <= 0 || panelH <= 0) {
        quads = first;
        return;
    }
    GLint framebuffer = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &framebuffer);
    GLint viewport[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, viewport);
    if (panelTexture == 0) {
        glGenTextures(1, &panelTexture);
        glGenFramebuffers(1, &panelFramebuffer);
    }
    if (panelW != panelWidth || panelH != panelHeight) {
        // Through the shader, which keeps track of what is bound.
        shader->useUnlit();
        shader->bindTexture(panelTexture);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, panelW, panelH, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        // One texel a window pixel.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glBindFramebuffer(GL_FRAMEBUFFER, panelFramebuffer);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, panelTexture, 0);
        panelWidth = panelW;
        panelHeight = panelH;
    }
    glBindFramebuffer(GL_FRAMEBUFFER, panelFramebuffer);
    glViewport(0, 0, panelW, panelH);
    GLfloat clearColour[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clearColour);
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glClearColor(clearColour[0], clearColour[1], clearColour[2], clearColour[3]);
    {
        const OverlayState state;
        GLint source = GL_SRC_ALPHA, destination = GL_ONE_MINUS_SRC_ALPHA;
        glGetIntegerv(GL_BLEND_SRC_RGB, &source);
        glGetIntegerv(GL_BLEND_DST_RGB, &destination);
        // The colour blends as over the picture, so that it ends up
        // premultiplied by the cover; the cover adds up as the share of
        // the picture the panel will hide: a + (1 - a) * cover.
        glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        send(shader, first, quads, panelW, panelH);
        glBlendFunc(static_cast<GLenum>(source), static_cast<GLenum>(destination));
    }
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(framebuffer));
    glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    quads = first;
    panelStamp = stamp;
    panelDrawn = true;
}

void TextOverlay::panel(int x, int y) {
    if (!ok() || !panelDrawn || panelQuad >= 0 || quads >= MaxQuads) return;
    panelQuad = quads;
    // The panel's top row is its texture's last.
    quad(static_cast<float>(x), static_cast<float>(y), static_cast<float>(x + panelWidth),
         static_cast<float>(y + panelHeight), 0.0f, 1.0f, 1.0f, 0.0f, Untinted);
}

void TextOverlay::send(Shader* shader, int first, int end, int targetWidth, int targetHeight) {
    glBindVertexArray(vao);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    const GLsizeiptr bytes = static_cast<GLsizeiptr>(sizeof(Vertex)) * (end - first) * VerticesPerQuad;
    glBufferData(GL_ARRAY_BUFFER, sizeof(Vertex) * MaxQuads * VerticesPerQuad, nullptr, GL_STREAM_DRAW);
    glBufferSubData(GL_ARRAY_BUFFER, 0, bytes, vertexData + first * VerticesPerQuad);

    // The unlit program: the software renderer would run the full program's
    // light loop and shadow lookups for every text pixel under the mask, and
    // the key help's panel covers a third of the window (it cost more than
    // the whole 3D frame at 1600x900).
    shader->useUnlit();
    glViewport(0, 0, targetWidth, targetHeight);
    shader->setVP(pixelsToClip(targetWidth, targetHeight));
    shader->setMode(TextMode);
    shader->selectNoLights();
    shader->bindTexture(atlas);
    for (int at = first; at < end;) {
        if (at == panelQuad) {
            // Premultiplied: its colour, plus the picture times what it
            // leaves uncovered.
            GLint source = GL_SRC_ALPHA, destination = GL_ONE_MINUS_SRC_ALPHA;
            glGetIntegerv(GL_BLEND_SRC_RGB, &source);
            glGetIntegerv(GL_BLEND_DST_RGB, &destination);
            glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
            shader->bindTexture(panelTexture);
            shader->setDbgColor(Untinted);
            glDrawArrays(GL_TRIANGLES, (at - first) * VerticesPerQuad, VerticesPerQuad);
            glBlendFunc(static_cast<GLenum>(source), static_cast<GLenum>(destination));
            shader->bindTexture(atlas);
            ++at;
            continue;
        }
        int stop = at + 1;
        while (stop < end && stop != panelQuad && quadColours[stop] == quadColours[at]) ++stop;
        shader->setDbgColor(quadColours[at]);
        glDrawArrays(GL_TRIANGLES, (at - first) * VerticesPerQuad, (stop - at) * VerticesPerQuad);
        at = stop;
    }
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}

void TextOverlay::draw(Shader* shader) {
    if (quads == 0 || !ok() || width <= 0 || height <= 0) return;
    const OverlayState state;
    send(shader, 0, quads, width, height);
}
