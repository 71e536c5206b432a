// A program that links the visuals library loads its components by name only after it
// calls registerVisualsComponents(); before that, the load error names the call. One
// test, so the "before" half runs before anything in this program registers.
#include <gtest/gtest.h>

#include <gmock/gmock.h>

#include "host/core/Log.h"
#include "host/scene/SceneFile.h"
#include "visuals/Components.h"
#include "visuals/Rotate.h"

using ::testing::HasSubstr;
using ::testing::Not;

namespace {
const char* kScene = R"({ "name": "Spin", "objects": [ { "name": "Cube", "components": [
    { "component": "Rotate", "speed": 45 },
    { "component": "MeshRenderer" } ] } ] })";
} // namespace

TEST(VisualsRegistration, LoadingBeforeTheRegisterCallNamesItAndAfterItWorks) {
    LogCapture log;
    ASSERT_EQ(registry::find("Rotate"), nullptr) << "nothing in this program registers before the test";

    auto before = scenefile::loadText(kScene, "spin.json");
    ASSERT_FALSE(before.ok());
    EXPECT_THAT(before.error().message(),
                HasSubstr("component \"Rotate\" is not registered: this program must call "
                          "registerVisualsComponents() before loading scenes"));
    EXPECT_THAT(before.error().message(), HasSubstr("spin.json"));

    registerVisualsComponents();
    const size_t count = registry::all().size();
    registerVisualsComponents(); // a second call changes nothing
    EXPECT_EQ(registry::all().size(), count);

    auto after = scenefile::loadText(kScene, "spin.json");
    ASSERT_TRUE(after.ok()) << after.error().message();
    SceneObject* cube = after.value()->find("Cube");
    ASSERT_NE(cube, nullptr);
    ASSERT_NE(cube->getComponent<Rotate>(), nullptr);
    EXPECT_FLOAT_EQ(cube->getComponent<Rotate>()->speed, 45.0f);
    // The libraries visuals is built on came with it (MeshRenderer is the renderer's).
    EXPECT_NE(registry::find("MeshRenderer"), nullptr);
    EXPECT_NE(registry::find("AudioSampler"), nullptr);

    // A misspelt name is still an unknown component with a suggestion, not a register hint.
    auto typo = scenefile::loadText(R"({ "name": "T", "objects": [ { "name": "C", "components": [
        { "component": "Rotat" } ] } ] })", "typo.json");
    ASSERT_FALSE(typo.ok());
    EXPECT_THAT(typo.error().message(), HasSubstr("unknown component \"Rotat\""));
    EXPECT_THAT(typo.error().message(), HasSubstr("Rotate"));
    EXPECT_THAT(typo.error().message(), Not(HasSubstr("must call")));
}
