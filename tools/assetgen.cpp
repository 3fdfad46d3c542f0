// quillmere-assetgen <dir>: writes every model, texture and sound the game
// loads into <dir> (models), <dir>/textures and <dir>/sounds. The output depends on nothing but
// this code, so two builds give byte-identical files.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <IL/il.h>

#include "assetgen_font.h"
#include "assetgen_image.h"
#include "assetgen_mesh.h"
#include "assetgen_sounds.h"
#include "assetgen_textures.h"

using namespace assetgen;

namespace {

// Texture paths as the game's import resolves them: against its working
// directory, the build folder.
std::string tex(const std::string& file) { return "resources/textures/" + file; }

Mesh newMesh(const std::string& name, const std::string& material, bool textured = true) {
    Mesh m;
    m.name = name;
    m.material = material;
    m.textured = textured;
    return m;
}

// ---------------------------------------------------------------- cube
bool writeCube(const std::string& dir) {
    Mesh m = newMesh("Cube", "Crate");
    box(m, glm::vec3(-1.0f), glm::vec3(1.0f));
    return writeObj(dir, "cube", {m}, {{"Crate", glm::vec3(1.0f), glm::vec3(0.35f), 32.0f, {}, 1.0f, tex("cube.png")}});
}

// ---------------------------------------------------------------- sky
// Seen from inside. The level turns it 180 degrees about Z, so it is built
// upright and then turned the same way here, which puts it back upright.
bool writeSkybox(const std::string& dir) {
    Mesh front = newMesh("SkyFront", "SkySun");
    Mesh rest = newMesh("Sky", "Sky");
    const glm::vec3 c[8] = {{-1, -1, -1}, {1, -1, -1}, {-1, 1, -1}, {1, 1, -1},
                            {-1, -1, 1},  {1, -1, 1},  {-1, 1, 1},  {1, 1, 1}};
    auto C = [&](int x, int y, int z) { return c[x + 2 * y + 4 * z]; };
    // Side faces: bottom-left, bottom-right, top-right, top-left as seen
    // from the centre; turning right from +z leads to -x, -z and +x.
    quad(front, C(1, 0, 1), C(0, 0, 1), C(0, 1, 1), C(1, 1, 1));
    quad(rest, C(0, 0, 1), C(0, 0, 0), C(0, 1, 0), C(0, 1, 1));
    quad(rest, C(0, 0, 0), C(1, 0, 0), C(1, 1, 0), C(0, 1, 0));
    quad(rest, C(1, 0, 0), C(1, 0, 1), C(1, 1, 1), C(1, 1, 0));
    // Zenith and ground take the colour of the image's top and bottom rows.
    quad(rest, C(0, 1, 0), C(1, 1, 0), C(1, 1, 1), C(0, 1, 1), {0.5f, 0.999f, 0.5f, 0.999f});
    quad(rest, C(0, 0, 0), C(0, 0, 1), C(1, 0, 1), C(1, 0, 0), {0.5f, 0.001f, 0.5f, 0.001f});
    for (Mesh* m : {&front, &rest})
        for (Vertex& v : m->vertices) {
            v.p = glm::vec3(-v.p.x, -v.p.y, v.p.z);
            v.n = glm::vec3(-v.n.x, -v.n.y, v.n.z);
        }
    return writeObj(dir, "skybox", {front, rest},
                    {{"SkySun", glm::vec3(1.0f), {}, 0.0f, {}, 1.0f, tex("sky_sun.png")},
                     {"Sky", glm::vec3(1.0f), {}, 0.0f, {}, 1.0f, tex("sky.png")}});
}

// ---------------------------------------------------------------- sphere
bool writeSphere(const std::string& dir) {
    Mesh m = newMesh("Ball", "Ball");
    uvSphere(m, 1.0f, 24, 12);
    return writeObj(dir, "sphere", {m}, {{"Ball", glm::vec3(1.0f), glm::vec3(0.6f), 48.0f, {}, 1.0f, tex("ball.png")}});
}

// ---------------------------------------------------------------- gyroscope
// Model units; the level draws both at scale 2 around (0, 0, 304). The
// track passes through the outer ring's opening (radius 13 in the world)
// and stays outside the sphere that the tumbling inner ring sweeps
// (radius 6.4).
bool writeGyroscope(const std::string& dir) {
    Mesh outer = newMesh("OuterRing", "OuterRing");
    torus(outer, 6.85f, 0.35f, 64, 10);
    const bool outerOk = writeObj(dir, "ausen", {outer},
                                  {{"OuterRing", glm::vec3(1.0f), glm::vec3(0.9f, 0.8f, 0.5f), 64.0f,
                                    glm::vec3(0.08f, 0.05f, 0.0f), 1.0f, tex("ring_outer.png")}});
    Mesh inner = newMesh("InnerRing", "InnerRing");
    torus(inner, 3.0f, 0.2f, 48, 8);
    return outerOk && writeObj(dir, "innen", {inner},
                               {{"InnerRing", glm::vec3(1.0f), glm::vec3(0.7f, 0.8f, 1.0f), 64.0f,
                                 glm::vec3(0.0f, 0.04f, 0.10f), 1.0f, tex("ring_inner.png")}});
}

// ---------------------------------------------------------------- cloud
bool writeCloud(const std::string& dir) {
    Mesh m = newMesh("Puff", "Puff");
    quad(m, {-0.5f, -0.5f, 0.0f}, {0.5f, -0.5f, 0.0f}, {0.5f, 0.5f, 0.0f}, {-0.5f, 0.5f, 0.0f});
    return writeObj(dir, "cloud", {m}, {{"Puff", glm::vec3(1.0f), {}, 0.0f, {}, 1.0f, tex("cloud.png")}});
}

// ---------------------------------------------------------------- win text
// "YOU WON!" as blocks of the font, one cube per set cell, with the faces
// between neighbouring cells left out. The level draws it through
// T(0,70,560) Ry(180) Rx(180) S(10), which maps (x, y, z) to
// (-10x, 70 - 10y, 560 + 10z): seen from the track (looking along +z) model
// +x runs left to right and model +y runs downwards, and the face towards
// the player is the model's -z side. So rows go down +y and columns along +x.
bool writeWinText(const std::string& dir) {
    const std::string text = "YOU WON!";
    const float cell = 0.3f, depth = 0.4f;
    const int columns = static_cast<int>(text.size()) * 6 - 1;
    auto filled = [&](int col, int row) {
        if (col < 0 || row < 0 || row >= 7 || col >= columns) return false;
        const int ch = col / 6, k = col % 6;
        if (k == 5) return false;
        const Glyph* g = findGlyph(text[static_cast<size_t>(ch)]);
        return g && g->rows[row][k] == '#';
    };
    // Centre the cells that are set (the "!" uses only its middle column).
    int first = columns, last = 0;
    for (int col = 0; col < columns; ++col)
        for (int row = 0; row < 7; ++row)
            if (filled(col, row)) {
                first = std::min(first, col);
                last = std::max(last, col);
            }
    const float x0 = -0.5f * static_cast<float>(first + last + 1) * cell;
    const float y0 = 1.5f;  // top row 15 units below the anchor height of 70
    Mesh m = newMesh("WinText", "Gold", false);
    for (int row = 0; row < 7; ++row)
        for (int col = 0; col < columns; ++col) {
            if (!filled(col, row)) continue;
            const glm::vec3 lo(x0 + static_cast<float>(col) * cell, y0 + static_cast<float>(row) * cell, -0.5f * depth);
            const glm::vec3 hi = lo + glm::vec3(cell, cell, depth);
            glm::vec3 c[8];
            for (int i = 0; i < 8; ++i) c[i] = {(i & 1) ? hi.x : lo.x, (i & 2) ? hi.y : lo.y, (i & 4) ? hi.z : lo.z};
            auto C = [&](int x, int y, int z) { return c[x + 2 * y + 4 * z]; };
            quad(m, C(1, 0, 0), C(0, 0, 0), C(0, 1, 0), C(1, 1, 0));  // -z: the reading side
            quad(m, C(0, 0, 1), C(1, 0, 1), C(1, 1, 1), C(0, 1, 1));  // +z
            if (!filled(col, row + 1)) quad(m, C(1, 1, 0), C(0, 1, 0), C(0, 1, 1), C(1, 1, 1));
            if (!filled(col, row - 1)) quad(m, C(0, 0, 0), C(1, 0, 0), C(1, 0, 1), C(0, 0, 1));
            if (!filled(col + 1, row)) quad(m, C(1, 0, 1), C(1, 0, 0), C(1, 1, 0), C(1, 1, 1));
            if (!filled(col - 1, row)) quad(m, C(0, 0, 0), C(0, 0, 1), C(0, 1, 1), C(0, 1, 0));
        }
    return writeObj(dir, "winText", {m},
                    {{"Gold", glm::vec3(1.0f, 0.78f, 0.25f), glm::vec3(1.0f, 0.9f, 0.6f), 64.0f,
                      glm::vec3(0.55f, 0.38f, 0.08f), 1.0f, ""}});
}

// ---------------------------------------------------------------- level
// Every mesh is one convex piece, because each collides as its hull.
class LevelBuilder {
public:
    std::vector<Mesh> meshes;

