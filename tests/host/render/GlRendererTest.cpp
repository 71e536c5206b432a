// The GPU side on exact inputs: small fixture frames compared with reference images,
// draw-call counts of instanced content, views, fades and bad input.
#include "tests/host/render/GlTestContext.h"

#include <epoxy/gl.h>

#include "host/render/GlMipmaps.h"
#include "host/render/RenderList.h"

namespace {
constexpr int W = 128, H = 96;

struct Frame {
    Framebuffer fb;
    GlRenderer renderer;
    RenderList list;
    Image image;
    Frame() {
        EXPECT_TRUE(fb.create(W, H).ok());
        auto r = renderer.init();
        EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error().message());
    }
    RenderView& camera(Vec3 pos, Vec3 lookAt, float fov = 50) {
        list.views.push_back(makePerspectiveView(pos, math::lookRotation(lookAt - pos), fov,
                                                 float(W) / H, 0.1f, 100));
        list.views.back().clearColor = {0.1f, 0.1f, 0.12f, 1};
        return list.views.back();
    }
    const Image& draw() {
        renderer.render(list, fb.target());
        fb.read(image);
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << "the frame made a GL error";
        return image;
    }
};

// Average colour of a rectangle of the image (y from the top).
Color average(const Image& img, int x0, int y0, int x1, int y1) {
    Color sum{0, 0, 0, 0};
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            sum = sum + img.pixel(x, y);
            ++n;
        }
    return sum * (1.0f / n);
}

std::shared_ptr<Texture> halvesTexture() {
    // Left half red, right half blue: shows which way a sprite is mirrored.
    std::vector<uint8_t> px(16 * 16 * 4);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            uint8_t* p = &px[(y * 16 + x) * 4];
            p[0] = x < 8 ? 230 : 20;
            p[1] = 20;
            p[2] = x < 8 ? 20 : 230;
            p[3] = 255;
        }
    auto t = std::make_shared<Texture>(16, 16, std::move(px), "halves");
    t->filter = Texture::Filter::Nearest;
    return t;
}
} // namespace

TEST_F(GlTest, EveryProgramCompilesAndLinks) {
    GlRenderer r;
    auto ok = r.init();
    ASSERT_TRUE(ok.ok()) << ok.error().message();
    EXPECT_TRUE(r.ready());
    EXPECT_EQ(GlRenderer::programNames().size(), 3u);
}

TEST_F(GlTest, LitCubeMatchesReference) {
    Frame f;
    f.camera({0, 1.6f, -3}, {0, 0, 0});
    auto mat = Material::create(Shader::find("Lit"));
    mat->setColor({0.9f, 0.5f, 0.2f, 1});
    f.list.lights.push_back({LightType::Directional, {}, math::normalize(Vec3{0.5f, -1, 0.8f}),
                             Color::white(), 1.0f, 10});
    f.list.meshes.push_back({Mesh::primitive(PrimitiveKind::Cube).get(), mat.get(),
                             Mat4::trs({0, 0, 0}, math::euler(0, 30, 0), {1.2f, 1.2f, 1.2f})});
    const Image& img = f.draw();
    EXPECT_TRUE(matchesReference(img, "lit_cube"));
    // The faces turned towards the light are brighter than the one turned away.
    Color centre = img.pixel(W / 2, H / 2);
    EXPECT_GT(centre.r, 0.3f);
    EXPECT_EQ(f.renderer.stats().drawCalls, 1);
}

