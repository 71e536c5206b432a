/*
 * Chooses which input module runs, tracks the selected object, delivers UI events to components
 * and finds the elements under a pixel or along a ray. Once per call, process updates the modules,
 * settles on one and runs it. Events go out through UiEvents: handlerOf looks upward for an object
 * that handles the kind, execute calls the handlers on one object, and bubble joins the two.
 * UiRaycast collects each canvas' targets in draw order and walks them backwards, so the topmost
 * element comes first.
 */
#include "host/ui/EventSystem.h"

#include <algorithm>

#include "host/ui/Canvas.h"
#include "host/ui/Graphic.h"
#include "host/ui/InputModule.h"
#include "host/ui/Slider.h"

#if __has_include("host/render/Camera.h")
#include "host/render/Camera.h"
// Without the camera header, fromScreen returns hits on screen canvases alone.
#define BS_UI_HAVE_CAMERA 1
#endif

BS_COMPONENT(EventSystem)

namespace {
// Works as a stack: the system enabled last is current, and disabling it hands the role back to
// the one enabled before it.
std::vector<EventSystem*>& live() {
    static std::vector<EventSystem*> v;
    return v;
}
} // namespace

void EventSystem::Describe(ComponentType<EventSystem>& t) {
    t.field("firstSelected", &EventSystem::firstSelected)
        .field("pixelDragThreshold", &EventSystem::pixelDragThreshold)
        .field("sendNavigationEvents", &EventSystem::sendNavigationEvents);
}

EventSystem* EventSystem::current() { return live().empty() ? nullptr : live().back(); }
void EventSystem::onEnable() { live().push_back(this); }
void EventSystem::onDisable() { std::erase(live(), this); }
void EventSystem::onFirstFrame() {
    // A selection made before the first frame wins over firstSelected.
    if (firstSelected && !m_selected) setSelected(firstSelected.get());
}

void EventSystem::setSelected(SceneObject* o) {
    SceneObject* old = m_selected.get();
    if (old == o) return;
    // Sent before m_selected changes, so a deselect handler still sees the old object in
    // selected(), while a select handler sees the new one.
    if (old) UiEvents::execute(old, UiDeselect, nullptr);
    m_selected = o;
    if (o) UiEvents::execute(o, UiSelect, nullptr);
}

void EventSystem::process() {
    // The selection is cleared directly, so an object that went inactive gets no deselect event.
    if (SceneObject* s = m_selected.get(); s && !s->isActiveInTree()) m_selected = nullptr;
    std::vector<BaseInputModule*> modules;
    for (BaseInputModule* m : object().getComponents<BaseInputModule>())
        if (m->isActiveAndEnabled()) modules.push_back(m);
    BaseInputModule* current = m_current.get();
    // A module disabled or removed since last frame is simply no longer current.
    if (current && std::find(modules.begin(), modules.end(), current) == modules.end()) current = nullptr;
    // Every enabled module is updated before the choice, including those that will not run, so
    // shouldActivate can judge fresh input.
    for (BaseInputModule* m : modules) m->updateModule();
    BaseInputModule* next = current;
    // Component order is the priority: the first supported module that asks to activate wins, even
    // over the current one. If none asks, the current module stays; without a current one, the
    // first supported module is taken.
    for (BaseInputModule* m : modules)
        if (m->isModuleSupported() && m->shouldActivate()) {
            next = m;
            break;
        }
    if (!next)
        for (BaseInputModule* m : modules)
            if (m->isModuleSupported()) {
                next = m;
                break;
            }
    if (next != current) {
        // The old module is told first, while m_current still refers to it. One that was disabled
        // or removed gets no call, because current is already null.
        if (current) current->deactivateModule(*this);
        m_current = next;
        if (next) next->activateModule(*this);
    } else {
        // When both are null this also drops a reference to a module that is no longer usable.
        m_current = current;
    }
    if (next) next->process(*this);
    for (BaseInputModule* m : modules)
        if (m != next) m->passedOver();
}

// ---- routing -----------------------------------------------------------------------

