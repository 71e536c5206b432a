// The waveform displays on the GL renderer: however many rings, lines and objects a scene
// asks for, they go out in a handful of draw calls (all rings and lines of one material
// in one dynamic buffer, all objects of one mesh and material instanced), and the UI
// panel's cells make one batch per texture.
#include "tests/host/render/GlTestContext.h"

#include "host/render/Camera.h"
#include "host/render/MeshRenderer.h"
#include "host/render/RenderSubsystem.h"
#include "host/render/UiPass.h"
#include "host/ui/Canvas.h"
#include "host/ui/UiSubsystem.h"
#include "tests/visuals/VisualsWorld.h"
#include "visuals/LineWaveform.h"
#include "visuals/PadWaveform.h"
#include "visuals/PanelWaveform.h"
#include "visuals/SphereWaveform.h"

using namespace visualstest;

TEST_F(GlTest, WaveformDisplaysTakeAHandfulOfDrawCalls) {
    for (int rings : {4, 48}) {
        VisualsWorld w(50);
        w.level(0.3f);
        w.engine.addSubsystem(std::make_unique<UiSubsystem>());
        SceneObject* cam = w.object("Main Camera");
        cam->transform().setPosition({0, 6, -14});
        cam->transform().setRotation(math::lookRotation(Vec3{0, -6, 14}));
        cam->setTag("MainCamera");
        cam->addComponent<Camera>();
        auto* pad = w.add<PadWaveform>("Pad");
        pad->numLines = rings;
        pad->lineAttributes.lineSegments = 64;
        auto* line = w.add<LineWaveform>("Line");
        for (int i = 0; i < rings / 2 + 2; ++i) {
            SceneObject* p = w.object("P" + std::to_string(i));
            p->transform().setPosition({float(i) - rings / 4.0f, 3, 2});
            line->points.emplace_back(&p->transform());
        }
        line->lineAtt.lineMat = pad->lineAttributes.lineMat = Material::create("Particles/Additive");
        auto* sphere = w.add<SphereWaveform>("Sphere");
        sphere->radius = 2;
        for (int i = 0; i < rings * 8; ++i) sphere->objects.emplace_back(w.object("Dot", &sphere->object()));
        auto dotMat = Material::create("Emissive");
        for (auto& o : sphere->objects) o->addComponent<MeshRenderer>()->setSharedMaterial(dotMat);
        SceneObject* c = w.object("Canvas");
        auto* canvas = c->addComponent<Canvas>();
        canvas->renderMode = CanvasRenderMode::WorldSpace;
        auto* panel = w.object("Panel", c)->addComponent<PanelWaveform>();
        panel->numColumns = rings;
        panel->numRows = 8;
        w.start();
        w.frames(3);

        RenderSubsystem r(s_context, RenderSubsystem::Options{128, 96});
        ASSERT_TRUE(r.init().ok());
        r.renderScene(*w.engine.scene());
        const RenderStats& st = r.renderer().stats();
        EXPECT_EQ(st.instances, rings * 8) << "every dot drawn, instanced";
        EXPECT_LE(st.drawCalls, 4) << rings << " rings, " << rings / 2 + 1 << " lines, " << rings * 8 << " dots";
        UiDrawList screen, world;
        UiSubsystem::build(*w.engine.scene(), screen, world);
        EXPECT_GT(world.vertices.size(), 0u);
        EXPECT_EQ(world.batches.size(), 1u) << "every cell in one batch";
    }
}