TEST_F(GlTest, EmissiveSphereGlowsWithoutLight) {
    Frame f;
    f.list.ambient = {0, 0, 0, 1};
    f.camera({0, 0, -3}, {0, 0, 0});
    auto glow = Material::create(Shader::find("Emissive"));
    glow->setColor({0.2f, 0.2f, 0.2f, 1});
    glow->setEmissionColor({1.0f, 0.45f, 0.1f, 1});
    auto dull = Material::create(Shader::find("Lit"));
    f.list.meshes.push_back({Mesh::primitive(PrimitiveKind::Sphere).get(), glow.get(),
                             Mat4::trs({-0.7f, 0, 0}, {}, {1, 1, 1})});
    f.list.meshes.push_back({Mesh::primitive(PrimitiveKind::Sphere).get(), dull.get(),
                             Mat4::trs({0.7f, 0, 0}, {}, {1, 1, 1})});
    const Image& img = f.draw();
    EXPECT_TRUE(matchesReference(img, "emissive_sphere"));
    // The camera looks along +Z, so world -X is on the left of the image.
    Color left = average(img, W / 2 - 30, H / 2 - 4, W / 2 - 20, H / 2 + 4);
    Color right = average(img, W / 2 + 20, H / 2 - 4, W / 2 + 30, H / 2 + 4);
    EXPECT_GT(left.r, 0.9f);
    EXPECT_NEAR(left.g, 0.45f, 0.05f);
    EXPECT_LT(right.r, 0.02f) << "no light and no ambient: the lit sphere stays black";
}

TEST_F(GlTest, LineRingMatchesReference) {
    Frame f;
    f.camera({0, 0, -3}, {0, 0, 0});
    auto mat = Material::create(Shader::find("Particles/Additive"));
    std::vector<Vec3> ring;
    for (int i = 0; i < 48; ++i) {
        float a = 2 * math::PI * i / 48;
        ring.push_back({std::cos(a), std::sin(a), 0});
    }
    f.list.addLine(mat.get(), ring, 0.08f, 0.2f, {0, 1, 1, 1}, {1, 0, 1, 1}, true);
    const Image& img = f.draw();
    EXPECT_TRUE(matchesReference(img, "line_ring"));
    // The centre of the ring is empty, the ring itself is drawn all the way round.
    EXPECT_LT(img.pixel(W / 2, H / 2).g, 0.15f);
    int lit = 0;
    for (int i = 0; i < 16; ++i) {
        float a = 2 * math::PI * i / 16;
        // Project the ring point: find the brightest pixel near its expected place.
        float fy = 1 / std::tan(25 * math::DEG2RAD);
        int px = int(W / 2 + std::cos(a) / 3 * fy * H / 2);
        int py = int(H / 2 - std::sin(a) / 3 * fy * H / 2);
        Color c = average(img, px - 1, py - 1, px + 2, py + 2);
        if (c.r + c.g + c.b > 0.6f) ++lit;
    }
    EXPECT_EQ(lit, 16);
    EXPECT_EQ(f.renderer.stats().drawCalls, 1);
}

TEST_F(GlTest, AdditiveParticlesAddUp) {
    Frame f;
    f.list.views.clear();
    RenderView& v = f.camera({0, 0, -3}, {0, 0, 0});
    v.clearColor = {0, 0, 0, 1};
    auto mat = Material::create(Shader::find("Particles/Additive"));
    // Red and green overlap in the middle: additive blending makes yellow there.
    f.list.particles = {{{-0.25f, 0, 0}, 1.2f, {1, 0, 0, 1}, 0},
                        {{0.25f, 0, 0}, 1.2f, {0, 1, 0, 1}, 0},
                        {{0, 0.6f, 0}, 0.5f, {0.2f, 0.2f, 1, 1}, 0}};
    f.list.particleBatches.push_back({mat.get(), 0, 3, 0});
    const Image& img = f.draw();
    EXPECT_TRUE(matchesReference(img, "additive_particles"));
    Color mid = img.pixel(W / 2, H / 2);
    EXPECT_GT(mid.r, 0.5f);
    EXPECT_GT(mid.g, 0.5f);
    EXPECT_LT(mid.b, 0.05f);
    EXPECT_EQ(f.renderer.stats().drawCalls, 1);
    EXPECT_EQ(f.renderer.stats().instances, 3);
}

