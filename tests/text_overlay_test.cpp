// The on-screen text drawn for real with the game's program into an
// offscreen target, compared pixel for pixel with the font atlas the asset
// generator wrote: each font pixel becomes an exact square at the scale,
// upright, in the given colour, with nothing in between; backdrops blend;
// the GL state the frame uses is left as it was; a block kept as a panel
// (the key help) lays down the very pixels its quads would.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "GameFixture.h"
#include "Picture.h"
#include "app/Comforts.h"
#include "app/Hud.h"
#include "render/TextOverlay.h"

namespace {

const std::string atlasPath = std::string(QUILLMERE_BINARY_DIR) + "/resources/textures/font.png";

// The atlas as the PNG holds it: row 0 at the top; true where a glyph has ink.
struct Atlas {
    int width = 0, height = 0;
    std::vector<bool> ink;
    bool at(int x, int y) const { return ink[static_cast<size_t>(y * width + x)]; }
};

Atlas loadAtlas() {
    Atlas atlas;
    const testpic::Picture picture = testpic::loadPicture(atlasPath, testpic::Rows::FromTop, 4);
    atlas.width = picture.width;
    atlas.height = picture.height;
    for (int i = 0; i < atlas.width * atlas.height; ++i) atlas.ink.push_back(picture.pixels[i * 4 + 3] > 127);
    return atlas;
}

// RGBA of the target's pixel (x, y), y counted from the top.
struct Pixels {
    std::string data;
    int width, height;
    const unsigned char* at(int x, int y) const {
        return reinterpret_cast<const unsigned char*>(data.data()) + ((height - 1 - y) * width + x) * 4;
    }
};

class TextOverlayTest : public testgl::GlTest {
protected:
    void SetUp() override {
        testgl::GlTest::SetUp();
        ASSERT_NE(gamefix::buildGame(), nullptr);
        resetPlayState();
    }
};

TEST_F(TextOverlayTest, EveryFontPixelIsAnExactSquareOfTheColourAtTheScale) {
    const Atlas atlas = loadAtlas();
    ASSERT_EQ(atlas.width, 96);
    ASSERT_EQ(atlas.height, 48);
    constexpr int W = 160, H = 50, X = 7, Y = 5, Scale = 3;
    // A character outside ASCII shows as '?'.
    const char* const line = "Aq~7\xe9";
    const char* const shown = "Aq~7?";

    testgl::OffscreenTarget target(W, H);
    ASSERT_TRUE(target.complete());
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // The frame may be in wireframe with the depth test on: the text is
    // filled all the same, and both settings survive it.
    glEnable(GL_DEPTH_TEST);
    glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);

    TextOverlay overlay(atlasPath);
    ASSERT_TRUE(overlay.ok());
    overlay.begin(W, H);
    overlay.text(X, Y, line, Scale, glm::vec4(1.0f, 0.6f, 0.2f, 1.0f));
    EXPECT_EQ(overlay.quadCount(), 5);
    overlay.draw(mainShader.get());

    GLint polygonMode[2] = {0, 0};
    glGetIntegerv(GL_POLYGON_MODE, polygonMode);
    EXPECT_EQ(polygonMode[0], GL_LINE);
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);

    const Pixels pixels{target.readPixels(), W, H};
    int inked = 0, wrong = 0;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            bool ink = false;
            const int cx = (x - X) / Scale, cy = (y - Y) / Scale;
            const int glyph = (x - X) / (6 * Scale);
            if (x >= X && y >= Y && cy < 8 && glyph < 5) {
                const int cell = shown[glyph] - 32;
                ink = atlas.at((cell % 16) * 6 + cx % 6, (cell / 16) * 8 + cy);
            }
            const unsigned char* p = pixels.at(x, y);
            const bool match = ink ? (p[0] == 255 && p[1] == 153 && p[2] == 51) : (p[0] == 0 && p[1] == 0 && p[2] == 0);
            inked += ink ? 1 : 0;
            if (!match && ++wrong <= 5)
                ADD_FAILURE() << "pixel " << x << ", " << y << (ink ? " should be ink" : " should be clear") << ": "
                              << int(p[0]) << " " << int(p[1]) << " " << int(p[2]);
        }
    EXPECT_EQ(wrong, 0);
    EXPECT_GT(inked, 5 * 9 * 8) << "every glyph has ink";
}

