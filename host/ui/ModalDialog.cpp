/*
 * Opens a modal dialog as an object tree built in code, then polls keyboard and gamepad each frame
 * until one button is chosen. Opening ensures an event system with a mouse module, fills in the
 * texts and callbacks, and only then builds the blocker, panel, selection frame and buttons.
 * Pointer clicks arrive through the buttons' onClick lists and keys through the frame hook, and
 * both end in the same confirm or cancel path. A per-dialog open flag makes that path run at most
 * once and keeps the shared count of open dialogs balanced.
 */
#include "host/ui/ModalDialog.h"

#include "host/input/Input.h"
#include "host/ui/Canvas.h"
#include "host/ui/Image.h"
#include "host/ui/InputModule.h"
#include "host/ui/Text.h"

#include <cmath>

BS_COMPONENT(ModalDialog)

namespace {
// Reuses a UiRect the object already has and adds one otherwise, so callers need not know which.
// With equal anchors the size is the element's own; with spread anchors it is added to the
// anchored span, so {0, 0} over {0, 0}-{1, 1} fills the parent.
UiRect* rectOn(SceneObject* o, Vec2 anchorMin, Vec2 anchorMax, Vec2 pos, Vec2 size) {
    UiRect* r = o->getComponent<UiRect>();
    if (!r) r = o->addComponent<UiRect>();
    r->anchorMin = anchorMin;
    r->anchorMax = anchorMax;
    r->anchoredPosition = pos;
    r->sizeDelta = size;
    return r;
}

Text* label(Scene& s, Transform* parent, const char* name, const std::string& text, float size,
            TextAnchor align, Vec2 aMin, Vec2 aMax, Vec2 pos, Vec2 sz) {
    SceneObject* o = s.createObject(name, parent);
    rectOn(o, aMin, aMax, pos, sz);
    Text* t = o->addComponent<Text>();
    t->text = text;
    t->fontSize = size;
    t->alignment = align;
    // Text must not catch the pointer, or a label would take the hit meant for the button image
    // beneath it.
    t->raycastTarget = false;
    return t;
}
} // namespace

ModalDialog* ModalDialog::open(Scene& scene, std::string title, std::string message,
                               std::string confirmLabel, std::string cancelLabel,
                               std::function<void()> onConfirm, std::function<void()> onCancel) {
    if (EventSystem* es = EventSystem::current()) {
        // The scene's own modules may all be controller pointers; the mouse must reach
        // the dialog's buttons too (the module takes over only while the mouse is used).
        if (!es->getComponent<MouseInputModule>()) es->object().addComponent<MouseInputModule>();
    } else {
        SceneObject* o = scene.createObject("EventSystem");
        o->addComponent<EventSystem>();
        o->addComponent<MouseInputModule>();
    }
    SceneObject* root = scene.createObject("Modal Dialog");
    Canvas* c = root->addComponent<Canvas>();
    c->sortingOrder = 1000;
    c->referenceResolution = {1280, 720};
    ModalDialog* d = root->addComponent<ModalDialog>();
    // The texts must be in place before build(), which copies them into the labels once; changing
    // these fields later does not alter what is shown.
    d->title = std::move(title);
    d->message = std::move(message);
    d->confirmLabel = std::move(confirmLabel);
    d->cancelLabel = std::move(cancelLabel);
    d->m_onConfirm = std::move(onConfirm);
    d->m_onCancel = std::move(onCancel);
    d->build();
    return d;
}

void ModalDialog::build() {
    Scene& s = scene();
    Transform* root = &transform();
    // Dims and blocks everything under the dialog.
    SceneObject* blocker = s.createObject("Blocker", root);
    rectOn(blocker, {0, 0}, {1, 1}, {0, 0}, {0, 0});
    blocker->addComponent<UiImage>()->color = {0, 0, 0, 0.55f};

    SceneObject* panel = s.createObject("Panel", root);
    rectOn(panel, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {560, 250});
    panel->addComponent<UiImage>()->color = {0.12f, 0.13f, 0.17f, 0.97f};
    label(s, &panel->transform(), "Title", title, 34, TextAnchor::UpperCenter, {0, 1}, {1, 1}, {0, -20}, {-40, 50});
    label(s, &panel->transform(), "Message", message, 22, TextAnchor::UpperCenter, {0, 1}, {1, 1}, {0, -80},
          {-40, 70});

    // The selection frame, drawn behind the selected button and a little larger.
    SceneObject* frame = s.createObject("Selection", &panel->transform());
    // The frame is 216 by 72 around a 200 by 56 button, which leaves a border of 8 units on each
    // side. It starts at x = 115, where Cancel sits.
    rectOn(frame, {0.5f, 0}, {0.5f, 0}, {115, 50}, {216, 72});
    UiImage* frameImage = frame->addComponent<UiImage>();
    frameImage->color = {1, 1, 1, 0.9f};
    frameImage->raycastTarget = false;
    m_frame = frame;

    auto makeButton = [&](const char* name, const std::string& text, float x, Color col) {
        SceneObject* b = s.createObject(name, &panel->transform());
        // Centres at -115 and 115 with a width of 200 leave a gap of 30 between the buttons.
        // selectButton() repeats these offsets and the height of 50 for the frame, so they must
        // change together.
        rectOn(b, {0.5f, 0}, {0.5f, 0}, {x, 50}, {200, 56});
        b->addComponent<UiImage>()->color = col;
        Button* btn = b->addComponent<Button>();
        // Dim at rest, full colour under the pointer or selected, darker while pressed.
        btn->normalColor = {0.72f, 0.72f, 0.72f, 1};
        btn->highlightedColor = {1, 1, 1, 1};
        btn->selectedColor = {1, 1, 1, 1};
        btn->pressedColor = {0.5f, 0.5f, 0.5f, 1};
        label(s, &b->transform(), "Label", text, 24, TextAnchor::MiddleCenter, {0, 0}, {1, 1}, {0, 0}, {0, 0});
        return btn;
    };
    m_confirm = makeButton("Confirm", confirmLabel, -115, {0.9f, 0.3f, 0.3f, 1});
    m_cancel = makeButton("Cancel", cancelLabel, 115, {0.38f, 0.52f, 0.72f, 1});
    m_confirm->onClick.addListener([this] { confirm(); }, this);
    m_cancel->onClick.addListener([this] { cancel(); }, this);
    m_open = true;
    // Paired with one decrement, in close() or in onDestroy(), whichever sees m_open still set.
    ++s_open;
    // The safe choice is selected, so a stray Return does not quit.
    selectButton(1);
}

