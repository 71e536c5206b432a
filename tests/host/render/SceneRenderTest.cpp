// Scenes of rendering components drawn through the render subsystem: the same frames
// as the draw-list fixtures, instancing of many cells, eye views, the screen fade and
// --frames-out capture through the engine.
#include "tests/host/render/GlTestContext.h"

#include <epoxy/gl.h>

#include <array>
#include <filesystem>

#include "host/Engine.h"
#include "host/core/Log.h"
#include "host/input/Headset.h"
#include "host/platform/egl/EglOffscreen.h"
#include "host/render/OffscreenCapture.h"
#include "host/render/Camera.h"
#include "host/render/Light.h"
#include "host/render/MeshRenderer.h"
#include "host/render/ParticleEmitter.h"
#include "host/render/RenderSubsystem.h"
#include "host/render/SpriteRenderer.h"
#include "host/render/TrailRenderer.h"
#include "host/time/Time.h"

namespace {
// Size of the renderer's own frame in every test here, with both eyes sharing the width in stereo.
// The stored reference image has this size, and matchesReference fails on any other, so changing
// it means regenerating the reference.
constexpr int W = 128, H = 96;

// Places a camera at `pos` looking towards `lookAt`; the two must differ, or there is no direction
// to turn to. The fixed values matter to the tests: the trail test derives pixel positions from
// the 50 degree field of view, and the cube reference depends on the background colour. Tests that
// measure brightness replace that background through the returned pointer.
Camera* addCamera(Scene& s, Vec3 pos, Vec3 lookAt) {
    SceneObject* o = s.createObject("Main Camera", pos, math::lookRotation(lookAt - pos));
    o->setTag("MainCamera");
    auto* c = o->addComponent<Camera>();
    c->fieldOfView = 50;
    c->nearClipPlane = 0.1f;
    c->farClipPlane = 100;
    c->clearFlags = CameraClear::SolidColor;
    c->backgroundColor = {0.1f, 0.1f, 0.12f, 1};
    return c;
}

// Single-sample by default: the frames are compared with draw-list references.
std::unique_ptr<RenderSubsystem> makeRender(GlContext* ctx, bool stereo = false, int msaa = 1) {
    RenderSubsystem::Options o;
    o.width = W;
    o.height = H;
    o.stereo = stereo;
    o.msaa = msaa;
    auto r = std::make_unique<RenderSubsystem>(ctx, o);
    auto ok = r->init();
    // A failed init is recorded but does not stop the caller, since ASSERT cannot be used in a
    // function that returns a value.
    EXPECT_TRUE(ok.ok()) << (ok.ok() ? "" : ok.error().message());
    return r;
}

// Renders one frame and reads it back. The scene must have been started by then. GL keeps an error
// flag until it is asked for, so the check also catches errors left by earlier calls in the shared
// context.
Image drawScene(RenderSubsystem& r, const Scene& s) {
    r.renderScene(s);
    Image img;
    r.readFrame(img);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << "the frame made a GL error";
    return img;
}

// Horizontal centre of the pixels brighter than the background in columns [x0, x1).
float brightCentre(const Image& img, int x0, int x1) {
    double sum = 0, n = 0;
    for (int y = 0; y < img.height; ++y)
        for (int x = x0; x < x1; ++x) {
            Color c = img.pixel(x, y);
            // The sum of three channels has to pass 0.8. The default background adds up to 0.32
            // and black to 0, so neither counts; a white background would.
            if (c.r + c.g + c.b > 0.8f) {
                sum += x;
                ++n;
            }
        }
    // The centre is a column of the whole image, not of the range, so callers subtract x0 for the
    // right half. -1 means that no bright pixel was found; callers check for it with ASSERT_GT.
    return n > 0 ? static_cast<float>(sum / n) : -1.0f;
}
} // namespace