TEST_F(TextOverlayTest, BackdropsBlendEvenlyAndStayInsideTheirRectangle) {
    constexpr int W = 64, H = 32;
    testgl::OffscreenTarget target(W, H);
    glClearColor(1.0f, 1.0f, 1.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glDisable(GL_BLEND);

    TextOverlay overlay(atlasPath);
    overlay.begin(W, H);
    overlay.box(10, 4, 30, 20, glm::vec4(0.0f, 0.0f, 0.0f, 0.5f));
    overlay.draw(mainShader.get());
    EXPECT_FALSE(glIsEnabled(GL_BLEND)) << "blending is left off as it was";
    glEnable(GL_BLEND);

    const Pixels pixels{target.readPixels(), W, H};
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const bool inside = x >= 10 && x < 30 && y >= 4 && y < 20;
            const unsigned char* p = pixels.at(x, y);
            if (inside)
                EXPECT_NEAR(p[0], 127, 1) << x << ", " << y;
            else
                EXPECT_EQ(p[0], 255) << x << ", " << y;
            if (HasFailure()) return;
        }
}

TEST_F(TextOverlayTest, AMissingAtlasDrawsNothingAndFailsNothing) {
    testing::internal::CaptureStdout();
    TextOverlay overlay("/nonexistent/font.png");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Couldn't load Image: /nonexistent/font.png\n");
    EXPECT_FALSE(overlay.ok());
    overlay.begin(64, 64);
    overlay.text(0, 0, "text", 1, glm::vec4(1.0f));
    EXPECT_EQ(overlay.quadCount(), 0);
    overlay.draw(mainShader.get());
}

// A picture of many colours under the text: cells of opaque boxes.
void paintBackground(TextOverlay& overlay, int w, int h) {
    overlay.begin(w, h);
    int n = 0;
    for (int y = 0; y < h; y += 5)
        for (int x = 0; x < w; x += 7, ++n)
            overlay.box(x, y, x + 7, y + 5,
                        glm::vec4((n * 37 % 256) / 255.0f, (n * 91 % 256) / 255.0f, (n * 53 % 256) / 255.0f, 1.0f));
    overlay.draw(mainShader.get());
}

// The game's blocks: a black backdrop that lets the picture through, a
// heading and lines of ink, inside it.
constexpr int PanelWidth = 48, PanelHeight = 27;
void helpLikeBlock(TextOverlay& overlay, int x, int y, int scale) {
    const glm::vec4 backdrop(0.0f, 0.0f, 0.0f, 0.62f);
    overlay.box(x, y, x + PanelWidth * scale, y + PanelHeight * scale, backdrop);
    overlay.text(x + 3 * scale, y + 3 * scale, "Keys", scale, glm::vec4(1.0f, 0.82f, 0.35f, 1.0f));
    overlay.text(x + 3 * scale, y + 11 * scale, "F1 help", scale, glm::vec4(1.0f));
    overlay.text(x + 3 * scale, y + 19 * scale, "Esc q~", scale, glm::vec4(1.0f));
}