TEST_F(GlTest, SpriteFlippedByMaterialFlip) {
    Frame f;
    f.camera({0, 0, -3}, {0, 0, 0});
    auto tex = halvesTexture();
    auto plain = Material::create(Shader::find("Sprite"));
    auto flipped = Material::create(Shader::find("Sprite"));
    flipped->setInt("_Flip", -1);
    SpriteItem a;
    a.texture = tex.get();
    a.material = plain.get();
    a.model = Mat4::trs({-0.7f, 0, 0}, {}, {1, 1, 1});
    SpriteItem b = a;
    b.material = flipped.get();
    b.model = Mat4::trs({0.7f, 0, 0}, {}, {1, 1, 1});
    f.list.sprites = {a, b};
    const Image& img = f.draw();
    EXPECT_TRUE(matchesReference(img, "sprite_flip"));
    // The camera looks along +Z, so world +X is on the right of the image. Unflipped,
    // the picture's left half (red) is on the left; flipped, blue is.
    auto at = [&](float worldX) {
        float fy = 1 / std::tan(25 * math::DEG2RAD);
        int px = int(W / 2 + worldX / 3 * fy * H / 2);
        return img.pixel(px, H / 2);
    };
    Color plainLeft = at(-0.7f - 0.25f), plainRight = at(-0.7f + 0.25f);
    Color flipLeft = at(0.7f - 0.25f), flipRight = at(0.7f + 0.25f);
    EXPECT_GT(plainLeft.r, 0.7f);
    EXPECT_GT(plainRight.b, 0.7f);
    EXPECT_GT(flipLeft.b, 0.7f);
    EXPECT_GT(flipRight.r, 0.7f);
    EXPECT_EQ(f.renderer.stats().drawCalls, 1) << "one texture: one instanced draw";
}

TEST_F(GlTest, TransparentItemsBlendBackToFront) {
    Frame f;
    RenderView& v = f.camera({0, 0, -3}, {0, 0, 0});
    v.clearColor = {0, 0, 0, 1};
    auto red = Material::create(Shader::find("Unlit/Transparent"));
    red->setColor({1, 0, 0, 0.5f});
    auto green = Material::create(Shader::find("Unlit/Transparent"));
    green->setColor({0, 1, 0, 0.5f});
    const Mesh* quad = Mesh::primitive(PrimitiveKind::Quad).get();
    // Listed near first: the renderer must still draw the far one first.
    f.list.meshes.push_back({quad, green.get(), Mat4::trs({0, 0, 0}, {}, {2, 2, 1})});
    f.list.meshes.push_back({quad, red.get(), Mat4::trs({0, 0, 1}, {}, {2, 2, 1})});
    Color c = f.draw().pixel(W / 2, H / 2);
    // Far red at half over black, then near green at half over that.
    EXPECT_NEAR(c.r, 0.25f, 0.02f);
    EXPECT_NEAR(c.g, 0.5f, 0.02f);
}

// A white cube turned 20 degrees on black: single-sample, its edges are hard steps;
// multisampled, the target resolves to partly covered pixels along them.
TEST_F(GlTest, MultisampledTargetSmoothsEdges) {
    for (int samples : {1, 4}) {
        SCOPED_TRACE(samples);
        Framebuffer fb;
        ASSERT_TRUE(fb.create(W, H, samples).ok());
        EXPECT_EQ(fb.samples(), samples);
        GlRenderer r;
        ASSERT_TRUE(r.init().ok());
        RenderList list;
        list.views.push_back(makePerspectiveView({0, 0, -3}, {}, 50, float(W) / H, 0.1f, 100));
        list.views.back().clearColor = {0, 0, 0, 1};
        auto white = Material::create(Shader::find("Unlit"));
        list.meshes.push_back({Mesh::primitive(PrimitiveKind::Cube).get(), white.get(),
                               Mat4::trs({0, 0, 0}, math::euler(0, 0, 20), {1, 1, 1})});
        r.render(list, fb.target());
        Image img;
        fb.read(img);
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        int partial = 0, full = 0;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                float v = img.pixel(x, y).r;
                partial += v > 0.15f && v < 0.85f;
                full += v >= 0.85f;
            }
        EXPECT_GT(full, 400) << "the cube is drawn";
        if (samples == 1)
            EXPECT_EQ(partial, 0);
        else
            EXPECT_GT(partial, 60) << "edge pixels blend cube and background";
    }
}