namespace UiEvents {

// Starts at the object itself. A press on a label inside a button finds the button if the label
// has no enabled handler for that kind.
SceneObject* handlerOf(SceneObject* o, uint32_t kind) {
    for (; o; o = o->transform().parent() ? &o->transform().parent()->object() : nullptr)
        for (UiBehaviour* b : o->getComponents<UiBehaviour>())
            if (b->isActiveAndEnabled() && (b->handledEvents() & kind)) return o;
    return nullptr;
}

// Compares the whole value, so a mask of several kinds gives "?".
const char* kindName(uint32_t kind) {
    switch (kind) {
    case UiPointerEnter: return "PointerEnter";
    case UiPointerExit: return "PointerExit";
    case UiPointerDown: return "PointerDown";
    case UiPointerUp: return "PointerUp";
    case UiPointerClick: return "PointerClick";
    case UiBeginDrag: return "BeginDrag";
    case UiDrag: return "Drag";
    case UiEndDrag: return "EndDrag";
    case UiScroll: return "Scroll";
    case UiSubmit: return "Submit";
    case UiCancel: return "Cancel";
    case UiMove: return "Move";
    case UiSelect: return "Select";
    case UiDeselect: return "Deselect";
    case UiUpdateSelected: return "UpdateSelected";
    case UiDrop: return "Drop";
    default: return "?";
    }
}

bool updateSelected(SceneObject* o) {
    if (!o) return false;
    // One flag is shared by all handlers on the object, and the later ones still run after it is
    // set.
    bool used = false;
    for (UiBehaviour* b : o->getComponents<UiBehaviour>())
        if (b->isActiveAndEnabled() && (b->handledEvents() & UiUpdateSelected))
            Scene::guarded(b, "ui event", [&] { b->onUpdateSelected(used); });
    return used;
}

// The kind must be a single bit, since the switch compares whole values. Pointer kinds need p and
// UiMove needs a; submit, cancel, select and deselect use neither, which is why setSelected passes
// null. UiUpdateSelected has no case here because updateSelected delivers it.
bool execute(SceneObject* o, uint32_t kind, PointerEventData* p, AxisEventData* a) {
    if (!o) return false;
    bool any = false;
    for (UiBehaviour* b : o->getComponents<UiBehaviour>()) {
        // Checked just before each call, so a handler that disables a later component keeps that
        // one from being called.
        if (!b->isActiveAndEnabled() || !(b->handledEvents() & kind)) continue;
        // Raised once per object however many components handle the event; wanted() is asked first
        // so that the path is not built for nothing.
        if (!any && EventSystem::OnUiEvent.wanted()) EventSystem::OnUiEvent.raise(kindName(kind), o->transform().path());
        any = true;
        Scene::guarded(b, "ui event", [&] {
            switch (kind) {
            case UiPointerEnter: b->onPointerEnter(*p); break;
            case UiPointerExit: b->onPointerExit(*p); break;
            case UiPointerDown: b->onPointerDown(*p); break;
            case UiPointerUp: b->onPointerUp(*p); break;
            case UiPointerClick: b->onPointerClick(*p); break;
            case UiBeginDrag: b->onBeginDrag(*p); break;
            case UiDrag: b->onDrag(*p); break;
            case UiEndDrag: b->onEndDrag(*p); break;
            case UiScroll: b->onScroll(*p); break;
            case UiSubmit: b->onSubmit(); break;
            case UiCancel: b->onCancel(); break;
            case UiMove: b->onMove(*a); break;
            case UiSelect: b->onSelect(); break;
            case UiDeselect: b->onDeselect(); break;
            case UiDrop: b->onDrop(*p); break;
            default: break;
            }
        });
    }
    return any;
}

SceneObject* bubble(SceneObject* o, uint32_t kind, PointerEventData* p, AxisEventData* a) {
    SceneObject* h = handlerOf(o, kind);
    if (h) execute(h, kind, p, a);
    return h;
}

} // namespace UiEvents

// ---- raycasting ----------------------------------------------------------------------

