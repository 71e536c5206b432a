// UI drawing: quads built from widgets, and offscreen renders of filled images and text.
#include "UiTestWorld.h"

#include <array>

#include "host/core/Log.h"
#include "host/platform/egl/EglContext.h"
#include "host/render/GlRenderer.h"
#include "host/render/RenderSubsystem.h"
#include "host/render/UiPass.h"
#include "host/ui/Font.h"
#include "host/ui/Text.h"

namespace {
struct Gl {
    std::unique_ptr<EglContext> ctx;
    Gl() {
        auto c = EglContext::create();
        if (c) ctx = std::move(*c);
    }
};

// Share of pixels in a row band whose red channel is bright.
float coverage(const ::Image& img, int x0, int x1, int y0, int y1) {
    int lit = 0, n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x, ++n) lit += img.pixel(x, y).r > 0.5f;
    return n ? static_cast<float>(lit) / static_cast<float>(n) : 0;
}
} // namespace

TEST(Utf8, MalformedBytesBecomeReplacementGlyphs) {
    struct Case { std::string in; std::vector<uint32_t> want; };
    const Case cases[] = {
        {"ab", {'a', 'b'}},
        {"\xC3\xA9", {0xE9}},
        {"\xE2\x82\xAC", {0x20AC}},
        {"\xF0\x9F\x8E\xB5", {0x1F3B5}},
        {"a\xFF" "b", {'a', 0xFFFD, 'b'}},
        {"\xC3", {0xFFFD}},                 // truncated
        {"\xC0\xAF", {0xFFFD, 0xFFFD}},     // overlong
        {"\xED\xA0\x80", {0xFFFD, 0xFFFD, 0xFFFD}}, // surrogate
    };
    for (const Case& c : cases) EXPECT_EQ(Font::decodeUtf8(c.in), c.want) << c.in;
}

TEST(FontTest, MissingFontLogsOnceAndFallsBack) {
    LogCapture cap;
    auto f = Font::get("/nonexistent/font.ttf");
    EXPECT_TRUE(f->valid());
    EXPECT_EQ(cap.count("/nonexistent/font.ttf"), 1);
    EXPECT_GT(f->measure("hello", 24), 20.0f);
    EXPECT_GT(f->measure("\xFF\xFE", 24), 0.0f); // invalid bytes measure as glyphs, no crash
}

TEST(TextLayout, WrapsAtSpacesWithinTheWidth) {
    UiWorld w;
    SceneObject* o = w.element("T", nullptr, {0, 0}, {0, 0}, {0, 0}, {10, 10}, false);
    Text* t = o->addComponent<Text>();
    t->text = "one two three four\nfive";
    t->fontSize = 20;
    float wide = t->resolvedFont()->measure("one two three four", 20);
    EXPECT_EQ(t->layoutLines(wide + 1).size(), 2u);
    auto narrow = t->layoutLines(wide * 0.6f);
    EXPECT_GE(narrow.size(), 3u);
    for (auto& l : narrow) EXPECT_LE(t->resolvedFont()->measure(l, 20), wide * 0.6f + 1e-3f);
}

TEST(UiDraw, FilledImageAtZeroHalfAndFull) {
    Gl gl;
    if (!gl.ctx) GTEST_SKIP() << "no EGL context";
    UiPass pass;
    ASSERT_TRUE(pass.init().ok());
    Framebuffer fb;
    ASSERT_TRUE(fb.create(200, 100).ok());
    UiWorld w;
    Camera::setOutputSize(200, 100);
    struct Case { FillMethod method; float amount; float left, right, bottom, top; };
    const Case cases[] = {
        {FillMethod::Horizontal, 0.0f, 0, 0, 0, 0},
        {FillMethod::Horizontal, 0.5f, 1, 0, 0.5f, 0.5f},
        {FillMethod::Horizontal, 1.0f, 1, 1, 1, 1},
        {FillMethod::Vertical, 0.5f, 0.5f, 0.5f, 1, 0},
        {FillMethod::Radial360, 0.5f, 1, 0, 0.5f, 0.5f}, // from the bottom, clockwise: left half
    };
    SceneObject* o = w.element("Fill", nullptr, {0, 0}, {1, 1}, {0, 0}, {0, 0});
    UiImage* img = o->getComponent<UiImage>();
    img->color = Color::red();
    img->type = ImageType::Filled;
    for (const Case& c : cases) {
        img->fillMethod = c.method;
        img->fillAmount = c.amount;
        UiSubsystem::layout(*w.scene);
        UiDrawList screen, world;
        screen.rect({0, 0}, {200, 100}, Color::black()); // clears what the last case drew
        UiSubsystem::build(*w.scene, screen, world);
        pass.drawScreen(screen, fb.target());
        ::Image out;
        fb.read(out);
        // Quadrant coverage; image rows are top first.
        EXPECT_NEAR(coverage(out, 5, 95, 5, 95), c.left, 0.1) << static_cast<int>(c.method) << " " << c.amount;
        EXPECT_NEAR(coverage(out, 105, 195, 5, 95), c.right, 0.1);
        EXPECT_NEAR(coverage(out, 5, 195, 55, 95), c.bottom, 0.1);
        EXPECT_NEAR(coverage(out, 5, 195, 5, 45), c.top, 0.1);
    }
    Camera::setOutputSize(1280, 720);
}