TEST_F(GlTest, SceneLitCubeMatchesDrawListReference) {
    // Camera, light direction, cube pose, scale and colour together have to give the picture
    // stored as lit_cube. Changing one of them here breaks the match even when the renderer is
    // right.
    Scene s;
    addCamera(s, {0, 1.6f, -3}, {0, 0, 0});
    SceneObject* sun = s.createObject("Sun", {}, math::lookRotation(Vec3{0.5f, -1, 0.8f}));
    sun->addComponent<Light>();
    SceneObject* cube = s.createObject("Cube", {}, math::euler(0, 30, 0));
    cube->transform().setLocalScale({1.2f, 1.2f, 1.2f});
    auto* mr = cube->addComponent<MeshRenderer>();
    mr->setSharedMaterial(Material::create(Shader::find("Lit")));
    mr->material()->setColor({0.9f, 0.5f, 0.2f, 1});
    s.start();
    auto r = makeRender(s_context);
    Image img = drawScene(*r, s);
    EXPECT_TRUE(matchesReference(img, "lit_cube")) << "components draw what the draw list draws";
}

TEST_F(GlTest, ThousandCellsTakeFewDrawCalls) {
    Scene s;
    addCamera(s, {0, 0, -40}, {0, 0, 0});
    auto shared = Material::create(Shader::find("Lit"));
    auto sprite = std::make_shared<Sprite>(Texture::white(), 1.0f);
    for (int i = 0; i < 1000; ++i) {
        // Lays out 40 columns by 25 rows: x runs from -20 to 19 and y from -12 to 12. From 40
        // units away the camera sees about 18 units up and down and 24 to each side, so every cell
        // is in view and counts as an instance.
        float x = static_cast<float>(i % 40) - 20, y = static_cast<float>(i / 40) - 12;
        SceneObject* cell = s.createObject("Cell", {x, y, 0}, {});
        auto* m = cell->addComponent<MeshRenderer>();
        m->setSharedMaterial(shared);
        // Every cell recoloured through its own instance, as the reactive components do.
        m->material()->setColor(math::hsvToRgb(static_cast<float>(i) / 1000, 1, 1));
        SceneObject* img = s.createObject("Image", {x, y, -1}, {});
        auto* sr = img->addComponent<SpriteRenderer>();
        sr->sprite = sprite;
        sr->color = {1, 1, 1, 0.5f};
    }
    s.start();
    auto r = makeRender(s_context);
    r->renderScene(s);
    const RenderStats& st = r->renderer().stats();
    // 1000 cubes plus 1000 sprites. The cubes use 1000 material instances that differ only in
    // colour, and that difference must not split the batch.
    EXPECT_EQ(st.instances, 2000);
    EXPECT_LT(st.drawCalls, 10);
    EXPECT_EQ(st.drawCalls, 2) << "one instanced draw for the cubes, one for the sprites";
}

TEST_F(GlTest, StereoDrawsTwoEyeViewsSideBySide) {
    Scene s;
    Camera* cam = addCamera(s, {0, 0, -2}, {0, 0, 0});
    cam->backgroundColor = Color::black();
    SceneObject* ball = s.createObject("Ball");
    ball->transform().setLocalScale({0.4f, 0.4f, 0.4f});
    auto* mr = ball->addComponent<MeshRenderer>();
    mr->primitive = PrimitiveKind::Sphere;
    mr->setSharedMaterial(Material::create(Shader::find("Unlit")));
    s.start();
    auto r = makeRender(s_context, true);
    Image img = drawScene(*r, s);
    // Without two views the halves measured below would mean nothing, so the test stops here.
    ASSERT_EQ(r->lastList().views.size(), 2u);
    float left = brightCentre(img, 0, W / 2), right = brightCentre(img, W / 2, W);
    ASSERT_GT(left, 0);
    ASSERT_GT(right, 0);
    // Each eye sees the ball near the middle of its half; the left eye sits further
    // left, so it sees the ball further right in its half (parallax).
    EXPECT_NEAR(left, W / 4.0f, 6);
    EXPECT_NEAR(right - W / 2.0f, W / 4.0f, 6);
    // Taking W / 2 off the right centre puts both positions in the same half-frame columns. A
    // swapped pair of eyes would turn the sign of the difference around.
    EXPECT_GT(left - (right - W / 2.0f), 0.5f);
}