// A red item of each blended kind and a 90 %-opaque blue cube on the axis of the view,
// one behind the other both ways round: whatever the kinds, the nearer one covers.
TEST_F(GlTest, BlendedKindsSortTogetherByDepth) {
    enum Kind { SPRITE, LINE, PARTICLE, ADDITIVE_CUBE };
    struct Case {
        const char* name;
        Kind kind;
        float redZ, blueZ;
    };
    const Case cases[] = {
        {"sprite behind cube", SPRITE, 10, 4},    {"sprite before cube", SPRITE, 4, 10},
        {"line behind cube", LINE, 10, 4},        {"line before cube", LINE, 4, 10},
        {"particles behind cube", PARTICLE, 10, 4}, {"particles before cube", PARTICLE, 4, 10},
        {"additive cube behind cube", ADDITIVE_CUBE, 10, 4},
    };
    auto blueMat = Material::create(Shader::find("Unlit/Transparent"));
    blueMat->setColor({0, 0, 1, 0.9f});
    auto spriteMat = Material::create(Shader::find("Sprite"));
    auto lineMat = Material::create(Shader::find("Unlit/Transparent"));
    auto particleMat = Material::create(Shader::find("Particles/Alpha"));
    auto addMat = Material::create(Shader::find("Particles/Additive"));
    auto solid = std::make_shared<Texture>(1, 1, std::vector<uint8_t>{255, 255, 255, 255}, "solid");
    particleMat->setTexture(solid);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Frame f;
        RenderView& v = f.camera({0, 0, 0}, {0, 0, 1});
        v.clearColor = {0, 0, 0, 1};
        f.list.meshes.push_back({Mesh::primitive(PrimitiveKind::Cube).get(), blueMat.get(),
                                 Mat4::trs({0, 0, c.blueZ}, {}, {1.5f, 1.5f, 0.2f})});
        // Each red item is at least as big on screen as the cube in front of it.
        float s = 3.0f * c.redZ / 4;
        switch (c.kind) {
        case SPRITE: {
            SpriteItem it;
            it.material = spriteMat.get();
            it.color = {1, 0, 0, 1};
            it.model = Mat4::trs({0, 0, c.redZ}, {}, {s, s, 1});
            f.list.sprites.push_back(it);
            break;
        }
        case LINE:
            f.list.addLine(lineMat.get(), {{-s, 0, c.redZ}, {s, 0, c.redZ}}, s, s, {1, 0, 0, 1}, {1, 0, 0, 1},
                           false);
            break;
        case PARTICLE:
            f.list.particles = {{{0, 0, c.redZ}, s, {1, 0, 0, 1}, 0}};
            f.list.particleBatches.push_back({particleMat.get(), 0, 1, 0});
            break;
        case ADDITIVE_CUBE:
            addMat->setColor({1, 0, 0, 1});
            f.list.meshes.push_back({Mesh::primitive(PrimitiveKind::Cube).get(), addMat.get(),
                                     Mat4::trs({0, 0, c.redZ}, {}, {s, s, 0.2f})});
            break;
        }
        const Image& img = f.draw();
        Color mid = average(img, W / 2 - 3, H / 2 - 3, W / 2 + 3, H / 2 + 3);
        if (c.blueZ < c.redZ) {
            // Blue over red: 0.9 blue, 0.1 of the red behind.
            EXPECT_NEAR(mid.b, 0.9f, 0.03f);
            EXPECT_NEAR(mid.r, 0.1f, 0.03f);
        } else {
            EXPECT_GT(mid.r, 0.97f);
            EXPECT_LT(mid.b, 0.03f);
        }
    }
}

