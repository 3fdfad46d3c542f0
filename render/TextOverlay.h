#pragma once
// Text over the finished frame: glyphs of the generated bitmap font (a PNG
// atlas of 6 x 8 pixel cells) as screen-space quads, drawn with the game's
// own program in its text mode, unlit and without depth. Every quad lands
// on whole pixels at a whole-number scale and the atlas is sampled nearest,
// so each font pixel becomes an exact square of window pixels.
//
// A frame collects its text with box() and text(), then draw() sends it,
// one draw per colour. Nothing is allocated after construction.
//
// A block that seldom changes (the key help: a third of the window in
// hundreds of glyph quads) can be kept as a panel: drawn once into a
// texture of its own, with its colour premultiplied by its cover, and then
// each frame laid over the picture as one quad. With the game's blocks
// (black backdrops, opaque ink) that blends to the very pixels the block's
// quads did; a coloured translucent backdrop would round twice and could
// land a step of 255 away.
#include <string>

#include <GL/glew.h>
#include <glm/glm.hpp>

class Shader;

class TextOverlay {
public:
    static constexpr int CellWidth = 6;
    static constexpr int CellHeight = 8;
    static constexpr int MaxQuads = 4096;

    // The vertex of one quad corner, as the text mode reads it.
    struct Vertex {
        float x, y;  // window pixels, from the top left
        float u, v;  // atlas coordinates
    };

    // Loads the atlas (the game's texture loader) and makes the buffers. `ok()` tells whether
    // the atlas could be read; without it nothing is drawn, and the console
    // names it as `shownName` (the path when empty), as for other textures.
    explicit TextOverlay(const std::string& atlasPath, const std::string& shownName = "");
    ~TextOverlay();
    TextOverlay(const TextOverlay&) = delete;
    TextOverlay& operator=(const TextOverlay&) = delete;

    bool ok() const { return atlas != 0; }

    // Starts a frame's text for a framebuffer of this size.
    void begin(int width, int height);
    // A filled rectangle in window pixels (top left x0, y0).
    void box(int x0, int y0, int x1, int y1, const glm::vec4& colour);
    // A line of text with its top left at (x, y); `scale` window pixels per
    // font pixel. Characters outside printable ASCII show as '?'.
    void text(int x, int y, const char* line, int scale, const glm::vec4& colour);
    // Sends what was collected, one draw per run of quads of one colour
    // (the colour is the draw's tint); leaves depth test, blending, culling
    // and the polygon mode as it found them.
    void draw(Shader* shader);

    // The kept panel: whether it holds a block of this size made under
    // this stamp (the caller's name for its content).
    bool panelHolds(int width, int height, unsigned stamp) const {
        return panelWidth == width && panelHeight == height && panelStamp == stamp && panelDrawn;
    }
    // The box() and text() calls between these two make the panel, in
    // coordinates from its top left; endPanel draws them into its texture
    // at once (a new size makes the texture anew), leaves them out of the
    // frame and leaves the GL state as draw() does.
    void beginPanel();
    void endPanel(Shader* shader, int width, int height, unsigned stamp);
    // The kept panel with its top left at (x, y), in its place among the
    // frame's quads; at most one a frame.
    void panel(int x, int y);

    int quadCount() const { return quads; }
    const Vertex* vertices() const { return vertexData; }

    // Width in window pixels of a line at this scale (the cell after the
    // last glyph not counted).
    static int textWidth(const char* line, int scale);

private:
    void quad(float x0, float y0, float x1, float y1, float u0, float v0, float u1, float v1, const glm::vec4& colour);
    // Sends quads [first, end) into the bound framebuffer of this size,
    // the kept panel's among them drawn with its own texture and blending.
    void send(Shader* shader, int first, int end, int targetWidth, int targetHeight);

    GLuint atlas = 0;
    GLuint vao = 0;
    GLuint buffer = 0;
    int atlasWidth = 0;
    int atlasHeight = 0;
    int width = 0;
    int height = 0;
    int quads = 0;
    Vertex* vertexData;
    glm::vec4* quadColours;

    GLuint panelTexture = 0;
    GLuint panelFramebuffer = 0;
    int panelWidth = 0;
    int panelHeight = 0;
    unsigned panelStamp = 0;
    bool panelDrawn = false;
    // Where the panel's quads start while one is made, and the frame's
    // quad that shows it (-1: none).
    int panelFirst = -1;
    int panelQuad = -1;
};