TEST_F(GlTest, EyeFrameDrawsTheRuntimesEyesIntoOutsideTextures) {
    // A headset's swapchain: colour textures made outside the renderer, both eyes side by
    // side in each. The eyes look off-centre (their fields lean outwards, as a headset's
    // do), so a ball straight ahead sits off the middle of each half, by the tangents.
    Scene s;
    Camera* cam = addCamera(s, {0, 0, -2}, {0, 0, 0});
    cam->backgroundColor = Color::black();
    SceneObject* ball = s.createObject("Ball");
    ball->transform().setLocalScale({0.2f, 0.2f, 0.2f});
    auto* mr = ball->addComponent<MeshRenderer>();
    mr->primitive = PrimitiveKind::Sphere;
    mr->setSharedMaterial(Material::create(Shader::find("Unlit")));
    s.start();
    // Made without stereo: the two views checked later come from the eye frame alone.
    auto r = makeRender(s_context);

    const int EW = 96, EH = 64;
    GLuint tex[2];
    glGenTextures(2, tex);
    for (GLuint t : tex) {
        glBindTexture(GL_TEXTURE_2D, t);
        // Passing no pixels only reserves storage; the renderer fills it. The width is doubled
        // because one texture holds both eyes.
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, EW * 2, EH, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    }
    TextureTargets targets;
    ASSERT_TRUE(targets.create({tex[0], tex[1]}, EW * 2, EH).ok());
    ASSERT_EQ(targets.size(), 2u);

    std::array<EyeView, 2> eyes{};
    // The eyes are almost in one place, so at a distance of 2 the parallax is far below a pixel.
    // Any shift of the ball then comes from the lopsided tangents.
    eyes[0].position = {-0.0001f, 0, 0};
    eyes[0].tanLeft = -1.0f;
    eyes[0].tanRight = 0.5f;
    eyes[1].position = {0.0001f, 0, 0};
    eyes[1].tanLeft = -0.5f;
    eyes[1].tanRight = 1.0f;
    for (auto& e : eyes) {
        e.tanUp = 0.6f;
        e.tanDown = -0.6f;
    }
    // Uses the second target on purpose: the framebuffer check below would fail if the renderer
    // simply took the first.
    r->setEyeFrame(targets.target(1), eyes);
    RenderTarget t = r->target();
    EXPECT_EQ(t.framebuffer, targets.target(1).framebuffer);
    EXPECT_EQ(t.width, EW * 2);
    r->renderScene(s);
    ASSERT_EQ(r->lastList().views.size(), 2u);
    Image img;
    r->readFrame(img);
    // readFrame has to follow the eye frame too: 192 columns here, not the W = 128 of the
    // renderer's own target.
    ASSERT_EQ(img.width, EW * 2);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    // Straight ahead is at ndc x = -(right + left) / (right - left): +1/3 in the left
    // eye, -1/3 in the right one.
    float left = brightCentre(img, 0, EW), right = brightCentre(img, EW, EW * 2) - EW;
    ASSERT_GT(left, 0);
    ASSERT_GT(right, 0);
    // From ndc to columns: 96 * (1 + 1/3) / 2 = 64 in the left eye and 96 * (1 - 1/3) / 2 = 32 in
    // the right. Ignoring the tangents would put both at 48, well outside the tolerance.
    EXPECT_NEAR(left, EW * (1 + 1 / 3.0f) / 2, 2.5f);
    EXPECT_NEAR(right, EW * (1 - 1 / 3.0f) / 2, 2.5f);
    // Clearing the eye frame brings the renderer's own target back.
    r->setEyeFrame(targets.target(0), eyes);
    r->clearEyeFrame();
    EXPECT_EQ(r->target().width, W);
    // The order matters: the renderer has already let go of the eye target, then the targets are
    // released, and last the textures go. They were generated in this test, so it deletes them.
    targets.release();
    glDeleteTextures(2, tex);
}

