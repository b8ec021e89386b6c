// What embers-particles shows: screenshots of its window, judged against where its camera must
// draw the nozzle, the floor tiles and the decals.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "DemoRun.h"
#include "support/TestFiles.h"
#include "textures/Texture.h"
#include "textures/TextureLoaderRegistry.h"

namespace {

struct Shots {
    Screenshot first;
    Screenshot second;
};

// Two screenshots a second apart, the first that long after the first frame, then Q.
Shots twoShotsASecondApart(float firstAfter) {
    TempDir scratch;
    std::string a = scratch.file("a.ppm");
    std::string b = scratch.file("b.ppm");
    DemoResult run = runDemo(std::vector<std::string>{"drawn", "wait:" + std::to_string(firstAfter),
                                                      "shot:" + a, "wait:1", "shot:" + b, "key:q"});
    EXPECT_EQ(run.status, 0) << run.err;
    return {readScreenshot(a), readScreenshot(b)};
}

// A screenshot that long after the first frame; a loaded machine may take a while to draw it.
Screenshot oneShot(float after) {
    TempDir scratch;
    std::string a = scratch.file("a.ppm");
    DemoResult run = runDemo(
        std::vector<std::string>{"drawn", "wait:" + std::to_string(after), "shot:" + a, "key:q"});
    EXPECT_EQ(run.status, 0) << run.err;
    return readScreenshot(a);
}

struct Point {
    float x, y;
};

Point project(const Vector3& p) {
    Point window{0, 0};
    EXPECT_TRUE(projectToWindow(demoCamera(), p, window.x, window.y));
    return window;
}

// The window row of the floor's far edge: everything above it is background.
int skyStartRow() {
    return static_cast<int>(std::ceil(project(Vector3(10, 0, -2)).y)) + 2;
}

bool differs(const Rgb& a, const Rgb& b) {
    return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b) > 24;
}

TEST(DemoScreen, ShotsASecondApartDifferAroundTheFountainOnly) {
    Shots shots = twoShotsASecondApart(2);
    ASSERT_TRUE(shots.first.valid() && shots.second.valid());
    ASSERT_EQ(shots.first.width, 640);
    ASSERT_EQ(shots.first.height, 480);

    // Only the sparks move, so every changed pixel is a spark in one shot or the other; their
    // middle must lie on the fountain's axis, the vertical through the nozzle.
    Point nozzle = project(demoNozzle());
    long changed = 0;
    double sumX = 0;
    long warm = 0;
    for (int y = 0; y < 480; y++) {
        for (int x = 0; x < 640; x++) {
            Rgb a = shots.first.at(x, y);
            Rgb b = shots.second.at(x, y);
            if (!differs(a, b)) {
                continue;
            }
            changed++;
            sumX += x;
            const Rgb& brighter = a.brightest() > b.brightest() ? a : b;
            warm += brighter.r >= brighter.b ? 1 : 0;
        }
    }
    ASSERT_GT(changed, 2000) << "the sparks did not move";
    EXPECT_NEAR(sumX / changed, nozzle.x, 40);
    EXPECT_GT(warm, changed * 9 / 10) << "changes that are not warm sparks";
}

TEST(DemoScreen, BrightAdditiveSparksOverADarkBackground) {
    // While the first launches (each after a random delay of up to 2.5 s) go on, the nozzle is
    // crowded; once they are over it thins out until the first sparks respawn.
    Screenshot shot = oneShot(1.5f);
    ASSERT_TRUE(shot.valid());

    long background = 0;
    long sky = 0;
    long bright = 0;
    long summed = 0;
    for (int y = skyStartRow(); y < 480; y++) {
        for (int x = 0; x < 640; x++) {
            Rgb c = shot.at(x, y);
            sky++;
            background += c.brightest() < 8 ? 1 : 0;
            bright += c.r > 200 && c.r >= c.g && c.g >= c.b ? 1 : 0;
            // One spark is at most (255, 235, 166) over black; a blue this high needs several
            // sparks added over each other.
            summed += c.b > 235 ? 1 : 0;
        }
    }
    EXPECT_GT(background, sky / 2) << "the background is not the dark clear colour";
    EXPECT_GT(bright, 100) << "no bright sparks";
    EXPECT_GT(summed, 10) << "overlapping sparks do not add up";

    // The nozzle, where the youngest sparks crowd together, is the brightest place of all.
    Point nozzle = project(demoNozzle());
    int hot = 0;
    for (int dy = -8; dy <= 8; dy++) {
        for (int dx = -8; dx <= 8; dx++) {
            int x = static_cast<int>(nozzle.x) + dx;
            int y = static_cast<int>(nozzle.y) + dy;
            hot += shot.contains(x, y) && shot.at(x, y).brightest() > 200 ? 1 : 0;
        }
    }
    EXPECT_GT(hot, 17 * 17 / 2);
}

std::unique_ptr<Texture> demoImage(const char* name) {
    return std::unique_ptr<Texture>(
        loadTextureImage((sourceDir() + "/data/Textures/" + name).c_str()));
}

float luminance(const uint8_t* p) {
    return 0.3f * p[0] + 0.59f * p[1] + 0.11f * p[2];
}
float luminance(const Rgb& c) {
    return 0.3f * c.r + 0.59f * c.g + 0.11f * c.b;
}

const uint8_t* texel(const Texture& image, float s, float t) {
    int x = static_cast<int>((s - std::floor(s)) * image.getWidth());
    int y = static_cast<int>((t - std::floor(t)) * image.getHeight());
    return image.getData() + (static_cast<size_t>(y) * image.getWidth() + x) * 3;
}

