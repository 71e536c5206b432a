#include "host/ui/ModalDialog.h"

#include "host/ui/Canvas.h"
#include "host/ui/Image.h"
#include "host/ui/InputModule.h"
#include "host/ui/Text.h"

BS_COMPONENT(ModalDialog)

namespace {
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
    t->raycastTarget = false;
    return t;
}
} // namespace

ModalDialog* ModalDialog::open(Scene& scene, std::string title, std::string message,
                               std::string confirmLabel, std::string cancelLabel,
                               std::function<void()> onConfirm, std::function<void()> onCancel) {
    if (!EventSystem::current()) {
        SceneObject* es = scene.createObject("EventSystem");
        es->addComponent<EventSystem>();
        es->addComponent<MouseInputModule>();
    }
    SceneObject* root = scene.createObject("Modal Dialog");
    Canvas* c = root->addComponent<Canvas>();
    c->sortingOrder = 1000;
    c->referenceResolution = {1280, 720};
    ModalDialog* d = root->addComponent<ModalDialog>();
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

    auto makeButton = [&](const char* name, const std::string& text, float x, Color col) {
        SceneObject* b = s.createObject(name, &panel->transform());
        rectOn(b, {0.5f, 0}, {0.5f, 0}, {x, 50}, {200, 56});
        b->addComponent<UiImage>()->color = col;
        Button* btn = b->addComponent<Button>();
        label(s, &b->transform(), "Label", text, 24, TextAnchor::MiddleCenter, {0, 0}, {1, 1}, {0, 0}, {0, 0});
        return btn;
    };
    m_confirm = makeButton("Confirm", confirmLabel, -115, {0.75f, 0.25f, 0.25f, 1});
    m_cancel = makeButton("Cancel", cancelLabel, 115, {0.3f, 0.4f, 0.55f, 1});
    m_confirm->onClick.addListener([this] { confirm(); }, this);
    m_cancel->onClick.addListener([this] { cancel(); }, this);
    m_open = true;
    // The safe choice is selected, so a stray Return does not quit.
    if (EventSystem* es = EventSystem::current()) es->setSelected(&m_cancel->object());
}

void ModalDialog::confirm() {
    if (!m_open) return;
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
    m_open = false;
    scene().destroy(&object());
}