TEST_F(GlTest, ScreenFaderDarkensTheFrame) {
    Scene s;
    Camera* cam = addCamera(s, {0, 0, -2}, {0, 0, 0});
    cam->backgroundColor = Color::white();
    auto* fader = s.createObject("Fader")->addComponent<ScreenFader>();
    fader->fadeOnStart = true; // starts fully faded, then fades in
    fader->fadeTime = 1;
    s.start();
    auto r = makeRender(s_context);
    Image img = drawScene(*r, s);
    EXPECT_LT(img.pixel(W / 2, H / 2).r, 0.01f);
    // No engine runs here, so the test sets the frame time and calls onFrame itself. Half a second
    // of a one-second fade leaves half the darkness, and the white background reads about 0.5.
    Time::state().delta = 0.5f;
    fader->onFrame();
    img = drawScene(*r, s);
    EXPECT_NEAR(img.pixel(W / 2, H / 2).r, 0.5f, 0.03f);
}

TEST_F(GlTest, MissingSpriteTextureDrawsMagenta) {
    Scene s;
    addCamera(s, {0, 0, -2}, {0, 0, 0});
    // Has to exist before the texture is loaded, because the message is logged during the load or
    // the start. A count of exactly 1 also rules out a repeated message.
    LogCapture log;
    auto* sr = s.createObject("Sprite")->addComponent<SpriteRenderer>();
    // Unlike tryLoad, which hands back an error, load gives a texture that can still be drawn, so
    // the sprite shows up in magenta instead of vanishing.
    sr->sprite = std::make_shared<Sprite>(Texture::load("/nonexistent/picture.png"), 1.0f);
    s.start();
    EXPECT_EQ(log.count("/nonexistent/picture.png"), 1);
    auto r = makeRender(s_context);
    Image img = drawScene(*r, s);
    Color c = img.pixel(W / 2, H / 2);
    EXPECT_GT(c.r, 0.95f);
    EXPECT_LT(c.g, 0.05f);
    EXPECT_GT(c.b, 0.95f);
}