bool woodColoured(const Rgb& c) {
    return c.r > c.g + 25 && c.g > c.b + 25;
}

struct Quad {
    Point corners[4];
};

// The decal quad at height z whose corners run from (x0, y0) to (x0 + 2, y0 + 2), as drawn.
Quad projectedDecal(float x0, float y0, float z) {
    return {{project(Vector3(x0, y0, z)), project(Vector3(x0 + 2, y0, z)),
             project(Vector3(x0 + 2, y0 + 2, z)), project(Vector3(x0, y0 + 2, z))}};
}

// How far inside the convex quad the point is, in pixels (negative outside), whichever way round
// its corners go.
float depthInside(const Quad& quad, float x, float y) {
    float inside = 1e9f;
    float outside = 1e9f;
    for (int i = 0; i < 4; i++) {
        Point a = quad.corners[i];
        Point b = quad.corners[(i + 1) % 4];
        float length = std::hypot(b.x - a.x, b.y - a.y);
        float side = ((b.x - a.x) * (y - a.y) - (b.y - a.y) * (x - a.x)) / length;
        inside = std::min(inside, side);
        outside = std::min(outside, -side);
    }
    return std::max(inside, outside);
}

Quad decalQuad(int index) {
    return index == 0 ? projectedDecal(0, 0, -1.5f) : projectedDecal(-2, -2, -1);
}

// Near or behind either decal in the picture.
bool nearADecal(float x, float y, float margin) {
    return depthInside(decalQuad(0), x, y) > -margin || depthInside(decalQuad(1), x, y) > -margin;
}

// Early, before the first sparks come down, the floor and decals are clear to see.
class DemoScene : public testing::Test {
  protected:
    static void SetUpTestSuite() { shot = new Screenshot(oneShot(0.5f)); }
    static void TearDownTestSuite() { delete shot; }
    static Screenshot* shot;
};

Screenshot* DemoScene::shot = nullptr;

TEST_F(DemoScene, FloorShowsTheTileCheckerWhereTheCameraSeesIt) {
    ASSERT_TRUE(shot->valid());
    std::unique_ptr<Texture> tile = demoImage("16.jpg");
    ASSERT_TRUE(tile && tile->getNumComponents() == 3);

    // The floor quad runs from -10 to 10 with its texture repeated ten times: one tile every 2
    // units, its checker squares 1 unit wide. Test the middle of every square in view.
    float light = luminance(texel(*tile, 0.25f, 0.25f));
    float dark = luminance(texel(*tile, 0.75f, 0.25f));
    ASSERT_GT(std::abs(light - dark), 60) << "the tile has no checker to look for";
    int tested = 0;
    int matching = 0;
    for (float wx = -0.5f; wx < 6; wx += 1) {
        for (float wy = -7.5f; wy < 8; wy += 1) {
            float sx, sy;
            if (!projectToWindow(demoCamera(), Vector3(wx, wy, -2), sx, sy) ||
                !shot->contains(static_cast<int>(sx), static_cast<int>(sy)) ||
                nearADecal(sx, sy, 6)) {
                continue;
            }
            float expected = luminance(texel(*tile, (wx + 10) / 2, (wy + 10) / 2));
            float seen = luminance(shot->at(static_cast<int>(sx), static_cast<int>(sy)));
            bool expectLight = expected > (light + dark) / 2;
            bool seenLight = seen > (light + dark) / 2;
            tested++;
            matching += expectLight == seenLight ? 1 : 0;
        }
    }
    ASSERT_GT(tested, 40);
    EXPECT_GT(matching, tested * 9 / 10) << matching << " of " << tested << " squares match";
}

class DemoDecal : public DemoScene, public testing::WithParamInterface<int> {};

TEST_P(DemoDecal, WoodFillsItsQuadAndFloorSurroundsIt) {
    ASSERT_TRUE(shot->valid());
    Quad decal = decalQuad(GetParam());
    Quad other = decalQuad(1 - GetParam());
    const float margin = 4;
    int inside = 0;
    int woodInside = 0;
    double sum = 0;
    double sumSquares = 0;
    int outside = 0;
    int woodOutside = 0;
    for (int y = 0; y < shot->height; y += 2) {
        for (int x = 0; x < shot->width; x += 2) {
            float depth = depthInside(decal, x + 0.5f, y + 0.5f);
            bool nearOther = depthInside(other, x + 0.5f, y + 0.5f) > -margin;
            bool wood = woodColoured(shot->at(x, y));
            if (depth > margin) {
                inside++;
                woodInside += wood ? 1 : 0;
                float level = luminance(shot->at(x, y));
                sum += level;
                sumSquares += level * level;
            } else if (depth < -margin && depth > -40 && !nearOther && y < skyStartRow() - 4) {
                outside++;
                woodOutside += wood ? 1 : 0;
            }
        }
    }
    ASSERT_GT(inside, 200) << "the decal is out of view";
    ASSERT_GT(outside, 200);
    EXPECT_GT(woodInside, inside * 9 / 10) << woodInside << " of " << inside;
    EXPECT_LT(woodOutside, outside / 20) << woodOutside << " of " << outside;
    // The grain shows: one texel stretched over the quad would give a flat colour.
    double mean = sum / inside;
    EXPECT_GT(std::sqrt(sumSquares / inside - mean * mean), 6) << "no grain";
}

INSTANTIATE_TEST_SUITE_P(BothQuads, DemoDecal, testing::Values(0, 1));

}  // namespace