TEST_F(GlTest, ViewSettings) {
    // Sky: brighter towards the top colour above the horizon, the bottom colour below.
    {
        Frame f;
        RenderView& v = f.camera({0, 0, 0}, {0, 0, 1}, 90);
        v.clear = ClearMode::Sky;
        v.skyTop = {0, 0, 1, 1};
        v.skyHorizon = {1, 1, 1, 1};
        v.skyBottom = {1, 0, 0, 1};
        const Image& img = f.draw();
        Color top = img.pixel(W / 2, 1), horizon = img.pixel(W / 2, H / 2), bottom = img.pixel(W / 2, H - 2);
        EXPECT_GT(top.b, top.r + 0.3f);
        EXPECT_GT(horizon.g, 0.75f);
        EXPECT_GT(bottom.r, bottom.b + 0.3f);
    }
    // Culling mask: a view draws only the layers it asks for.
    {
        Frame f;
        RenderView& v = f.camera({0, 0, -3}, {0, 0, 0});
        v.cullingMask = ~(1u << 5);
        auto m = Material::create(Shader::find("Unlit"));
        f.list.meshes.push_back({Mesh::primitive(PrimitiveKind::Cube).get(), m.get(), Mat4::identity(), 5});
        EXPECT_LT(f.draw().pixel(W / 2, H / 2).r, 0.2f);
        f.list.meshes[0].layer = 4;
        EXPECT_GT(f.draw().pixel(W / 2, H / 2).r, 0.9f);
    }
    // A point light lights what is in range and nothing beyond it.
    {
        Frame f;
        f.list.ambient = {0, 0, 0, 1};
        f.camera({0, 0, -6}, {0, 0, 0});
        auto m = Material::create(Shader::find("Lit"));
        f.list.lights.push_back({LightType::Point, {-1.5f, 0, -1.5f}, {}, Color::white(), 2, 2.5f});
        f.list.meshes.push_back({Mesh::primitive(PrimitiveKind::Cube).get(), m.get(), Mat4::trs({-1.5f, 0, 0}, {}, {1, 1, 1})});
        f.list.meshes.push_back({Mesh::primitive(PrimitiveKind::Cube).get(), m.get(), Mat4::trs({1.5f, 0, 0}, {}, {1, 1, 1})});
        const Image& img = f.draw();
        float fy = 1 / std::tan(25 * math::DEG2RAD);
        int nearX = int(W / 2 - 1.5f / 5.5f * fy * H / 2), farX = int(W / 2 + 1.5f / 5.5f * fy * H / 2);
        EXPECT_GT(img.pixel(nearX, H / 2).r, 0.3f);
        EXPECT_LT(img.pixel(farX, H / 2).r, 0.01f);
    }
}

TEST_F(GlTest, SameInputSameImageAndTextureChangesShow) {
    Frame f;
    f.camera({0, 0, -3}, {0, 0, 0});
    auto tex = Texture::solid({1, 0, 0, 1});
    auto m = Material::create(Shader::find("Unlit"));
    m->setTexture(tex);
    f.list.meshes.push_back({Mesh::primitive(PrimitiveKind::Sphere).get(), m.get(), Mat4::identity()});
    Image first = f.draw();
    Image second = f.draw();
    EXPECT_EQ(first.rgba, second.rgba) << "rendering is deterministic";
    EXPECT_GT(first.pixel(W / 2, H / 2).r, 0.95f);
    // New pixels in the same texture are uploaded on the next frame.
    tex->setPixels(1, 1, {0, 0, 255, 255});
    Color c = f.draw().pixel(W / 2, H / 2);
    EXPECT_LT(c.r, 0.05f);
    EXPECT_GT(c.b, 0.95f);
}

TEST_F(GlTest, BadItemsAreSkippedNotDrawnWrong) {
    Frame f;
    f.camera({0, 0, -3}, {0, 0, 0});
    // Items pointing past their lists, an empty mesh, a one-point line: nothing crashes,
    // nothing is drawn for them.
    static const Mesh empty({}, {}, "empty");
    f.list.meshes.push_back({&empty, nullptr, Mat4::identity()});
    f.list.meshes.push_back({nullptr, nullptr, Mat4::identity()});
    f.list.lines.push_back({nullptr, 5, 10, false, 0});
    f.list.particleBatches.push_back({nullptr, 3, 100, 0});
    f.list.addLine(nullptr, {{0, 0, 0}}, 1, 1, Color::white(), Color::white(), false);
    f.draw();
    EXPECT_EQ(f.renderer.stats().drawCalls, 0);
    // Mesh indices beyond the vertices are dropped when the mesh is made.
    Mesh m({{{0, 0, 0}, {0, 0, -1}, {}}, {{1, 0, 0}, {0, 0, -1}, {}}, {{0, 1, 0}, {0, 0, -1}, {}}},
           {0, 1, 2, 0, 1, 7}, "partly bad");
    EXPECT_EQ(m.triangleCount(), 1u);
}