TEST_F(GlTest, EngineWritesEveryKthFrameWithFramesOut) {
    // The process id keeps test programs running at the same time apart. The folder is emptied
    // first, since an old file for frame 1 would break the check that this frame was not written.
    auto dir = std::filesystem::temp_directory_path() / ("bs_frames_" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    // Declared outside the engine's block because the renderer keeps a pointer to it: the capture
    // must outlive the engine that owns the renderer.
    OffscreenCapture capture;
    ASSERT_TRUE(capture.start(dir.string(), 2).ok());
    {
        Engine engine;
        auto r = makeRender(s_context);
        r->setFrameSink(&capture);
        // Moving the unique_ptr hands over ownership but leaves the object where it is, so this
        // pointer stays good for as long as the engine lives.
        RenderSubsystem* render = r.get();
        engine.addSubsystem(std::move(r));
        auto scene = std::make_unique<Scene>("frames");
        addCamera(*scene, {0, 0, -3}, {0, 0, 0});
        auto* e = scene->createObject("Sparks")->addComponent<ParticleEmitter>();
        e->burstCount = 20;
        engine.setScene(std::move(scene));
        int drawn = 0;
        for (int i = 0; i < 5; ++i) {
            engine.frame(1.0 / 60, 0);
            // Adds 1 for a drawn frame and 0 for a skipped one. With every second frame written,
            // frames 0, 2 and 4 of the five count, which makes 3.
            drawn += render->renderedThisFrame();
        }
        EXPECT_EQ(drawn, 3) << "headless frames are drawn only when they are written";
    }
    // Finish before looking for files: a frame handed to the capture need not be on disk until
    // this returns.
    ASSERT_TRUE(capture.finish().ok());
    for (int f : {0, 2, 4}) {
        auto t = Texture::tryLoad(capture.pathFor(static_cast<uint64_t>(f)));
        ASSERT_TRUE(t.ok()) << "frame " << f;
        EXPECT_EQ((*t)->width(), W);
        EXPECT_EQ((*t)->height(), H);
    }
    EXPECT_FALSE(std::filesystem::exists(capture.pathFor(1)));
    std::filesystem::remove_all(dir);
}

TEST_F(GlTest, OffscreenRendererOwnsContextAndCapture) {
    auto dir = std::filesystem::temp_directory_path() / ("bs_offscreen_" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    {
        // The bad interval is refused when the renderer is made, before any engine exists, and the
        // message names the command-line flag the user would have to change.
        auto bad = makeOffscreenRenderer(dir.string(), -1);
        ASSERT_FALSE(bad.ok());
        EXPECT_NE(bad.error().message().find("--every"), std::string::npos);

        Engine engine;
        auto r = makeOffscreenRenderer(dir.string(), 3, {W, H, false, 0.064f});
        ASSERT_TRUE(r.ok()) << r.error().message();
        engine.addSubsystem(std::move(r.value()));
        auto scene = std::make_unique<Scene>("offscreen");
        addCamera(*scene, {0, 0, -3}, {0, 0, 0});
        engine.setScene(std::move(scene));
        // Seven frames numbered 0 to 6, with every third one written: 0, 3 and 6. Nothing calls
        // finish() here, so tearing down the engine has to complete the files.
        for (int i = 0; i < 7; ++i) engine.frame(1.0 / 60, 0);
    } // the engine, its renderer and the capture are gone: every frame is on disk
    // File names carry six digits; five fixed zeros plus one digit work only for frame numbers
    // below 10.
    for (int f : {0, 3, 6}) EXPECT_TRUE(std::filesystem::exists(dir / ("frame_00000" + std::to_string(f) + ".png")));
    EXPECT_FALSE(std::filesystem::exists(dir / "frame_000001.png"));
    std::filesystem::remove_all(dir);
    // The offscreen renderer was given no context and brought its own, so the shared one is made
    // current again for the GL calls that follow.
    s_context->makeCurrent();
}

TEST(OffscreenCapture, BadArgumentsAreErrorsNamingTheFlag) {
    OffscreenCapture c;
    auto r = c.start("/tmp", 0);
    ASSERT_FALSE(r.ok());
    EXPECT_NE(r.error().message().find("--every"), std::string::npos);
    // A folder cannot be created under /proc, so this start fails whatever the user's rights.
    // Neither failed start may leave the capture active.
    auto d = c.start("/proc/self/no/such/place", 1);
    ASSERT_FALSE(d.ok());
    EXPECT_NE(d.error().message().find("/proc/self/no/such/place"), std::string::npos);
    EXPECT_FALSE(c.active());
}

TEST(PngWriter, WritesEverythingQueuedAndReportsFailures) {
    auto dir = std::filesystem::temp_directory_path() / ("bs_png_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    {
        PngWriter w(1, 2); // a tiny queue: submit has to wait for the worker
        for (int i = 0; i < 6; ++i) {
            Image img;
            img.width = 4;
            img.height = 3;
            // Image i is filled with the byte i * 40, so each file can be told from the others;
            // the largest, 5 * 40 = 200, still fits in a byte.
            img.rgba.assign(4 * 3 * 4, static_cast<uint8_t>(i * 40));
            w.submit((dir / ("f" + std::to_string(i) + ".png")).string(), std::move(img));
        }
        Image one{1, 1, {1, 2, 3, 255}};
        w.submit("/proc/self/cannot/write.png", std::move(one));
        // Waits for the queue to drain; the count and the errors are complete only after that.
        w.flush();
        // The failed seventh image is not counted, and it does not stop the six good ones from
        // being written.
        EXPECT_EQ(w.written(), 6u);
        auto errors = w.takeErrors();
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_NE(errors[0].find("/proc/self/cannot/write.png"), std::string::npos);
    }
    auto t = Texture::tryLoad((dir / "f5.png").string());
    ASSERT_TRUE(t.ok());
    EXPECT_EQ((*t)->texel(0, 0).r, 200 / 255.0f);
    std::filesystem::remove_all(dir);
}

// Every pixel comes back as written at each level, rows in order (a ramp across and a
// different ramp down, so a lost filter or swapped rows shows).
TEST(PngWriter, RoundTripsEveryPixelAtEachLevel) {
    auto dir = std::filesystem::temp_directory_path() / ("bs_png_rt_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    Image img;
    img.width = 37;
    img.height = 5;
    // Pushes bytes in file order: rows from the top, pixels across, then four channels. The third
    // channel goes up to 36 * 4 * 13 = 1872 and is wrapped to a byte, which gives a pattern that
    // neither ramp predicts.
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x)
            for (uint8_t v : {static_cast<uint8_t>(x * 7), static_cast<uint8_t>(255 - y * 50),
                              static_cast<uint8_t>((x * y * 13) & 255), static_cast<uint8_t>(255 - x)})
                img.rgba.push_back(v);
    for (int level : {0, 1, 9}) {
        std::string path = (dir / ("l" + std::to_string(level) + ".png")).string();
        ASSERT_TRUE(PngWriter::writeNow(path, img, level));
        auto t = Texture::tryLoad(path);
        ASSERT_TRUE(t.ok()) << level;
        // Counts bad pixels and checks once per level, so a broken level gives one message rather
        // than up to 185.
        int bad = 0;
        for (int y = 0; y < img.height; ++y)
            for (int x = 0; x < img.width; ++x) {
                const uint8_t* p = &img.rgba[(static_cast<size_t>(y) * img.width + x) * 4];
                Color c = (*t)->texel(x, y);
                // Exact comparison is right here: PNG is lossless, and both sides divide the same
                // byte by 255.
                if (c.r != p[0] / 255.0f || c.g != p[1] / 255.0f || c.b != p[2] / 255.0f || c.a != p[3] / 255.0f) ++bad;
            }
        EXPECT_EQ(bad, 0) << "level " << level;
    }
    std::filesystem::remove_all(dir);
}

TEST_F(GlTest, TrailFadesFromHeadToTail) {
    Scene s;
    Camera* cam = addCamera(s, {0, 0, -3}, {0, 0, 0});
    cam->backgroundColor = Color::black();
    SceneObject* orb = s.createObject("Orb", {-1, 0, 0}, {});
    auto* trail = orb->addComponent<TrailRenderer>();
    trail->time = 1;
    trail->startWidth = trail->endWidth = 0.2f;
    // Well below the 0.1 moved per step, so every step can leave a point.
    trail->minVertexDistance = 0.01f;
    s.start();
    auto& clock = Time::state();
    double start = clock.now;
    for (int i = 0; i <= 20; ++i) { // from x = -1 to x = 1 over a second
        // The clock moves before the trail is updated, so each point gets the time of its own
        // position. The whole run lasts 1 second, the trail's lifetime, so the oldest point is
        // just running out at the end.
        clock.now = start + i * 0.05;
        orb->transform().setPosition({-1 + i * 0.1f, 0, 0});
        trail->onAfterFrame();
    }
    auto r = makeRender(s_context);
    Image img = drawScene(*r, s);
    // The clock is shared by all tests in the program, so its earlier value is put back.
    clock.now = start;
    // Half of the 50 degree field of view set by addCamera. At distance 3 one unit spans 2.14 / 3
    // * 48, about 34 pixels, so x = 0.9 lands in column 94 and x = -0.9 in column 33. The trail is
    // about 7 pixels high there, so the middle row runs inside it.
    float fy = 1 / std::tan(25 * math::DEG2RAD);
    auto at = [&](float x) { return img.pixel(int(W / 2 + x / 3 * fy * H / 2), H / 2); };
    Color head = at(0.9f), middle = at(0.0f), tail = at(-0.9f);
    EXPECT_GT(head.r, 0.8f);
    EXPECT_NEAR(middle.r, 0.5f, 0.1f) << "half-way along its life, half faded";
    // The point at x = -0.9 is 0.95 seconds old and has about 5% left, far under a quarter of the
    // head.
    EXPECT_LT(tail.r, head.r * 0.25f);
}
