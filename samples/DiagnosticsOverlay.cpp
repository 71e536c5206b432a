/*
 * Builds a screen-space panel around the controller read-out and lets F3 show or hide it. The
 * toggle component sits on the root object while the canvas and the read-out sit on a child panel,
 * so hiding the panel leaves the toggle's own object active to hear the next key press. `shown`
 * carries the wanted state: the builder stores it, the first frame applies it to the panel and
 * each press flips it.
 */
#include "samples/DiagnosticsOverlay.h"

#include "host/input/Input.h"
#include "host/scene/SceneObject.h"
#include "host/ui/Canvas.h"
#include "host/ui/Image.h"
#include "host/ui/Text.h"
#include "host/ui/UiRect.h"
#include "pointers/StandardComboPointer.h"
#include "pointers/TactoModule.h"
#include "samples/ControllerDiagnostics.h"

BS_COMPONENT(DiagnosticsOverlay)

void DiagnosticsOverlay::onFirstFrame() {
    // The builder only records `shown`, so the panel's active state is brought in line with it
    // here. The comparison skips a setActive that would change nothing.
    if (SceneObject* p = panel.get(); p && p->isActive() != shown) p->setActive(shown);
}

void DiagnosticsOverlay::onFrame() {
    if (!Input::getKeyDown(Key::F3)) return;
    shown = !shown;
    if (SceneObject* p = panel.get()) p->setActive(shown);
}

void DiagnosticsOverlay::Describe(ComponentType<DiagnosticsOverlay>& t) {
    t.field("panel", &DiagnosticsOverlay::panel);
    t.field("shown", &DiagnosticsOverlay::shown);
}

SceneObject* addDiagnosticsOverlay(Scene& scene, bool shown) {
    SceneObject* root = scene.createObject("Diagnostics Overlay");
    SceneObject* panel = scene.createObject("Panel", &root->transform());
    auto* canvas = panel->addComponent<Canvas>();
    canvas->renderMode = CanvasRenderMode::ScreenSpaceOverlay;
    canvas->referenceResolution = {1280, 720};
    canvas->sortingOrder = 40;
    auto* full = panel->addComponent<UiRect>();
    full->anchorMin = {0, 0};
    full->anchorMax = {1, 1};
    full->sizeDelta = {0, 0};

    SceneObject* back = scene.createObject("Backdrop", &panel->transform());
    auto* br = back->addComponent<UiRect>();
    // The top right corner: the desktop's controls hint has the top left.
    br->anchorMin = br->anchorMax = {1, 1};
    br->anchoredPosition = {-200, -150};
    br->sizeDelta = {380, 280};
    auto* bi = back->addComponent<UiImage>();
    bi->color = {0.02f, 0.03f, 0.05f, 0.7f};
    // Keeps the backdrop from catching pointer raycasts meant for the scene's own UI beneath it.
    bi->raycastTarget = false;

    SceneObject* readout = scene.createObject("Readout", &back->transform());
    auto* rr = readout->addComponent<UiRect>();
    rr->anchorMin = {0, 0};
    rr->anchorMax = {1, 1};
    // The anchors span the backdrop, so the negative size is a margin: 380 x 280 less 20 and 16
    // leaves 360 x 264 units for the text.
    rr->sizeDelta = {-20, -16};
    auto* text = readout->addComponent<Text>();
    text->fontSize = 15;
    text->alignment = TextAnchor::UpperLeft;
    text->color = {0.85f, 1, 0.9f, 1};

    auto* d = panel->addComponent<ControllerDiagnostics>();
    d->text = text;
    // Both searches see the scene as it is at this call, so the pointer and the module must
    // already have been added for the read-out to name them.
    d->pointer = scene.findFirst<StandardComboPointer>();
    d->uiModule = scene.findFirst<TactoModule>();
    auto* o = root->addComponent<DiagnosticsOverlay>();
    o->panel = panel;
    o->shown = shown;
    return root;
}