TEST_F(GlTest, BlendPropertyMixesTowardsBlendColor) {
    Frame f;
    f.camera({0, 0, -3}, {0, 0, 0});
    auto m = Material::create(Shader::find("Unlit"));
    m->setColor({0, 0, 1, 1});
    f.list.meshes.push_back({Mesh::primitive(PrimitiveKind::Cube).get(), m.get(), Mat4::identity()});
    struct Case {
        float blend;
        Color blendColor, expected;
    } cases[] = {
        {0, Color::white(), {0, 0, 1, 1}},
        {0.5f, Color::white(), {0.5f, 0.5f, 1, 1}},
        {1, Color::red(), {1, 0, 0, 1}},
        {2, Color::red(), {1, 0, 0, 1}}, // clamped
    };
    for (const Case& c : cases) {
        m->setFloat("_Blend", c.blend);
        m->setColor("_BlendColor", c.blendColor);
        Color got = f.draw().pixel(W / 2, H / 2);
        EXPECT_NEAR(got.r, c.expected.r, 0.01f) << "blend " << c.blend;
        EXPECT_NEAR(got.g, c.expected.g, 0.01f) << "blend " << c.blend;
        EXPECT_NEAR(got.b, c.expected.b, 0.01f) << "blend " << c.blend;
    }
}

// Nine cubes in a row, each with a point light just in front of it that reaches only
// that cube: with n lights the first min(n, 8) cubes are lit and the rest stay dark,
// whatever the count (the renderer picks a program per number of lights).
TEST_F(GlTest, EveryLightCountLightsItsOwnCubes) {
    constexpr int kCubes = 9;
    auto cubeX = [](int k) { return -6.0f + 1.5f * static_cast<float>(k); };
    // Centre pixel of cube k's front face (z = -0.4, seen from z = -12).
    auto pixelX = [&](int k) {
        float half = 11.6f * std::tan(25 * math::DEG2RAD) * static_cast<float>(W) / H;
        return static_cast<int>(W / 2 + cubeX(k) / half * (W / 2));
    };
    // The row in a dark frame, in a grey lit material (which must outlive the draw).
    auto row = [&](Frame& f) {
        f.list.ambient = {0, 0, 0, 1};
        f.camera({0, 0, -12}, {0, 0, 0}).clearColor = {0, 0, 0, 1};
        auto m = Material::create(Shader::find("Lit"));
        m->setColor({0.8f, 0.8f, 0.8f, 1});
        for (int k = 0; k < kCubes; ++k)
            f.list.meshes.push_back({Mesh::primitive(PrimitiveKind::Cube).get(), m.get(),
                                     Mat4::trs({cubeX(k), 0, 0}, {}, {0.8f, 0.8f, 0.8f})});
        return m;
    };
    for (int lights : {0, 1, 4, 8, 9}) {
        Frame f;
        const auto m = row(f);
        for (int k = 0; k < lights; ++k)
            f.list.lights.push_back({LightType::Point, {cubeX(k), 0, -1.0f}, {}, Color::white(), 4, 1.2f});
        const Image& img = f.draw();
        for (int k = 0; k < kCubes; ++k) {
            float r = img.pixel(pixelX(k), H / 2).r;
            if (k < std::min(lights, 8)) EXPECT_GT(r, 0.5f) << lights << " lights, cube " << k;
            else EXPECT_LT(r, 0.02f) << lights << " lights, cube " << k;
        }
    }
    // A directional light and point lights in one frame: the directional one lights
    // every cube's front face, the point light adds to its own cube only.
    Frame f;
    const auto m = row(f);
    f.list.lights.push_back({LightType::Directional, {}, {0, 0, 1}, Color::white(), 0.4f, 10});
    f.list.lights.push_back({LightType::Point, {cubeX(3), 0, -1.0f}, {}, Color::white(), 4, 1.2f});
    const Image& img = f.draw();
    for (int k = 0; k < kCubes; ++k) {
        float r = img.pixel(pixelX(k), H / 2).r;
        // 0.8 albedo x 0.4 light, face on, plus a little highlight.
        if (k == 3) EXPECT_GT(r, 0.9f) << "cube " << k;
        else EXPECT_TRUE(r > 0.3f && r < 0.45f) << "cube " << k << ": " << r;
    }
}