TEST_F(TextOverlayTest, AKeptPanelLaysDownThePixelsItsQuadsWould) {
    constexpr int W = 150, H = 90;
    testgl::OffscreenTarget target(W, H);
    ASSERT_TRUE(target.complete());
    TextOverlay overlay(atlasPath);
    ASSERT_TRUE(overlay.ok());
    // A letter drawn after the block lands over it in both.
    const glm::vec4 green(0.35f, 1.0f, 0.4f, 1.0f);
    struct Case {
        int x, y, scale;
        bool made;  // the panel is drawn again: a move keeps it, another size does not
    };
    for (const Case& c : {Case{4, 6, 1, true}, Case{61, 17, 1, false}, Case{9, 3, 2, true}, Case{33, 20, 2, false}}) {
        paintBackground(overlay, W, H);
        overlay.begin(W, H);
        helpLikeBlock(overlay, c.x, c.y, c.scale);
        overlay.text(c.x + 5, c.y + 5, "A", 1, green);
        overlay.draw(mainShader.get());
        const std::string quads = target.readPixels();

        paintBackground(overlay, W, H);
        overlay.begin(W, H);
        const auto stamp = static_cast<unsigned>(c.scale);
        const int pw = PanelWidth * c.scale, ph = PanelHeight * c.scale;
        EXPECT_EQ(overlay.panelHolds(pw, ph, stamp), !c.made) << "at " << c.x << ", " << c.y << " x" << c.scale;
        if (c.made) {
            overlay.beginPanel();
            helpLikeBlock(overlay, 0, 0, c.scale);
            overlay.endPanel(mainShader.get(), pw, ph, stamp);
            EXPECT_EQ(overlay.quadCount(), 0) << "the panel's quads are not the frame's";
            EXPECT_TRUE(overlay.panelHolds(pw, ph, stamp));
            EXPECT_FALSE(overlay.panelHolds(pw, ph, stamp + 1));
            EXPECT_FALSE(overlay.panelHolds(pw + 1, ph, stamp));
        }
        overlay.panel(c.x, c.y);
        EXPECT_EQ(overlay.quadCount(), 1) << "one quad";
        overlay.text(c.x + 5, c.y + 5, "A", 1, green);
        overlay.draw(mainShader.get());
        GLint bound = -1;
        glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &bound);
        EXPECT_NE(bound, 0) << "the target is bound again after the panel was made";
        const std::string panel = target.readPixels();

        int differ = 0, letter = 0;
        for (std::size_t i = 0; i < quads.size(); i += 4) {
            // The colour: the window shows no alpha.
            differ += quads.compare(i, 3, panel, i, 3) != 0 ? 1 : 0;
            letter += panel[i] == char(89) && panel[i + 1] == char(255) && panel[i + 2] == char(102) ? 1 : 0;
        }
        EXPECT_EQ(differ, 0) << "at " << c.x << ", " << c.y << " x" << c.scale;
        EXPECT_GT(letter, 4) << "the letter after the panel is drawn over it";
    }
}

TEST_F(TextOverlayTest, TheKeyHelpIsDrawnAgainForANewWindowSize) {
    constexpr int W = 1600, H = 900;
    testgl::OffscreenTarget target(W, H);
    ASSERT_TRUE(target.complete());
    comforts.helpShown = true;
    auto hud = [&](int w, int h) {
        glClearColor(0.4f, 0.5f, 0.6f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        drawHud(w, h, 1.0f / 60.0f);
        return target.readPixels();
    };
    releaseHud();
    const std::string small = hud(800, 600);
    const std::string large = hud(1600, 900);
    EXPECT_NE(small, large) << "the help at another scale";
    EXPECT_EQ(hud(800, 600), small) << "back at the first size";
    EXPECT_EQ(hud(800, 600), small) << "and kept there";
    releaseHud();
    EXPECT_EQ(hud(1600, 900), large) << "a fresh overlay draws what the kept panel showed";
    comforts.helpShown = false;
    releaseHud();
}

TEST(TextOverlayLayoutTest, WidthsCountCellsLessTheLastGap) {
    EXPECT_EQ(TextOverlay::textWidth("", 3), 0);
    EXPECT_EQ(TextOverlay::textWidth("a", 1), 5);
    EXPECT_EQ(TextOverlay::textWidth("paused", 2), (6 * 6 - 1) * 2);
}

}  // namespace