    Mesh& add(const std::string& base, const std::string& material, bool textured = true) {
        char name[64];
        std::snprintf(name, sizeof name, "%s_%02d", base.c_str(), counter++);
        meshes.push_back(newMesh(name, material, textured));
        return meshes.back();
    }

    // Track piece from z0 to z1, top from top0 to top1, half widths hw0 at
    // z0 and hw1 at z1, with optional rails on the +x and -x edges.
    void track(const std::string& material, float z0, float z1, float top0, float top1, float hw0, float hw1,
               float thickness, bool railPlusX, bool railMinusX, float tile = 12.0f) {
        HexUv uv;
        uv.top = {0.0f, 0.0f, 1.0f, 1.0f};
        uv.side = {0.15f, 0.0f, 0.35f, 1.0f};
        uv.end = {0.15f, 0.0f, 0.35f, 1.0f};
        uv.topTile = tile;
        uv.sideTile = tile;
        glm::vec3 c[8];
        for (int i = 0; i < 8; ++i) {
            const bool front = (i & 4) != 0;
            const float hw = front ? hw1 : hw0;
            const float top = front ? top1 : top0;
            c[i] = {(i & 1) ? hw : -hw, (i & 2) ? top : top - thickness, front ? z1 : z0};
        }
        hexahedron(add("Track", material), c, uv);
        if (railPlusX) rail(z0, z1, top0, top1, hw0, hw1, thickness, 1.0f);
        if (railMinusX) rail(z0, z1, top0, top1, hw0, hw1, thickness, -1.0f);
    }

