// Rendering components as data: material instance vs shared semantics, particles,
// animators, trails, lines and the asset loaders' handling of bad files.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <limits>

#include "host/core/Asset.h"
#include "host/core/Log.h"
#include "host/core/Random.h"
#include "host/render/Animator.h"
#include "host/render/Camera.h"
#include "host/render/LineRenderer.h"
#include "host/render/MeshRenderer.h"
#include "host/render/ParticleEmitter.h"
#include "host/render/SpriteRenderer.h"
#include "host/render/TrailRenderer.h"
#include "host/time/Time.h"
#include "host/render/Components.h"

namespace {
// Drives render components and asset loaders directly and checks the data they hold, with no
// engine loop running. Component tests build a local Scene and, where playback matters, start it
// and then step time by hand through simulate, advance or onAfterFrame, so the expected values can
// be worked out on paper. Some state outlives a test: the default sprite material, the clock and
// the camera output size are set again at the end of the tests that change them, and the random
// generator is seeded where a test depends on it. Asset tests write their input into a directory
// named after the process id, which keeps parallel processes apart.
std::string tempDir() {
    auto d = std::filesystem::temp_directory_path() / ("bs_render_test_" + std::to_string(::getpid()));
    std::filesystem::create_directories(d);
    return d.string();
}
// The stream is a temporary, so it is flushed and closed when the statement ends, and a loader
// called next sees the whole text.
void writeFile(const std::string& path, const std::string& text) { std::ofstream(path) << text; }
} // namespace

TEST(Material, InstanceIsPrivateSharedIsShared) {
    Scene s;
    auto shared = Material::create(Shader::find("Lit"));
    shared->setColor({0.5f, 0.5f, 0.5f, 1});
    auto* a = s.createObject("A")->addComponent<MeshRenderer>();
    auto* b = s.createObject("B")->addComponent<MeshRenderer>();
    a->setSharedMaterial(shared);
    b->setSharedMaterial(shared);
    s.start();

    // Recolouring A's own material leaves B and the shared material alone.
    a->material()->setColor(Color::red());
    EXPECT_EQ(a->drawMaterial()->color(), Color::red());
    EXPECT_EQ(b->drawMaterial()->color(), (Color{0.5f, 0.5f, 0.5f, 1}));
    EXPECT_EQ(shared->color(), (Color{0.5f, 0.5f, 0.5f, 1}));
    // Asking again must not make a fresh copy, or the red set above would be lost.
    EXPECT_EQ(a->material(), a->material()) << "one instance, made once";
    EXPECT_EQ(a->materials().size(), 1u);

    // Changing the shared material reaches B, not A's instance.
    a->sharedMaterial()->setFloat("_Blend", 0.75f);
    EXPECT_EQ(b->drawMaterial()->getFloat("_Blend"), 0.75f);
    // A's instance was copied before this write, when _Blend was still 0, and it does not follow
    // the shared material afterwards.
    EXPECT_EQ(a->drawMaterial()->getFloat("_Blend"), 0.0f);
    EXPECT_EQ(a->sharedMaterial(), shared);

    // A new shared material drops the instance.
    a->setSharedMaterial(shared);
    // The material assigned is the one A already shared, so it is the call itself that drops the
    // instance, not a change of pointer.
    EXPECT_FALSE(a->hasMaterialInstance());
    EXPECT_EQ(a->drawMaterial(), shared.get());
}

TEST(Material, SpriteFlipOnSharedDefaultReachesEverySprite) {
    Scene s;
    auto* a = s.createObject("A")->addComponent<SpriteRenderer>();
    auto* b = s.createObject("B")->addComponent<SpriteRenderer>();
    auto* c = s.createObject("C")->addComponent<SpriteRenderer>();
    c->material(); // C draws with its own copy from now on
    s.start();
    EXPECT_EQ(a->sharedMaterial(), b->sharedMaterial()) << "renderers without a material share the default";
    // This writes to the default itself. B has no copy of its own and reads -1, while C keeps the
    // 1 its copy was made with.
    a->sharedMaterial()->setInt("_Flip", -1);
    EXPECT_EQ(b->drawMaterial()->getInt("_Flip"), -1);
    EXPECT_EQ(c->drawMaterial()->getInt("_Flip"), 1);
    a->sharedMaterial()->setInt("_Flip", 1); // the default is process-wide: put it back
}

