// Pointer and keyboard events routed by the event system.
#include "UiTestWorld.h"
#include "host/ui/ModalDialog.h"
#include "host/ui/Slider.h"
#include "host/ui/Text.h"

namespace {
// Records the events an element receives.
class Probe : public UiBehaviour {
public:
    // Each callback appends its name and a space, so one string comparison checks which events
    // came, how often and in what order.
    std::string log;
    // Each callback below has its bit in this mask.
    uint32_t handledEvents() const override {
        return UiPointerEnter | UiPointerExit | UiPointerDown | UiPointerUp | UiPointerClick | UiBeginDrag |
               UiDrag | UiEndDrag;
    }
    void onPointerEnter(PointerEventData&) override { log += "enter "; }
    void onPointerExit(PointerEventData&) override { log += "exit "; }
    void onPointerDown(PointerEventData&) override { log += "down "; }
    void onPointerUp(PointerEventData&) override { log += "up "; }
    void onPointerClick(PointerEventData&) override { log += "click "; }
    void onBeginDrag(PointerEventData&) override { log += "begin "; }
    void onDrag(PointerEventData&) override { log += "drag "; }
    void onEndDrag(PointerEventData&) override { log += "end "; }
};
} // namespace

// The rects are centred on their positions: Back spans 100 to 300 and Front 150 to 350 on both
// axes. So (240, 240) is in both and (120, 120) only in Back. Between siblings the later one is on
// top.
TEST(UiRaycast, TopmostOverlappingWidgetFirst) {
    UiWorld w;
    SceneObject* back = w.element("Back", nullptr, {0, 0}, {0, 0}, {200, 200}, {200, 200});
    SceneObject* front = w.element("Front", nullptr, {0, 0}, {0, 0}, {250, 250}, {200, 200});
    SceneObject* label = w.element("Label", nullptr, {0, 0}, {0, 0}, {250, 250}, {200, 200}, false);
    label->addComponent<Text>()->text = "not a target";
    // Rects are worked out during a frame, so one has to run before the raycast, and again after
    // the second canvas is added.
    w.frame();
    auto hits = UiRaycast::fromScreen(*w.scene, {240, 240}); // inside both images
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_EQ(hits[0].object.get(), front);
    EXPECT_EQ(hits[1].object.get(), back);
    EXPECT_EQ(UiRaycast::fromScreen(*w.scene, {120, 120}).size(), 1u); // only the back one
    EXPECT_TRUE(UiRaycast::fromScreen(*w.scene, {600, 600}).empty());
    // A higher-sorted canvas comes before everything on a lower one.
    SceneObject* top = w.scene->createObject("Top");
    top->addComponent<Canvas>()->sortingOrder = 5;
    SceneObject* cover = w.scene->createObject("Cover", &top->transform());
    cover->addComponent<UiRect>()->stretch();
    cover->addComponent<UiImage>();
    w.frame();
    EXPECT_EQ(UiRaycast::fromScreen(*w.scene, {240, 240}).front().object.get(), cover);
}

// The probe spans 50 to 150, so the first frame at (10, 10) is outside and the enter event comes
// with the second. A move of 2 px stays a click and one of 30 px becomes a drag. The pressed
// element gets its up event even when released outside, before the end of the drag, and the exit
// is held back until after that.
TEST(UiEvents, PointerOverButtonClicksOnceAndDragsElsewhere) {
    UiWorld w;
    SceneObject* o = w.element("Probe", nullptr, {0, 0}, {0, 0}, {100, 100}, {100, 100});
    Probe* p = o->addComponent<Probe>();
    w.frame({10, 10});
    w.frame({100, 100});
    w.frame({100, 100}, true);
    w.frame({102, 100}, true); // small moves do not start a drag
    w.frame({102, 100}, false);
    EXPECT_EQ(p->log, "enter down up click ");
    p->log.clear();
    w.frame({100, 100}, true);
    w.frame({130, 100}, true);
    w.frame({300, 300}, true);  // dragged out: no exit while dragging
    w.frame({300, 300}, false); // released outside: no click
    EXPECT_EQ(p->log, "down begin drag drag up end exit ");
}

TEST(UiEvents, ButtonPressReleaseAndClickActions) {
    UiWorld w;
    SceneObject* o = w.element("Button", nullptr, {0, 0}, {0, 0}, {100, 100}, {100, 60});
    Button* b = o->addComponent<Button>();
    std::string got;
    b->onPress.addListener([&] { got += "P"; });
    b->onRelease.addListener([&] { got += "R"; });
    b->onClick.addListener([&] { got += "C"; });
    w.frame({100, 100});
    w.frame({100, 100}, true);
    EXPECT_TRUE(b->isPressed());
    // The press already selects the button, before any release.
    EXPECT_EQ(w.events->selected(), o);
    w.frame({100, 100}, false);
    // The release action runs before the click action.
    EXPECT_EQ(got, "PRC");
    b->interactable = false;
    w.frame({100, 100}, true);
    w.frame({100, 100}, false);
    EXPECT_EQ(got, "PRC");
}