// The sky fills only what no opaque surface covers, and blended surfaces in front of it
// blend with it.
TEST_F(GlTest, SkyBehindOpaqueAndUnderBlended) {
    Frame f;
    RenderView& v = f.camera({0, 0, -3}, {0, 0, 0});
    v.clear = ClearMode::Sky;
    v.skyTop = v.skyHorizon = v.skyBottom = {0, 1, 0, 1};
    auto red = Material::create(Shader::find("Unlit"));
    red->setColor({1, 0, 0, 1});
    auto blue = Material::create(Shader::find("Unlit/Transparent"));
    blue->setColor({0, 0, 1, 0.5f});
    const Mesh* quad = Mesh::primitive(PrimitiveKind::Quad).get();
    f.list.meshes.push_back({quad, red.get(), Mat4::trs({0, 0, 0}, {}, {1, 1, 1})});
    f.list.meshes.push_back({quad, blue.get(), Mat4::trs({-1.5f, 0, -0.5f}, {}, {1, 1, 1})});
    const Image& img = f.draw();
    Color centre = img.pixel(W / 2, H / 2), corner = img.pixel(W - 3, 2);
    EXPECT_GT(centre.r, 0.97f);
    EXPECT_LT(centre.g, 0.03f);
    EXPECT_LT(corner.r, 0.03f);
    EXPECT_GT(corner.g, 0.97f);
    // The blue quad on the left, over the sky only: half blue, half green.
    float half = 2.5f * std::tan(25 * math::DEG2RAD) * static_cast<float>(W) / H;
    Color over = img.pixel(static_cast<int>(W / 2 - 1.5f / half * (W / 2)), H / 2);
    EXPECT_NEAR(over.b, 0.5f, 0.03f);
    EXPECT_NEAR(over.g, 0.5f, 0.03f);
    EXPECT_LT(over.r, 0.03f);
}

// The smaller levels of a texture are made on the CPU: each pixel the rounded average of
// the 2 x 2 it covers, odd and 1-pixel sides repeating their last row or column.
TEST(Mipmaps, HalvingAveragesEachTwoByTwo) {
    struct Case {
        const char* what;
        int w, h;
        std::vector<uint8_t> in;
        int outW, outH;
        std::vector<uint8_t> out;
    } cases[] = {
        {"2x2 to 1x1, rounded", 2, 2, {0, 10, 255, 1, 1, 20, 255, 1, 2, 30, 0, 1, 3, 41, 0, 2}, 1, 1, {2, 25, 128, 1}},
        {"4x1 keeps one row", 4, 1, {0, 0, 0, 0, 100, 0, 0, 0, 200, 0, 0, 0, 250, 0, 0, 0}, 2, 1,
         {50, 0, 0, 0, 225, 0, 0, 0}},
        {"3x2: the odd column is its own pair", 3, 2,
         {0, 0, 0, 0, 40, 0, 0, 0, 80, 0, 0, 0, 0, 0, 0, 0, 40, 0, 0, 0, 80, 0, 0, 0}, 1, 1, {20, 0, 0, 0}},
        {"1x1 stays", 1, 1, {9, 8, 7, 6}, 1, 1, {9, 8, 7, 6}},
    };
    for (const Case& c : cases) {
        int w = 0, h = 0;
        std::vector<uint8_t> out = halveRgba(c.in.data(), c.w, c.h, w, h);
        EXPECT_EQ(w, c.outW) << c.what;
        EXPECT_EQ(h, c.outH) << c.what;
        EXPECT_EQ(out, c.out) << c.what;
    }
}