TEST(Material, PropertiesAndShaders) {
    EXPECT_NE(Shader::find("Particles/Additive"), nullptr);
    EXPECT_EQ(Shader::find("No/Such"), nullptr);
    // Looking each listed shader up by name must lead back to the same object, so two shaders
    // can't share a name.
    for (const Shader* sh : Shader::all()) EXPECT_EQ(Shader::find(sh->name()), sh);

    auto m = Material::create(Shader::find("Lit"));
    EXPECT_TRUE(m->hasProperty("_Emission"));
    EXPECT_TRUE(m->hasProperty("_Blend"));
    EXPECT_FALSE(m->hasProperty("_Flip"));
    m->setColor("_Emission", Color::white());
    m->setFloat("_Emission", 2.5f); // float and colour properties are separate
    EXPECT_EQ(m->emissionColor(), Color::white());
    EXPECT_EQ(m->getFloat("_Emission"), 2.5f);
    // The second argument is what a property that isn't there reads as.
    EXPECT_EQ(m->getInt("_Missing", 7), 7);

    auto sprite = Material::create(Shader::find("Sprite"));
    EXPECT_TRUE(sprite->hasProperty("_Flip"));
    EXPECT_EQ(sprite->getInt("_Flip"), 1);
    EXPECT_EQ(Material::create(Shader::find("Particles/Additive"))->blend, BlendMode::Additive);

    LogCapture log;
    // Creating by an unknown name falls back to Lit and logs once, whereas Shader::find returns
    // null for such a name. The capture has to exist before this call to see the message.
    auto fallback = Material::create("Nope/Shader");
    EXPECT_EQ(fallback->shader(), Shader::find("Lit"));
    EXPECT_EQ(log.count("Nope/Shader"), 1);
}