// Any index other than 0 means Cancel. The event system's selection and the frame's position are
// updated together, so the button tint and the frame agree.
void ModalDialog::selectButton(int index) {
    m_selected = index == 0 ? 0 : 1;
    Button* b = m_selected == 0 ? m_confirm.get() : m_cancel.get();
    if (!b) return;
    if (EventSystem* es = EventSystem::current()) es->setSelected(&b->object());
    if (SceneObject* f = m_frame.get())
        if (UiRect* r = f->getComponent<UiRect>()) r->anchoredPosition = {m_selected == 0 ? -115.0f : 115.0f, 50};
}

void ModalDialog::onFrame() {
    if (!m_open) return;
    // The pointer over a button selects it, so the frame follows the mouse or laser.
    if (m_confirm && m_confirm->isHighlighted() && m_selected != 0) selectButton(0);
    if (m_cancel && m_cancel->isHighlighted() && m_selected != 1) selectButton(1);

    float stick = Input::getJoystickAxis(1, 6); // d-pad x
    // The axis with the larger deflection wins, so a resting stick does not mask the d-pad; on a
    // tie the d-pad value stays.
    if (std::abs(Input::getJoystickAxis(1, 0)) > std::abs(stick)) stick = Input::getJoystickAxis(1, 0);
    int dir = 0;
    if (Input::getKeyDown(Key::LeftArrow) || Input::getKeyDown(Key::A)) dir = -1;
    if (Input::getKeyDown(Key::RightArrow) || Input::getKeyDown(Key::D)) dir = 1;
    // A move fires only on the frame the axis crosses half deflection: from 0.2 to 0.7 moves
    // right, from 0.7 to 0.9 does nothing until the axis has come back to 0.5 or below.
    if (stick < -0.5f && m_lastStick >= -0.5f) dir = -1;
    if (stick > 0.5f && m_lastStick <= 0.5f) dir = 1;
    m_lastStick = stick;
    if (Input::getKeyDown(Key::Tab)) selectButton(1 - m_selected);
    else if (dir < 0) selectButton(0);
    else if (dir > 0) selectButton(1);

    // Cancel is tested before the choosing keys, so Escape and Return pressed in the same frame
    // cancel.
    if (Input::getKeyDown(Key::Escape) || Input::getKeyDown(Key::Backspace) || Input::getJoystickButtonDown(1, 1)) {
        cancel();
        return;
    }
    if (Input::getKeyDown(Key::Return) || Input::getKeyDown(Key::Space) || Input::getKeyDown(Key::KeypadEnter) ||
        Input::getJoystickButtonDown(1, 0)) {
        if (m_selected == 0) confirm();
        else cancel();
    }
}

// Covers a dialog destroyed without a choice, for example with its scene: the count drops but
// neither callback runs. After close() the flag is already clear, so nothing is counted twice.
void ModalDialog::onDestroy() {
    if (m_open) --s_open;
    m_open = false;
}

void ModalDialog::confirm() {
    if (!m_open) return;
    // The callback is moved to a local because close() destroys the object that holds it. It runs
    // last, when this dialog no longer counts as open, so it may open another one.
    auto cb = std::move(m_onConfirm);
    close();
    if (cb) cb();
}

void ModalDialog::cancel() {
    if (!m_open) return;
    auto cb = std::move(m_onCancel);
    close();
    if (cb) cb();
}

void ModalDialog::close() {
    if (m_open) --s_open;
    m_open = false;
    scene().destroy(&object());
}