    // A rail standing just outside the track edge on the side `sign`.
    void rail(float z0, float z1, float top0, float top1, float hw0, float hw1, float depth, float sign) {
        // Taller than the player's box, so a body in flight over a crest
        // meets the wall's face rather than its top.
        const float height = 2.5f, width = 0.6f;
        HexUv uv;
        uv.sideTile = 6.0f;
        uv.topTile = 6.0f;
        uv.top = {0.0f, 0.4f, 1.0f, 0.6f};
        glm::vec3 c[8];
        for (int i = 0; i < 8; ++i) {
            const bool front = (i & 4) != 0;
            const float hw = front ? hw1 : hw0;
            const float top = front ? top1 : top0;
            const bool outer = ((i & 1) != 0) == (sign > 0.0f);
            const float x = sign * (outer ? hw + width : hw);
            c[i] = {x, (i & 2) ? top + height : top - depth, front ? z1 : z0};
        }
        hexahedron(add("Rail", "Rail"), c, uv);
    }

    void pillar(float x, float z, float top, float half = 0.9f) {
        HexUv uv;
        uv.side = {0.0f, 0.0f, 1.0f, 1.0f};
        uv.end = {0.0f, 0.0f, 1.0f, 1.0f};
        glm::vec3 c[8];
        for (int i = 0; i < 8; ++i)
            c[i] = {x + ((i & 1) ? half : -half), (i & 2) ? top : -45.0f, z + ((i & 4) ? half : -half)};
        hexahedron(add("Pillar", "Concrete"), c, uv);
    }