TEST(ParticleEmitter, EmitsAtRateFallsAndDies) {
    Random::seed(42);
    Scene s;
    auto* e = s.createObject("E")->addComponent<ParticleEmitter>();
    e->rate = 50;
    e->lifetime = 1;
    e->speed = 0;
    e->gravity = 1;
    e->burstCount = 5;
    s.start();
    EXPECT_TRUE(e->isPlaying());
    EXPECT_EQ(e->particleCount(), 5) << "the burst comes with play";
    for (int i = 0; i < 10; ++i) e->simulate(0.05f);
    // Ten steps of 0.05 s at 50 per second owe 25 particles. One step owes 2.5, so the fraction
    // must carry over between steps. With a lifetime of 1 s the burst is still alive at 0.5 s.
    EXPECT_EQ(e->particleCount(), 5 + 25);
    // The front particle comes from the burst and has fallen for the full 0.5 s: 0.5 * 9.81 * 0.25
    // is about 1.23, and the 0.1 allows for stepwise integration.
    EXPECT_LT(e->particles().front().position.y, -0.5f * 9.81f * 0.25f + 0.1f) << "gravity pulls down";
    e->stop();
    e->simulate(0.5f);
    EXPECT_GT(e->particleCount(), 0) << "stop lets live particles finish";
    // The youngest particles were emitted at about 0.5 s, so 0.5 s and 0.6 s more take them past
    // their 1 s lifetime.
    e->simulate(0.6f);
    EXPECT_EQ(e->particleCount(), 0);
    // A direct emit works on a stopped emitter too.
    e->emit(30);
    EXPECT_EQ(e->particleCount(), 30);
    e->emit(-3);
    EXPECT_EQ(e->particleCount(), 30);
    e->maxParticles = 31;
    e->emit(10);
    // Only one of the ten fits between 30 and the new limit of 31.
    EXPECT_EQ(e->particleCount(), 31);
    e->emit(2'000'000'000); // returns at once: nothing fits
    EXPECT_EQ(e->particleCount(), 31);
}

// Counts near the top of int set from code (the scene loader refuses them) are held to
// the emitter's bound: the rate's debt converts to an int whatever it is, and memory
// stays at kMaxParticles particles.
TEST(ParticleEmitter, HugeCountsSetFromCodeAreHeldToTheBound) {
    Random::seed(3);
    Scene s;
    auto* e = s.createObject("E")->addComponent<ParticleEmitter>();
    e->maxParticles = 2'147'483'647;
    // One second at this rate owes 3,000,000,000 particles, more than an int can hold, and
    // converting such a float to int is undefined in C++. The debt must be bounded first.
    e->rate = 3e9f;
    e->lifetime = 100;
    e->burstCount = 2'147'483'000;
    s.start();
    EXPECT_EQ(e->particleCount(), ParticleEmitter::kMaxParticles) << "the burst fills the bound, no more";
    // Empties the full emitter, so that the next count shows what simulate added.
    e->clear();
    e->simulate(1.0f);
    EXPECT_EQ(e->particleCount(), ParticleEmitter::kMaxParticles);
    e->clear();
    // Comparisons with NaN are false, so a plain upper or lower limit can let it through to the
    // int conversion.
    e->rate = std::numeric_limits<float>::quiet_NaN();
    e->simulate(0.5f);
    EXPECT_EQ(e->particleCount(), 0) << "a NaN rate emits nothing";
}

TEST(ParticleEmitter, NonLoopingCycleEndsAndPlayRestartsIt) {
    Scene s;
    auto* e = s.createObject("E")->addComponent<ParticleEmitter>();
    e->looping = false;
    e->duration = 0.5f;
    e->rate = 0;
    e->burstCount = 3;
    s.start();
    e->simulate(0.6f);
    EXPECT_FALSE(e->isPlaying());
    e->play();
    EXPECT_TRUE(e->isPlaying());
    // Three from the first burst, still alive after 0.6 s, and three from the burst that the
    // restart brings.
    EXPECT_EQ(e->particleCount(), 6);
    e->play(); // already playing: nothing new
    EXPECT_EQ(e->particleCount(), 6);
}

TEST(ParticleEmitter, SameSeedSameParticles) {
    auto run = [] {
        // Seeding inside the lambda gives both runs the same generator state; seeded once outside,
        // the second run would carry on where the first stopped.
        Random::seed(7);
        Scene s;
        auto* e = s.createObject("E")->addComponent<ParticleEmitter>();
        e->coneAngle = 180;
        s.start();
        for (int i = 0; i < 20; ++i) e->simulate(1 / 60.0f);
        std::vector<Vec3> out;
        for (const auto& p : e->particles()) out.push_back(p.position);
        return out;
    };
    auto a = run(), b = run();
    // Two empty lists would compare equal and prove nothing.
    ASSERT_FALSE(a.empty());
    EXPECT_EQ(a, b);
}

TEST(Animator, PlaysClipsAtSpeedLoopsAndHolds) {
    Scene s;
    SceneObject* o = s.createObject("Anim");
    auto* an = o->addComponent<Animator>();
    AnimationClip bob;
    bob.name = "bob";
    bob.animatePosition = true;
    // Height runs from 0 to 2 over one second, so y is twice the clip time.
    bob.keys = {{0, {0, 0, 0}, {}, {1, 1, 1}}, {1, {0, 2, 0}, {}, {1, 1, 1}}};
    AnimationClip grow;
    grow.name = "grow";
    grow.loop = false;
    grow.animateScale = true;
    grow.keys = {{1, {}, {}, {3, 3, 3}}, {0, {}, {}, {1, 1, 1}}}; // out of order on purpose
    an->clips = {bob, grow};
    s.start();
    EXPECT_EQ(an->currentClip(), "bob");

    // The cases run on from each other, so their order matters. Clip time goes 0.25, then 0.75 at
    // double speed, then 1.0, which wraps to 0, then back by 0.25 to 0.75, where speed 0 holds it.
    struct Case {
        float speed, dt, y;
    } cases[] = {{1, 0.25f, 0.5f}, {2, 0.25f, 1.5f}, {1, 0.25f, 0.0f} /* wraps to 0 */, {-1, 0.25f, 1.5f} /* backwards, wraps */, {0, 1, 1.5f}};
    for (const Case& c : cases) {
        an->speed = c.speed;
        an->advance(c.dt);
        EXPECT_NEAR(o->transform().localPosition().y, c.y, 1e-4f) << "speed " << c.speed;
    }

    an->play("grow");
    an->speed = 1;
    // Halfway between scale 1 at time 0 and scale 3 at time 1, provided the keys were put in time
    // order.
    an->advance(0.5f);
    EXPECT_NEAR(o->transform().localScale().x, 2, 1e-4f);
    an->advance(5);
    EXPECT_NEAR(o->transform().localScale().x, 3, 1e-4f) << "a one-shot clip holds its end";

    LogCapture log;
    // An unknown name logs once and leaves the current clip in place.
    an->play("nope");
    EXPECT_EQ(an->currentClip(), "grow");
    EXPECT_EQ(log.count("nope"), 1);
}

TEST(TrailRenderer, RecordsMovementExpiresAndClears) {
    Scene s;
    SceneObject* o = s.createObject("Orb");
    auto* t = o->addComponent<TrailRenderer>();
    t->time = 1;
    t->minVertexDistance = 0.5f;
    s.start();
    // A reference to the shared clock: the loop sets its time by hand, so the ages of points don't
    // depend on how fast the test runs.
    auto& clock = Time::state();
    double start = clock.now;
    for (int i = 0; i < 10; ++i) {
        clock.now = start + i * 0.25;
        o->transform().setPosition({static_cast<float>(i) * 0.3f, 0, 0});
        t->onAfterFrame();
    }
    // Moves of 0.3 with a 0.5 minimum: every other frame adds a point; only the last
    // second's points remain.
    ASSERT_FALSE(t->points().empty());
    for (const auto& p : t->points()) EXPECT_LE(clock.now - p.born, 1.0 + 1e-9);
    // The loop ends at 2.25 s. With points from every second frame starting at frame 0, those of
    // frames 6 and 8 (1.5 s and 2.0 s) are young enough; the limit of 3 leaves room for one more.
    EXPECT_LE(t->points().size(), 3u);
    t->clear();
    EXPECT_TRUE(t->points().empty());
    clock.now = start;
}

TEST(LineRenderer, PositionEditing) {
    Scene s;
    auto* l = s.createObject("L")->addComponent<LineRenderer>();
    l->setPositionCount(3);
    l->setPosition(1, {1, 2, 3});
    l->setPosition(5, {9, 9, 9}); // ignored
    EXPECT_EQ(l->positionCount(), 3);
    EXPECT_EQ(l->position(1), (Vec3{1, 2, 3}));
    // Reading outside the list gives a zero vector, and the ignored write above has not grown it.
    EXPECT_EQ(l->position(7), Vec3{});
    // A negative count is treated as 0.
    l->setPositionCount(-2);
    EXPECT_EQ(l->positionCount(), 0);
}

TEST(RenderAssets, MissingAndBrokenFilesLogOnceAndFallBack) {
    registerHostRenderComponents(); // the loaders
    std::string dir = tempDir();
    // Opened before the first load, so the error total at the end covers the whole test.
    LogCapture log;

    auto tex = Assets::load<Texture>(dir + "/no_such.png");
    ASSERT_TRUE(tex);
    EXPECT_TRUE(tex->isPlaceholder());
    EXPECT_EQ(tex->texel(0, 0), Color::magenta());
    EXPECT_EQ(log.count("no_such.png"), 1);

    auto sprite = Assets::load<Sprite>(dir + "/no_sprite.png");
    ASSERT_TRUE(sprite && sprite->texture);
    EXPECT_TRUE(sprite->texture->isPlaceholder());
    EXPECT_GT(sprite->size().x, 0.5f) << "a missing picture still shows at a noticeable size";
    EXPECT_EQ(log.count("no_sprite.png"), 1);

    Scene s;
    auto* missing = s.createObject("M")->addComponent<MeshRenderer>();
    missing->mesh = Assets::load<Mesh>(dir + "/no_mesh.gltf");
    EXPECT_TRUE(missing->meshMissing());
    EXPECT_NE(missing->drawMesh(), nullptr) << "a placeholder is drawn";
    EXPECT_EQ(log.count("no_mesh.gltf"), 1);

    // The text stops in the middle of the JSON, so the file can be opened but not parsed. That
    // case ends differently from a missing file: no mesh at all instead of a placeholder.
    writeFile(dir + "/broken.gltf", "{ \"asset\": { \"version\": \"2.0\" }, \"meshes\": [ { oops");
    auto* broken = s.createObject("B")->addComponent<MeshRenderer>();
    broken->mesh = Assets::load<Mesh>(dir + "/broken.gltf");
    EXPECT_EQ(broken->drawMesh(), nullptr) << "an unparsable file leaves no mesh";
    EXPECT_EQ(log.count("broken.gltf"), 1);
    // One each for the texture, the sprite, the missing mesh and the broken mesh. The sprite's
    // missing picture must not be logged a second time as a texture.
    EXPECT_EQ(log.count(LogLevel::Error), 4);
}

TEST(RenderAssets, GltfTriangleKeepsItsFrontFace) {
    // One triangle facing +Z in glTF's right-handed frame, counter-clockwise:
    // (0,0,0) (1,0,0) (0,1,0), positions as little-endian floats in base64.
    std::string dir = tempDir();
    // Three corners of three 4-byte floats make up the 36 bytes. The primitive lists neither
    // indices nor normals, yet both are read below, so the loader has to supply them.
    std::string gltf = R"({
      "asset": {"version": "2.0"},
      "buffers": [{"byteLength": 36,
        "uri": "data:application/octet-stream;base64,AAAAAAAAAAAAAAAAAACAPwAAAAAAAAAAAAAAAAAAgD8AAAAA"}],
      "bufferViews": [{"buffer": 0, "byteOffset": 0, "byteLength": 36}],
      "accessors": [{"bufferView": 0, "componentType": 5126, "count": 3, "type": "VEC3",
                     "min": [0, 0, 0], "max": [1, 1, 0]}],
      "meshes": [{"name": "tri", "primitives": [{"attributes": {"POSITION": 0}}]}]
    })";
    writeFile(dir + "/tri.gltf", gltf);
    auto m = Mesh::loadGltf(dir + "/tri.gltf");
    ASSERT_TRUE(m.ok()) << m.error().message();
    const Mesh& mesh = *m.value();
    ASSERT_EQ(mesh.triangleCount(), 1u);
    const auto& v = mesh.vertices();
    const auto& i = mesh.indices();
    Vec3 a = v[i[0]].position, b = v[i[1]].position, c = v[i[2]].position;
    // Mirrored into the left-handed frame: x flips, the facing stays +Z, and the engine's
    // rule (cross(b - a, c - a) points out of the front) holds.
    EXPECT_EQ(mesh.boundsMin().x, -1.0f);
    // Flipping x alone would turn the triangle round: (0,0,0), (-1,0,0), (0,1,0) gives a cross
    // product of (0,0,-1). The loader must also reverse the corner order to keep +Z.
    Vec3 out = math::cross(b - a, c - a);
    EXPECT_GT(math::dot(out, v[i[0]].normal), 0);
    EXPECT_NEAR(v[i[0]].normal.z, 1.0f, 1e-5f);

    // An accessor that reads past its buffer is an error, not a crash.
    std::string bad = gltf;
    // Nine corners would need 108 bytes, but the buffer still holds 36. The 10 is the length of
    // the text being replaced.
    bad.replace(bad.find("\"count\": 3"), 10, "\"count\": 9");
    writeFile(dir + "/bad.gltf", bad);
    auto r = Mesh::loadGltf(dir + "/bad.gltf");
    EXPECT_FALSE(r.ok());
}

