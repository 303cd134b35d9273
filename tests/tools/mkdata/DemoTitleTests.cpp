// The demo scene's title: the text mesh "Kyrel" in the built-in font (DejaVu Sans), drawn in
// its pale yellow with the font's material above the sprite.
#include "tests/tools/mkdata/DemoPlayerPicture.h"

TEST(DemoScene, ThePlayerDrawsTheTitleInTheBuiltInFont)
{
    DemoPlayerPicture picture;
    ASSERT_NO_FATAL_FAILURE(TakeDemoPlayerPicture("title", 3, 3, picture));
    // The text spans about x 295-345, y 72-92 from the top left; glyph pixels are the text's
    // colour over the sky, the gaps between them sky.
    int text = 0, sky = 0;
    for (int y = 68; y < 96; ++y)
        for (int x = 285; x < 355; ++x)
        {
            const uint8_t* p = picture.At(x, y);
            if (p[0] > 180 && p[1] > 170 && p[2] < 170)
                ++text;
            else if (p[2] > p[0] + 40)
                ++sky;
        }
    EXPECT_GT(text, 80) << "no glyph pixels";
    EXPECT_GT(sky, 800) << "the glyphs fill their quads";
    // Nothing of the title outside its place.
    const uint8_t* above = picture.At(320, 40);
    EXPECT_GT(above[2], above[0] + 40);
}