namespace {
// Every drawable, hit-testable graphic of a canvas, in draw order.
// A slider that draws its own bar has no graphic; its rect is its target.
struct Target {
    // Null for such a slider, so users of a hit have to rely on the object.
    Graphic* graphic;
    SceneObject* object;
};
// Adds an object before its children, which gives draw order. An inactive object ends the walk for
// its whole subtree, but a disabled graphic leaves its children in.
void collect(SceneObject* o, std::vector<Target>& out) {
    if (!o->isActiveInTree()) return;
    for (Graphic* g : o->getComponents<Graphic>())
        if (g->isActiveAndEnabled() && g->raycastTarget) out.push_back({g, o});
    if (Slider* s = o->getComponent<Slider>(); s && s->isActiveAndEnabled() && !s->fillRect &&
                                               !o->getComponent<Graphic>())
        out.push_back({nullptr, o});
    for (Transform* c : o->transform().children()) {
        if (c->object().getComponent<Canvas>()) continue; // nested canvases are cast on their own
        collect(&c->object(), out);
    }
}

std::vector<Canvas*> canvases(const Scene& scene, bool world) {
    std::vector<Canvas*> v;
    for (Canvas* c : Canvas::liveIn(scene))
        if (c->isWorldSpace() == world) v.push_back(c);
    return v;
}

void hitCanvas(Canvas* c, Vec2 cp, float distance, Vec3 world, std::vector<UiHit>& out) {
    std::vector<Target> gs;
    collect(&c->object(), gs);
    // Backwards, so later-drawn targets come first. Depth is the index among all targets of this
    // canvas, misses included: with three targets, hits on the last and first get depths 2 and 0.
    // Depths from different canvases do not compare.
    for (int i = static_cast<int>(gs.size()) - 1; i >= 0; --i) {
        const Target& t = gs[static_cast<size_t>(i)];
        UiRect* r = t.object->getComponent<UiRect>();
        if (!r || !r->rect().contains(cp)) continue;
        UiHit h;
        h.graphic = t.graphic;
        h.object = t.object;
        h.canvas = c;
        h.canvasPoint = cp;
        h.worldPosition = world;
        h.distance = distance;
        h.depth = i;
        out.push_back(h);
    }
}
} // namespace

namespace UiRaycast {

std::vector<UiHit> fromRay(const Scene& scene, Vec3 origin, Vec3 dir, float maxDistance) {
    std::vector<UiHit> out;
    // Makes the distances world units, so maxDistance and the sort mean the same for a dir of any
    // length.
    dir = math::normalize(dir);
    if (dir.lengthSquared() == 0) return out;
    struct CanvasHit {
        Canvas* c;
        Vec2 p;
        float d;
    };
    std::vector<CanvasHit> hits;
    for (Canvas* c : canvases(scene, true)) {
        Vec2 p;
        float d;
        if (c->rayToCanvas(origin, dir, p, d) && (maxDistance < 0 || d <= maxDistance)) hits.push_back({c, p, d});
    }
    // Sorted by canvas before the targets are collected, so everything hit on a nearer panel
    // precedes everything on a farther one.
    std::stable_sort(hits.begin(), hits.end(), [](auto& a, auto& b) { return a.d < b.d; });
    for (auto& h : hits) hitCanvas(h.c, h.p, h.d, origin + dir * h.d, out);
    return out;
}

std::vector<UiHit> fromScreen(const Scene& scene, Vec2 pixel) {
    std::vector<UiHit> out;
    auto screen = canvases(scene, false);
    std::stable_sort(screen.begin(), screen.end(),
                     [](Canvas* a, Canvas* b) { return a->sortingOrder > b->sortingOrder; });
    // For screen canvases the world position holds the pixel with z = 0, and the distance is 0.
    for (Canvas* c : screen) hitCanvas(c, c->fromScreen(pixel), 0, Vec3(pixel, 0), out);
#ifdef BS_UI_HAVE_CAMERA
    if (Camera* cam = Camera::mainIn(scene)) {
        // The ray runs from the camera's position through the pixel's point on the near plane, so
        // distances and the far limit count from the camera.
        Vec3 nearP = cam->screenToWorldPoint({pixel.x, pixel.y, cam->nearClipPlane});
        Vec3 o = cam->transform().position();
        auto world = fromRay(scene, o, nearP - o, cam->farClipPlane);
        out.insert(out.end(), world.begin(), world.end());
    }
#endif
    return out;
}

} // namespace UiRaycast