TEST(Mesh, PrimitivesFaceOutwards) {
    for (PrimitiveKind k : {PrimitiveKind::Cube, PrimitiveKind::Sphere, PrimitiveKind::Cylinder,
                            PrimitiveKind::Capsule, PrimitiveKind::Plane, PrimitiveKind::Quad}) {
        SCOPED_TRACE(primitiveKindName(k));
        const Mesh& m = *Mesh::primitive(k);
        ASSERT_GT(m.triangleCount(), 0u);
        const auto& v = m.vertices();
        const auto& idx = m.indices();
        for (size_t t = 0; t < idx.size(); t += 3) {
            Vec3 a = v[idx[t]].position, b = v[idx[t + 1]].position, c = v[idx[t + 2]].position;
            // The sum needs no normalising, since only the sign of the dot product counts.
            Vec3 n = v[idx[t]].normal + v[idx[t + 1]].normal + v[idx[t + 2]].normal;
            // Strictly greater than zero, so a triangle without area fails as well as one wound
            // the wrong way.
            ASSERT_GT(math::dot(math::cross(b - a, c - a), n), 0) << "triangle " << t / 3;
        }
    }
    EXPECT_EQ(Mesh::primitive(PrimitiveKind::Cube)->boundsMax(), (Vec3{0.5f, 0.5f, 0.5f}));
    EXPECT_NEAR(Mesh::primitive(PrimitiveKind::Capsule)->boundsMax().y, 1.0f, 1e-5f);
    // The quad's front looks along -Z, towards a camera that sits at negative z and looks along
    // +Z.
    EXPECT_NEAR(Mesh::primitive(PrimitiveKind::Quad)->vertices()[0].normal.z, -1.0f, 1e-6f);
}

