// Rendering components as scene files spell them: every field reads, bad values are
// errors that say what is wrong, and what is written reads back the same.
#include <gtest/gtest.h>

#include "host/core/Asset.h"
#include "host/render/Animator.h"
#include "host/render/Camera.h"
#include "host/render/MeshRenderer.h"
#include "host/render/ParticleEmitter.h"
#include "host/render/SpriteRenderer.h"
#include "host/render/Components.h"

namespace {
// Stands in for the scene loader while fields are read. Errors are collected in order instead of
// stopping the read, so a test can count them and search their text. References to scene objects
// resolve to null, as no other objects are being loaded, while assets go through the real
// Assets::load.
class TestContext final : public ReadContext {
public:
    std::vector<std::string> errors;
    void error(const json::Value&, std::string what) override { errors.push_back(std::move(what)); }
    void resolveObject(const json::Value&, std::function<void(SceneObject*)> set) override { set(nullptr); }
    std::shared_ptr<void> loadAsset(std::type_index type, const std::string& path, const json::Value&) override {
        return Assets::load(type, path);
    }
};

// Reads `text` into component `c` with the registered description of its type.
std::vector<std::string> readInto(Component* c, const char* typeName, const std::string& text) {
    // Registration has to come before the registry lookup below. It runs on every read, so it must
    // stand being repeated within one program.
    registerHostRenderComponents();
    auto v = json::parse(text, "test");
    EXPECT_TRUE(v.ok()) << (v.ok() ? "" : v.error().message());
    const TypeInfo* t = registry::find(typeName);
    EXPECT_NE(t, nullptr) << typeName << " is registered";
    TestContext ctx;
    // The cast to void* drops the type, so `c` has to be a Component* here, the same pointer type
    // that the writing side passes to writeFields.
    if (v.ok() && t) fieldio::readFields(static_cast<void*>(c), t->fields, *v, ctx);
    return ctx.errors;
}
} // namespace

TEST(SceneFields, MeshRendererWithInlineMaterial) {
    Scene s;
    auto* mr = s.createObject("M")->addComponent<MeshRenderer>();
    auto errors = readInto(mr, "MeshRenderer", R"({
        "primitive": "Capsule",
        "sharedMaterial": {"shader": "Emissive", "color": [0.1, 0.2, 0.3],
                           "emission": "#ff8000", "floats": {"_Blend": 0.5},
                           "ints": {"_Mode": 2}, "blend": "Alpha"}
    })");
    // GoogleTest evaluates the streamed message only when the check fails, so front() is never
    // called on an empty list.
    EXPECT_TRUE(errors.empty()) << errors.front();
    EXPECT_EQ(mr->primitive, PrimitiveKind::Capsule);
    const Material* m = mr->drawMaterial();
    EXPECT_EQ(m->shader(), Shader::find("Emissive"));
    // Three numbers make an opaque colour: alpha is filled in as 1.
    EXPECT_EQ(m->color(), (Color{0.1f, 0.2f, 0.3f, 1}));
    // The hex pair 80 is 128 of 255, about 0.502, so the channel is not exactly one half.
    EXPECT_NEAR(m->emissionColor().g, 128 / 255.0f, 1e-6f);
    EXPECT_EQ(m->getFloat("_Blend"), 0.5f);
    EXPECT_EQ(m->getInt("_Mode"), 2);
    EXPECT_EQ(m->blend, BlendMode::Alpha);

    // Written out and read into a fresh renderer: the same material.
    const TypeInfo* t = registry::find("MeshRenderer");
    // Goes through Component* first, to match the pointer that readInto turns into void*. The type
    // lookup above relies on readInto having registered the components already.
    json::Value out = fieldio::writeFields(static_cast<const void*>(static_cast<Component*>(mr)), t->fields);
    auto* copy = s.createObject("Copy")->addComponent<MeshRenderer>();
    // The output passes through JSON text, not just the value tree, so the writer and parser are
    // part of the round trip.
    errors = readInto(copy, "MeshRenderer", json::write(out));
    EXPECT_TRUE(errors.empty()) << errors.front();
    EXPECT_EQ(copy->primitive, PrimitiveKind::Capsule);
    EXPECT_EQ(copy->drawMaterial()->color(), m->color());
    EXPECT_EQ(copy->drawMaterial()->blend, BlendMode::Alpha);
    EXPECT_EQ(copy->drawMaterial()->getFloat("_Blend"), 0.5f);
    EXPECT_EQ(copy->drawMaterial()->getInt("_Mode"), 2);
    EXPECT_EQ(copy->drawMaterial()->emissionColor(), m->emissionColor());
}

