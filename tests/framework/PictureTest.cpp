// Pictures scaled into panels of another shape.
#include <gtest/gtest.h>

#include <string>

#include "framework/Picture.h"

namespace {

const uint32_t W = 0xFFFFFF;
const uint32_t K = 0x000000;

CPicture Picture(int width, int height, std::vector<uint32_t> pixels)
{
    CPicture picture;
    picture.width = width;
    picture.height = height;
    picture.pixels = std::move(pixels);
    return picture;
}

// The picture as rows of '#' (black), '.' (white) and '+' (anything else).
std::string Drawing(const CPicture& picture)
{
    std::string text;
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            const uint32_t pixel = picture.pixels[static_cast<size_t>(y * picture.width + x)];
            text += pixel == K ? '#' : pixel == W ? '.' : '+';
        }
        text += '\n';
    }
    return text;
}

}  // namespace

// A dot stays a dot in a panel wider (or taller) than the picture, and the
// margins continue the picture's edge instead of stretching the picture.
TEST(Picture, KeepsItsProportionsInAPanelOfAnotherShape)
{
    struct Case {
        const char* name;
        int panelWidth;
        int panelHeight;
        const char* drawing;
    };
    const Case cases[] = {
        {"wider", 9, 3, ".........\n....#....\n.........\n"},
        {"taller", 3, 5, "...\n...\n.#.\n...\n...\n"},
        {"doubled", 6, 6, "......\n......\n..##..\n..##..\n......\n......\n"},
        {"same", 3, 3, "...\n.#.\n...\n"},
    };
    const CPicture dot = Picture(3, 3, {W, W, W, W, K, W, W, W, W});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CPicture fitted = FitPicture(dot, c.panelWidth, c.panelHeight);
        ASSERT_EQ(fitted.width, c.panelWidth);
        ASSERT_EQ(fitted.height, c.panelHeight);
        EXPECT_EQ(Drawing(fitted), c.drawing);
    }
}

// Stripes of two pixels at one and a half times are three pixels each:
// every stripe as wide as the others, none of them blurred.
TEST(Picture, StripesStayEven)
{
    const CPicture stripes = Picture(8, 2, {K, K, W, W, K, K, W, W, K, K, W, W, K, K, W, W});
    EXPECT_EQ(Drawing(FitPicture(stripes, 12, 3)), "###...###...\n###...###...\n###...###...\n");
    // Where a pixel falls on an edge it takes both colours in proportion.
    const CPicture fitted = FitPicture(Picture(2, 1, {K, W}), 3, 2);
    EXPECT_EQ(fitted.pixels, (std::vector<uint32_t>{K, 0x808080, W, K, 0x808080, W}));
}

TEST(Picture, NothingToFitGivesNothing)
{
    EXPECT_TRUE(FitPicture(CPicture(), 10, 10).pixels.empty());
    EXPECT_TRUE(FitPicture(Picture(1, 1, {K}), 0, 10).pixels.empty());
    EXPECT_TRUE(FitPicture(Picture(2, 2, {K}), 4, 4).pixels.empty());
}