TEST(UiDraw, TextAndOverlayCommandsProduceQuads) {
    UiWorld w;
    SceneObject* o = w.element("T", nullptr, {0, 0}, {1, 1}, {0, 0}, {0, 0}, false);
    Text* t = o->addComponent<Text>();
    t->text = "beat";
    UiSubsystem::layout(*w.scene);
    UiDrawList screen, world;
    UiSubsystem::build(*w.scene, screen, world);
    EXPECT_EQ(screen.vertices.size(), 4u * 6u);
    EXPECT_TRUE(world.empty());
}

TEST(UiDraw, ScreenCanvasHangsOnAPanelInFrontOfTheHeadInHeadsetFrames) {
    // A headset frame has no screen: screen canvases go on a panel 1.5 m ahead of the
    // head, 1.6 m wide (tangents 0.53 across, 0.3 up), drawn in both eyes over the scene.
    Gl gl;
    if (!gl.ctx) GTEST_SKIP() << "no EGL context";
    UiWorld w;
    RenderSubsystem::Options o;
    o.eyeFramesOnly = true;
    auto rs = std::make_unique<RenderSubsystem>(gl.ctx.get(), o);
    ASSERT_TRUE(rs->init().ok());
    RenderSubsystem* render = rs.get();
    w.engine.addSubsystem(std::move(rs));
    SceneObject* camObj = w.scene->createObject("Main Camera");
    camObj->setTag("MainCamera");
    Camera* cam = camObj->addComponent<Camera>();
    cam->clearFlags = CameraClear::SolidColor;
    cam->backgroundColor = Color::black();
    SceneObject* panel = w.element("Panel", nullptr, {0, 0}, {1, 1}, {0, 0}, {0, 0});
    panel->getComponent<UiImage>()->color = {1, 0, 0, 1};

    const int EW = 120, EH = 80;
    Framebuffer eyesImage;
    ASSERT_TRUE(eyesImage.create(EW * 2, EH).ok());
    std::array<EyeView, 2> eyes{};
    eyes[0].position = {-0.03f, 0, 0};
    eyes[1].position = {0.03f, 0, 0};
    render->setEyeFrame(eyesImage.target(), eyes); // 90 degrees across and up and down
    w.frame();
    ASSERT_TRUE(render->renderedThisFrame());
    ASSERT_NE(render->screenPanel(), nullptr);
    ::Image img;
    eyesImage.read(img);
    for (int eye = 0; eye < 2; ++eye) {
        SCOPED_TRACE(eye);
        int x0 = eye * EW;
        // Inside the panel: its middle, and a little in from where its edges fall.
        EXPECT_GT(coverage(img, x0 + EW / 2 - 4, x0 + EW / 2 + 4, EH / 2 - 3, EH / 2 + 3), 0.99f);
        EXPECT_GT(coverage(img, x0 + EW / 2 - 25, x0 + EW / 2 + 25, EH / 2 - 9, EH / 2 + 9), 0.99f);
        // Outside it: the eye's corners and the bands above and below the panel.
        EXPECT_EQ(coverage(img, x0, x0 + 8, 0, 8), 0.0f);
        EXPECT_EQ(coverage(img, x0 + EW / 2 - 4, x0 + EW / 2 + 4, 0, EH / 2 - 16), 0.0f);
        EXPECT_EQ(coverage(img, x0 + EW / 2 - 4, x0 + EW / 2 + 4, EH / 2 + 16, EH), 0.0f);
        EXPECT_EQ(coverage(img, x0 + 2, x0 + 20, EH / 2 - 2, EH / 2 + 2), 0.0f);
    }
    // Turning the head turns the panel with it: still straight ahead.
    camObj->transform().setLocalRotation(math::euler(0, 40, 0));
    w.frame();
    eyesImage.read(img);
    EXPECT_GT(coverage(img, EW / 2 - 4, EW / 2 + 4, EH / 2 - 3, EH / 2 + 3), 0.99f);
    // Out of headset frames nothing is drawn at all (no screen of its own).
    render->clearEyeFrame();
    EXPECT_EQ(render->screenPanel(), nullptr);
    w.frame();
    EXPECT_FALSE(render->renderedThisFrame());
}