// The slider is 200 px wide around x = 200, so it runs from 100 to 300: x = 150 gives 50 / 200 =
// 0.25 and x = 250 gives 0.75. The press alone moves the value, and the release at the same place
// reports nothing more.
TEST(UiEvents, SliderDragFollowsThePointer) {
    UiWorld w;
    SceneObject* o = w.element("Slider", nullptr, {0, 0}, {0, 0}, {200, 100}, {200, 20}, false);
    Slider* s = o->addComponent<Slider>();
    std::vector<float> values;
    s->onValueChanged.addListener([&](float v) { values.push_back(v); });
    w.frame({150, 100});
    w.frame({150, 100}, true); // a quarter along
    EXPECT_FLOAT_EQ(s->value, 0.25f);
    w.frame({250, 100}, true);
    EXPECT_FLOAT_EQ(s->value, 0.75f);
    w.frame({900, 100}, true); // beyond the end: clamped
    EXPECT_FLOAT_EQ(s->value, 1.0f);
    w.frame({900, 100}, false);
    EXPECT_EQ(values, (std::vector<float>{0.25f, 0.75f, 1.0f}));
}

// The buttons form an L with y pointing up: Right lies beside Left at the same height, and Below
// is 200 px lower, so the down arrow leads to the smaller y.
TEST(UiEvents, ArrowKeysNavigateToTheNearestSelectableAndStepSliders) {
    UiWorld w;
    Button* left = w.element("Left", nullptr, {0, 0}, {0, 0}, {100, 300}, {80, 40})->addComponent<Button>();
    Button* right = w.element("Right", nullptr, {0, 0}, {0, 0}, {300, 300}, {80, 40})->addComponent<Button>();
    Button* below = w.element("Below", nullptr, {0, 0}, {0, 0}, {100, 100}, {80, 40})->addComponent<Button>();
    // Set before the first frame, which makes it the selected object.
    w.events->firstSelected = &left->object();
    w.frame();
    EXPECT_EQ(w.events->selected(), &left->object());
    // A key press takes two frames, one with the key down and one with it up. Without the release,
    // the second DownArrow would not be a new press.
    auto press = [&](Key k) {
        w.frame({}, false, [k] { Input::setKey(k, true); });
        w.frame({}, false, [k] { Input::setKey(k, false); });
    };
    press(Key::RightArrow);
    EXPECT_EQ(w.events->selected(), &right->object());
    press(Key::LeftArrow);
    press(Key::DownArrow);
    EXPECT_EQ(w.events->selected(), &below->object());
    press(Key::DownArrow); // nothing further down: stays
    EXPECT_EQ(w.events->selected(), &below->object());
    int clicks = 0;
    below->onClick.addListener([&] { ++clicks; });
    press(Key::Return);
    // The key's down and up frames together count as one click.
    EXPECT_EQ(clicks, 1);
}

TEST(ModalDialogTest, ConfirmRunsOnceAndCloses) {
    UiWorld w;
    int confirmed = 0, cancelled = 0;
    ModalDialog* d = ModalDialog::open(*w.scene, "Quit?", "Leave beatscape?", "Quit", "Cancel",
                                       [&] { ++confirmed; }, [&] { ++cancelled; });
    w.frame();
    // The cancel button is selected first, so Return does not quit by accident.
    EXPECT_EQ(w.events->selected(), &d->cancelButton()->object());
    Rect r = d->confirmButton()->getComponent<UiRect>()->rect();
    // The rect is in canvas units and the pointer in output pixels, so the centre is multiplied by
    // the canvas scale. It is a plain point, worked out while the dialog is still there, and can
    // be used again after the dialog has closed; d must not be.
    Vec2 c = r.center() * d->getComponent<Canvas>()->scaleFactor();
    w.frame(c);
    w.frame(c, true);
    w.frame(c, false);
    EXPECT_EQ(confirmed, 1);
    EXPECT_EQ(cancelled, 0);
    // A second click at the same place finds no button any more, so the count stays at 1.
    w.frame(c, true);
    w.frame(c, false);
    EXPECT_EQ(confirmed, 1);
    EXPECT_EQ(w.scene->find("Modal Dialog"), nullptr);
}