    void plainBox(const std::string& base, const std::string& material, const glm::vec3& lo, const glm::vec3& hi,
                  bool textured = true) {
        HexUv uv;
        uv.end = {0.0f, 0.0f, 1.0f, 1.0f};
        uv.side = {0.0f, 0.0f, 1.0f, 1.0f};
        box(add(base, material, textured), lo, hi, uv);
    }

private:
    int counter = 0;
};

// Layout along +z (top surface heights; the player's box is 2 units tall):
//   start pad      z -25..22   y -2   20 wide, back rail, climbable kerbs
//   lamp stretch   z  22..60   y -2   33.6 wide, open edges, lamps at x = +-16.8, z = 43.8,
//                                     the car parked at x = 12.6, z = 27..36
//   funnel         z  60..140  y -2   33.6 -> 16 wide; from here on walled
//   first descent  z 140..165  -2 -> -6
//   straight       z 165..230  y -6   16 wide
//   funnel         z 230..255  16 -> 12 wide
//   second descent z 255..280  -6 -> -9
//   gyroscope      z 280..330  y -9   thin deck through the rings at z = 304
//   climb          z 330..390  -9 -> -5, 12 -> 16 wide
//   finish         z 390..479  y -5   16 wide, goal gate at z = 450, back wall at 478
// plus an island lit by the cyan lamp at (29.85, -11.09, 100.877).
bool writeLevel(const std::string& dir) {
    LevelBuilder lb;

    // Start pad with a back rail and kerbs whose inner slope a steady push
    // climbs, while the nudge of two bodies parting at the start does not.
    lb.track("StartPad", -25.0f, 22.0f, -2.0f, -2.0f, 10.0f, 10.0f, 2.0f, false, false, 15.7f);
    lb.plainBox("StartRail", "Rail", {-10.6f, -4.0f, -25.6f}, {10.6f, -0.6f, -25.0f});
    for (float sign : {1.0f, -1.0f}) {
        // wedge: flat on the pad, rising towards the outer edge
        const std::vector<glm::vec2> outline =
            sign > 0.0f ? std::vector<glm::vec2>{{8.0f, -2.0f}, {10.0f, -2.0f}, {10.0f, -1.2f}}
                        : std::vector<glm::vec2>{{-8.0f, -2.0f}, {-10.0f, -1.2f}, {-10.0f, -2.0f}};
        // e1 = x, e2 = y, extruded along +z in pieces short enough for the
        // stripes to keep their size
        const int pieces = 6;
        const float piece = 47.0f / static_cast<float>(pieces);
        for (int k = 0; k < pieces; ++k)
            prism(lb.add("Kerb", "Rail"), outline, {0.0f, 0.0f, -25.0f + piece * static_cast<float>(k)},
                  {1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, piece, false, {0.0f, 0.0f, 1.0f, 1.0f},
                  {0.0f, 0.0f, 1.0f, 1.0f});
    }

    // Lamp stretch with the green (+x) and red (-x) lamps on its edges.
    lb.track("Track", 22.0f, 60.0f, -2.0f, -2.0f, 16.8f, 16.8f, 2.0f, false, false);
    for (float sign : {1.0f, -1.0f}) {
        const float x = sign * 17.2f;
        lb.plainBox("LampPost", "Metal", {x - 0.2f, -4.0f, 43.6f}, {x + 0.2f, -0.9f, 44.0f}, false);
        const float hx = sign * 16.8f;
        lb.plainBox("LampHead", sign > 0.0f ? "LampGreen" : "LampRed", {hx - 0.35f, -0.85f, 43.45f},
                    {hx + 0.35f, -0.15f, 44.15f}, false);
    }

    // From here on the track is walled. It narrows only gently: a body
    // that slides along a wall into a narrowing at speed is turned, not
    // thrown.
    lb.track("Track", 60.0f, 140.0f, -2.0f, -2.0f, 16.8f, 8.0f, 2.0f, true, true);
    lb.track("Track", 140.0f, 165.0f, -2.0f, -6.0f, 8.0f, 8.0f, 2.0f, true, true);
    lb.track("Track", 165.0f, 230.0f, -6.0f, -6.0f, 8.0f, 8.0f, 2.0f, true, true);
    lb.track("Track", 230.0f, 255.0f, -6.0f, -6.0f, 8.0f, 6.0f, 2.0f, true, true);
    lb.track("Track", 255.0f, 280.0f, -6.0f, -9.0f, 6.0f, 6.0f, 2.0f, true, true);
    // Thin deck through the gyroscope's rings.
    lb.track("Track", 280.0f, 330.0f, -9.0f, -9.0f, 6.0f, 6.0f, 1.0f, true, true);
    lb.track("Track", 330.0f, 390.0f, -9.0f, -5.0f, 6.0f, 8.0f, 2.0f, true, true);
    lb.track("Track", 390.0f, 479.0f, -5.0f, -5.0f, 8.0f, 8.0f, 2.0f, true, true);
    lb.plainBox("BackWall", "Rail", {-8.6f, -7.0f, 478.0f}, {8.6f, -2.0f, 479.0f});

    // Goal: chequered line on the deck and a gate with its banner.
    lb.plainBox("GoalLine", "GoalLine", {-8.0f, -5.3f, 449.4f}, {8.0f, -4.99f, 450.6f});
    for (float sign : {1.0f, -1.0f}) {
        const float x = sign * 9.4f;
        lb.plainBox("GatePost", "Concrete", {x - 0.5f, -7.0f, 449.5f}, {x + 0.5f, 5.5f, 450.5f});
    }
    lb.plainBox("GateBanner", "Gate", {-9.9f, 2.5f, 449.7f}, {9.9f, 5.5f, 450.3f});

    // The car, parked on the green lamp's side of the open stretch.
    {
        const float cx = 12.6f, z0 = 27.0f, z1 = 36.0f, ground = -2.0f;
        HexUv bodyUv;
        bodyUv.top = {0.0f, 0.0f, 1.0f, 1.0f};
        bodyUv.side = {0.0f, 0.0f, 1.0f, 0.3f};
        bodyUv.end = {0.0f, 0.0f, 1.0f, 1.0f};
        box(lb.add("CarBody", "CarPaint"), {cx - 2.2f, ground + 0.5f, z0}, {cx + 2.2f, ground + 2.2f, z1}, bodyUv);
        glm::vec3 cabin[8];
        for (int i = 0; i < 8; ++i) {
            const bool top = (i & 2) != 0;
            const float hw = top ? 1.45f : 1.9f;
            const float za = z0 + (top ? 3.2f : 2.4f), zb = z0 + (top ? 6.4f : 7.4f);
            cabin[i] = {cx + ((i & 1) ? hw : -hw), top ? ground + 3.5f : ground + 2.2f, (i & 4) ? zb : za};
        }
        hexahedron(lb.add("CarCabin", "CarGlass", false), cabin);
        for (float wz : {z0 + 1.6f, z1 - 1.6f})
            for (float side : {-1.0f, 1.0f}) {
                const float xStart = side > 0.0f ? cx + 1.9f : cx - 2.5f;
                prism(lb.add("CarWheel", "Tyre"), circle(0.95f, 16), {xStart, ground + 0.95f, wz}, {0.0f, 1.0f, 0.0f},
                      {0.0f, 0.0f, 1.0f}, 0.6f, true, {0.0f, 0.0f, 1.0f, 1.0f}, {0.0f, 0.0f, 0.05f, 0.05f});
            }
    }

    // Island below the open edge, lit by the cyan lamp.
    {
        HexUv uv;
        uv.top = {0.0f, 0.0f, 1.0f, 1.0f};
        uv.side = {0.0f, 0.0f, 1.0f, 0.3f};
        uv.end = {0.0f, 0.0f, 1.0f, 0.3f};
        uv.topTile = 13.0f;
        box(lb.add("Island", "Island"), {22.0f, -16.0f, 88.0f}, {38.0f, -13.0f, 114.0f}, uv);
        lb.plainBox("IslandLampPost", "Metal", {29.65f, -13.0f, 100.68f}, {30.05f, -11.6f, 101.08f}, false);
        lb.pillar(30.0f, 101.0f, -16.0f, 2.0f);
    }

    // Pillars under the deck.
    for (float z : {-15.0f, 12.0f, 40.0f, 80.0f, 120.0f}) {
        lb.pillar(-6.0f, z, -4.0f);
        lb.pillar(6.0f, z, -4.0f);
    }
    for (float z : {180.0f, 215.0f, 245.0f}) {
        lb.pillar(-4.5f, z, -8.0f);
        lb.pillar(4.5f, z, -8.0f);
    }
    for (float z : {285.0f, 325.0f}) {
        lb.pillar(-3.5f, z, -10.0f);
        lb.pillar(3.5f, z, -10.0f);
    }
    for (float z : {410.0f, 440.0f, 470.0f}) {
        lb.pillar(-5.0f, z, -7.0f);
        lb.pillar(5.0f, z, -7.0f);
    }

    const std::vector<Material> materials = {
        {"StartPad", glm::vec3(1.0f), glm::vec3(0.15f), 16.0f, {}, 1.0f, tex("start.png")},
        {"Track", glm::vec3(1.0f), glm::vec3(0.2f), 24.0f, {}, 1.0f, tex("track.png")},
        {"Rail", glm::vec3(1.0f), glm::vec3(0.3f), 32.0f, {}, 1.0f, tex("rail.png")},
        {"Concrete", glm::vec3(1.0f), glm::vec3(0.05f), 8.0f, {}, 1.0f, tex("concrete.png")},
        {"Island", glm::vec3(1.0f), glm::vec3(0.05f), 8.0f, {}, 1.0f, tex("island.png")},
        {"Metal", glm::vec3(0.35f, 0.37f, 0.40f), glm::vec3(0.8f), 64.0f, {}, 1.0f, ""},
        {"LampGreen", glm::vec3(0.2f, 0.9f, 0.3f), glm::vec3(0.5f), 32.0f, glm::vec3(0.2f, 1.0f, 0.35f), 1.0f, ""},
        {"LampRed", glm::vec3(0.9f, 0.2f, 0.15f), glm::vec3(0.5f), 32.0f, glm::vec3(1.0f, 0.22f, 0.15f), 1.0f, ""},
        {"GoalLine", glm::vec3(1.0f), glm::vec3(0.1f), 16.0f, {}, 1.0f, tex("checker.png")},
        {"Gate", glm::vec3(1.0f), glm::vec3(0.2f), 16.0f, glm::vec3(0.12f), 1.0f, tex("gate.png")},
        {"CarPaint", glm::vec3(1.0f), glm::vec3(0.9f), 96.0f, {}, 1.0f, tex("car.png")},
        {"CarGlass", glm::vec3(0.10f, 0.16f, 0.26f), glm::vec3(0.9f), 128.0f, {}, 1.0f, ""},
        {"Tyre", glm::vec3(1.0f), glm::vec3(0.1f), 8.0f, {}, 1.0f, tex("tyre.png")},
    };
    return writeObj(dir, "New_gameDayFinWithCar", lb.meshes, materials);
}

bool writeTextures(const std::string& dir) {
    bool ok = true;
    ok &= trackTexture().save(dir + "/track.png");
    ok &= startTexture().save(dir + "/start.png");
    ok &= railTexture().save(dir + "/rail.png");
    ok &= concreteTexture().save(dir + "/concrete.png");
    ok &= islandTexture().save(dir + "/island.png");
    ok &= cubeTexture().save(dir + "/cube.png");
    ok &= skyTexture(false).save(dir + "/sky.png");
    ok &= skyTexture(true).save(dir + "/sky_sun.png");
    ok &= cloudTexture().save(dir + "/cloud.png");
    ok &= ballTexture().save(dir + "/ball.png");
    ok &= ringTexture(rgb(0.95f, 0.72f, 0.25f), rgb(0.45f, 0.28f, 0.12f), 12, 101).save(dir + "/ring_outer.png");
    ok &= ringTexture(rgb(0.55f, 0.75f, 0.95f), rgb(0.15f, 0.25f, 0.55f), 8, 102).save(dir + "/ring_inner.png");
    ok &= carTexture().save(dir + "/car.png");
    ok &= tyreTexture().save(dir + "/tyre.png");
    ok &= gateTexture().save(dir + "/gate.png");
    ok &= checkerTexture().save(dir + "/checker.png");
    ok &= fontAtlas().save(dir + "/font.png");
    return ok;
}

}  // namespace

// The icon in the sizes desktops ask for, laid out as the hicolor theme is:
// <dir>/<N>x<N>/apps/quillmere.png.
static int writeIcons(const std::string& dir) {
    ilInit();
    for (int size : {16, 24, 32, 48, 64, 128, 256}) {
        const std::string folder = dir + "/" + std::to_string(size) + "x" + std::to_string(size) + "/apps";
        std::filesystem::create_directories(folder);
        if (!iconImage(size).save(folder + "/quillmere.png")) {
            std::fprintf(stderr, "quillmere-assetgen: could not write the icon into %s (DevIL error 0x%x)\n",
                         folder.c_str(), ilGetError());
            return 1;
        }
    }
    return 0;
}

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--icons") return writeIcons(argv[2]);
    if (argc < 2) {
        std::fprintf(stderr,
                     "usage: quillmere-assetgen <output folder>\n       quillmere-assetgen --icons <hicolor folder>\n");
        return 2;
    }
    const std::string dir = argv[1];
    std::filesystem::create_directories(dir + "/textures");
    std::filesystem::create_directories(dir + "/sounds");

    ilInit();
    if (!writeTextures(dir + "/textures")) {
        std::fprintf(stderr, "quillmere-assetgen: could not write the textures into %s/textures (DevIL error 0x%x)\n",
                     dir.c_str(), ilGetError());
        return 1;
    }
    const bool ok = writeCube(dir) && writeSkybox(dir) && writeSphere(dir) && writeGyroscope(dir) && writeCloud(dir) &&
                    writeWinText(dir) && writeLevel(dir);
    if (!ok) {
        std::fprintf(stderr, "quillmere-assetgen: could not write the models into %s\n", dir.c_str());
        return 1;
    }
    if (!writeSounds(dir)) {
        std::fprintf(stderr, "quillmere-assetgen: could not write the sounds into %s/sounds\n", dir.c_str());
        return 1;
    }
    return 0;
}