TEST(SceneFields, BadValuesAreNamedErrors) {
    Scene s;
    auto* mr = s.createObject("M")->addComponent<MeshRenderer>();
    // `expect` is the piece of text the message must contain: the wrong value or unknown key
    // itself, or, for a number in place of a material, the kind of thing that was wanted.
    struct Case {
        const char* json;
        const char* expect;
    } cases[] = {
        {R"({"primitive": "Teapot"})", "Teapot"},
        {R"({"sharedMaterial": {"shader": "Glass"}})", "Glass"},
        {R"({"sharedMaterial": {"colour": [1, 0, 0]}})", "colour"},
        {R"({"sharedMaterial": 5})", "material"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        auto errors = readInto(mr, "MeshRenderer", c.json);
        // Exactly one error: a bad value must not set off follow-up errors. Each readInto has a
        // fresh context, so nothing carries over from earlier cases. ASSERT stops the test before
        // errors[0] is read from an empty list.
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_NE(errors[0].find(c.expect), std::string::npos) << errors[0];
    }
}

TEST(SceneFields, GradientsCurvesAndClips) {
    Scene s;
    auto* e = s.createObject("E")->addComponent<ParticleEmitter>();
    auto errors = readInto(e, "ParticleEmitter", R"({
        "rate": 30, "gravity": 0.5, "startColor": [1, 1, 0],
        "colorOverLifetime": {"colorKeys": [{"color": [1, 0, 0], "time": 0}, {"color": [0, 0, 1], "time": 1}],
                              "alphaKeys": [{"alpha": 1, "time": 0}, {"alpha": 0, "time": 1}]}
    })");
    EXPECT_TRUE(errors.empty()) << errors.front();
    EXPECT_EQ(e->rate, 30);
    Color mid = e->colorOverLifetime.evaluate(0.5f);
    EXPECT_NEAR(mid.r, 0.5f, 1e-5f);
    EXPECT_NEAR(mid.a, 0.5f, 1e-5f);
    // The short form, a plain list of two colours, read into the same emitter: it has to replace
    // the red-to-blue keys from above. Black to white at 0.25 gives 0.25.
    errors = readInto(e, "ParticleEmitter", R"({"colorOverLifetime": ["#000000", "#ffffff"]})");
    EXPECT_TRUE(errors.empty());
    EXPECT_NEAR(e->colorOverLifetime.evaluate(0.25f).g, 0.25f, 1e-5f);

    auto* an = s.createObject("A")->addComponent<Animator>();
    errors = readInto(an, "Animator", R"({
        "speed": 2,
        "clips": [{"name": "spin", "animateRotation": true,
                   "keys": [{"time": 0, "rotation": [0, 0, 0]}, {"time": 2, "rotation": [0, 180, 0]}]}]
    })");
    EXPECT_TRUE(errors.empty()) << errors.front();
    ASSERT_EQ(an->clips.size(), 1u);
    EXPECT_EQ(an->clips[0].name, "spin");
    // The length is the time of the last key; the animator's speed of 2 does not shorten it to 1.
    EXPECT_EQ(an->clips[0].length(), 2.0f);

    Curve c;
    TestContext ctx;
    auto v = json::parse("[[0, 0], [0.5, 1], [1, 0]]", "curve");
    ASSERT_TRUE(v.ok());
    // A curve may be a bare list of [time, value] pairs with no tangents. They are then worked out
    // from the neighbours: the slopes around the middle key are +2 and -2, which cancel to 0.
    FieldTraits<Curve>::read(c, *v, ctx);
    EXPECT_TRUE(ctx.errors.empty());
    EXPECT_NEAR(c.evaluate(0.5f), 1, 1e-5f);
    EXPECT_EQ(c.keys()[1].outTangent, 0.0f) << "a peak's smooth tangent is flat";
    auto bad = json::parse(R"({"points": []})", "curve");
    FieldTraits<Curve>::read(c, *bad, ctx);
    // The same context served the good read, which was checked to leave no errors, so this one
    // comes from the object form without usable keys.
    EXPECT_EQ(ctx.errors.size(), 1u);
}

TEST(SceneFields, CameraAndSprite) {
    Scene s;
    auto* cam = s.createObject("C")->addComponent<Camera>();
    auto errors = readInto(cam, "Camera", R"({"fieldOfView": 70, "clearFlags": "SolidColor",
        "backgroundColor": "#102030", "cullingMask": 0, "viewportRect": [0, 0, 0.5, 1]})");
    EXPECT_TRUE(errors.empty()) << errors.front();
    EXPECT_EQ(cam->fieldOfView, 70);
    EXPECT_EQ(cam->clearFlags, CameraClear::SolidColor);
    EXPECT_EQ(cam->cullingMask, 0);
    // The third number lands in z; its neighbours are 0 and 1, so a shifted order would show.
    EXPECT_EQ(cam->viewportRect.z, 0.5f);

    auto* sr = s.createObject("S")->addComponent<SpriteRenderer>();
    errors = readInto(sr, "SpriteRenderer", R"({"sharedMaterial": {"shader": "Sprite"}, "flipX": true,
        "color": [1, 0, 0, 0.5], "sortingOrder": 3})");
    EXPECT_TRUE(errors.empty()) << errors.front();
    EXPECT_TRUE(sr->flipX);
    EXPECT_EQ(sr->sortingOrder, 3);
    // The flip is not only kept on the component: drawMaterial() has to carry it to the shader as
    // an integer, 1 for flipX alone.
    EXPECT_EQ(sr->drawMaterial()->getInt("_Flip"), 1);
}