TEST(Camera, MainCameraAndScreenProjection) {
    Scene s;
    SceneObject* first = s.createObject("First");
    first->addComponent<Camera>();
    SceneObject* tagged = s.createObject("Tagged", {0, 0, -10}, {});
    tagged->setTag("MainCamera");
    auto* cam = tagged->addComponent<Camera>();
    s.start();
    // The tag wins over creation order: First also has a camera and was made earlier.
    EXPECT_EQ(Camera::mainIn(s), cam);
    tagged->setActive(false);
    // An inactive object's camera is passed over even when tagged, which leaves the untagged one.
    EXPECT_EQ(Camera::mainIn(s), first->getComponent<Camera>());
    tagged->setActive(true);

    Camera::setOutputSize(200, 100);
    Vec3 centre = cam->worldToScreenPoint({0, 0, 0});
    EXPECT_NEAR(centre.x, 100, 1e-3f);
    EXPECT_NEAR(centre.y, 50, 1e-3f);
    // The z of a screen point is its distance in front of the camera, here from z = -10 to the
    // origin.
    EXPECT_NEAR(centre.z, 10, 1e-3f);
    Vec3 right = cam->worldToScreenPoint({1, 0, 0});
    EXPECT_GT(right.x, 100) << "+X is on the right for a camera looking along +Z";
    // The way back needs the z that worldToScreenPoint returned, since x and y alone only fix a
    // ray.
    Vec3 back = cam->screenToWorldPoint(right);
    EXPECT_NEAR(back.x, 1, 1e-3f);
    EXPECT_NEAR(back.z, 0, 1e-3f);
    // The size is static and outlives this test, so later tests don't inherit 200 by 100.
    Camera::setOutputSize(1280, 720);
}