// A fine red and blue checkerboard seen from far away shows its average (purple) rather
// than whichever texel a pixel centre happens to hit, square or not.
TEST_F(GlTest, MinifiedTextureShowsItsAverage) {
    for (auto [tw, th] : {std::pair{64, 64}, std::pair{48, 20}}) {
        std::vector<uint8_t> px(static_cast<size_t>(tw) * th * 4);
        for (int y = 0; y < th; ++y)
            for (int x = 0; x < tw; ++x) {
                uint8_t* p = &px[(static_cast<size_t>(y) * tw + x) * 4];
                bool red = (x + y) % 2 == 0;
                p[0] = red ? 255 : 0;
                p[1] = 0;
                p[2] = red ? 0 : 255;
                p[3] = 255;
            }
        auto tex = std::make_shared<Texture>(tw, th, std::move(px), "checks");
        Frame f;
        f.camera({0, 0, -3}, {0, 0, 0}).clearColor = {0, 0, 0, 1};
        auto m = Material::create(Shader::find("Unlit"));
        m->setTexture(tex);
        // About 12 pixels across: several texels per pixel.
        f.list.meshes.push_back({Mesh::primitive(PrimitiveKind::Quad).get(), m.get(), Mat4::trs({0, 0, 0}, {}, {0.3f, 0.3f, 1})});
        Color c = average(f.draw(), W / 2 - 2, H / 2 - 2, W / 2 + 2, H / 2 + 2);
        EXPECT_NEAR(c.r, 0.5f, 0.12f) << tw << "x" << th;
        EXPECT_NEAR(c.b, 0.5f, 0.12f) << tw << "x" << th;
    }
}

// Meshes no view can see are not drawn at all; one that pokes into a view is, and so is
// one that only the second of two eye views sees.
TEST_F(GlTest, MeshesOutsideEveryViewAreSkipped) {
    struct Case {
        const char* what;
        Vec3 at;
        bool stereo;
        bool drawn;
    } cases[] = {
        {"in front", {0, 0, 0}, false, true},
        {"behind the camera", {0, 0, -8}, false, false},
        {"far to the side", {30, 0, 0}, false, false},
        {"straddling the left edge", {-1.8f, 0, 0}, false, true},
        {"beyond the far plane", {0, 0, 120}, false, false},
        {"seen by the right eye only", {3.0f, 0, 0}, true, true},
        {"seen by neither eye", {7.0f, 0, 0}, true, false},
    };
    const Mesh* cube = Mesh::primitive(PrimitiveKind::Cube).get();
    for (const Case& c : cases) {
        Frame f;
        if (c.stereo) {
            // Two eyes side by side, each with half the image, 3 units apart.
            for (float x : {-1.5f, 1.5f}) {
                RenderView& v = f.camera({x, 0, -3}, {x, 0, 0});
                v.viewport = {x < 0 ? 0.0f : 0.5f, 0, 0.5f, 1};
            }
        } else {
            f.camera({0, 0, -3}, {0, 0, 0});
        }
        auto m = Material::create(Shader::find("Unlit"));
        f.list.meshes.push_back({cube, m.get(), Mat4::trs(c.at, {}, {1, 1, 1})});
        f.draw();
        EXPECT_EQ(f.renderer.stats().triangles, c.drawn ? 12 * (c.stereo ? 2 : 1) : 0) << c.what;
    }
}

// The primitive sphere draws with fewer triangles the fewer pixels it covers, and still
// covers them.
TEST_F(GlTest, DistantSpheresDrawWithFewerTriangles) {
    const Mesh* sphere = Mesh::primitive(PrimitiveKind::Sphere).get();
    struct Case {
        float distance;
        int level;
    } cases[] = {{2, 0}, {3.5f, 1}, {8, 2}, {20, 3}};
    for (const Case& c : cases) {
        Frame f;
        f.camera({0, 0, -c.distance}, {0, 0, 0}).clearColor = {0, 0, 0, 1};
        auto m = Material::create(Shader::find("Unlit"));
        f.list.meshes.push_back({sphere, m.get(), Mat4::identity()});
        const Image& img = f.draw();
        EXPECT_EQ(f.renderer.stats().triangles, static_cast<int>(Mesh::sphereDetail(c.level)->triangleCount()))
            << "at " << c.distance;
        EXPECT_GT(img.pixel(W / 2, H / 2).r, 0.9f) << "at " << c.distance;
    }
    EXPECT_EQ(Mesh::sphereDetail(0).get(), sphere);
    EXPECT_GT(Mesh::sphereDetail(0)->triangleCount(), Mesh::sphereDetail(1)->triangleCount());
    EXPECT_GT(Mesh::sphereDetail(1)->triangleCount(), Mesh::sphereDetail(2)->triangleCount());
    EXPECT_GT(Mesh::sphereDetail(2)->triangleCount(), Mesh::sphereDetail(3)->triangleCount());
}
