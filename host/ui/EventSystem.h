// The UI event system: input modules turn pointers and keys into UI events, which go
// to the element under the pointer (or the selected one): pointer enter/exit, down, up,
// click, drag, scroll, submit, cancel and move. Elements react by overriding the
// handlers of UiBehaviour. One EventSystem per scene; its input modules sit on the same
// object.
#pragma once

#include <string>
#include <vector>

#include "host/core/Event.h"
#include "host/ui/UiRect.h"

class Graphic;
class Canvas;
class EventSystem;

// One element hit by a UI ray, topmost first in a result list.
struct UiHit {
    Ref<Graphic> graphic;
    Ref<SceneObject> object;
    Ref<Canvas> canvas;
    Vec2 canvasPoint;  // in the canvas' units
    Vec3 worldPosition;
    float distance = 0; // along the ray (world canvases); 0 for screen canvases
    int depth = 0;      // draw order; higher is on top
};

struct PointerEventData {
    int pointerId = 0;
    Vec2 position;          // screen pixels, origin bottom left
    Vec2 delta;
    Vec2 pressPosition;
    Vec2 scrollDelta;
    int button = 0;
    int clickCount = 0;
    double clickTime = -1;
    bool dragging = false;
    bool eligibleForClick = false;
    UiHit currentHit;       // what the pointer is over now
    UiHit pressHit;         // what it was over when pressed
    Ref<SceneObject> pointerEnter; // object that received the enter
    Ref<SceneObject> pointerPress; // object that handled the down
    Ref<SceneObject> pointerDrag;  // object that is being dragged
    std::vector<Ref<SceneObject>> hovered;
};

enum class MoveDirection { Left, Up, Right, Down, None };
struct AxisEventData {
    Vec2 moveVector;
    MoveDirection moveDir = MoveDirection::None;
};

// Event kinds, for finding the element that handles one.
enum UiEventBits : uint32_t {
    UiPointerEnter = 1 << 0, UiPointerExit = 1 << 1, UiPointerDown = 1 << 2, UiPointerUp = 1 << 3,
    UiPointerClick = 1 << 4, UiBeginDrag = 1 << 5, UiDrag = 1 << 6, UiEndDrag = 1 << 7,
    UiScroll = 1 << 8, UiSubmit = 1 << 9, UiCancel = 1 << 10, UiMove = 1 << 11,
    UiSelect = 1 << 12, UiDeselect = 1 << 13, UiUpdateSelected = 1 << 14, UiDrop = 1 << 15,
};

class UiBehaviour : public Component {
public:
    // Which events this element handles; the router walks up from the hit object to the
    // first object with a handler of the event.
    virtual uint32_t handledEvents() const { return 0; }
    virtual void onPointerEnter(PointerEventData&) {}
    virtual void onPointerExit(PointerEventData&) {}
    virtual void onPointerDown(PointerEventData&) {}
    virtual void onPointerUp(PointerEventData&) {}
    virtual void onPointerClick(PointerEventData&) {}
    virtual void onBeginDrag(PointerEventData&) {}
    virtual void onDrag(PointerEventData&) {}
    virtual void onEndDrag(PointerEventData&) {}
    virtual void onScroll(PointerEventData&) {}
    virtual void onSubmit() {}
    virtual void onCancel() {}
    virtual void onMove(AxisEventData&) {}
    virtual void onSelect() {}
    virtual void onDeselect() {}
    // Sent every frame to the selected element by modules that refresh it; setting `used`
    // keeps that frame's move, submit and cancel from being sent.
    virtual void onUpdateSelected(bool& used) { (void)used; }
    // A drag released over this element.
    virtual void onDrop(PointerEventData&) {}
};

namespace UiEvents {
// The object at or above `o` that handles `kind`, or nullptr.
SceneObject* handlerOf(SceneObject* o, uint32_t kind);
// Sends the event to every handler of `kind` on `o` (not its parents); true if any.
bool execute(SceneObject* o, uint32_t kind, PointerEventData* p, AxisEventData* a = nullptr);
// handlerOf + execute; returns the object that handled it.
SceneObject* bubble(SceneObject* o, uint32_t kind, PointerEventData* p, AxisEventData* a = nullptr);
// Sends update-selected to `o`'s handlers; true if one of them used the event.
bool updateSelected(SceneObject* o);
// The trace name of an event kind ("PointerDown", "Submit", ...).
const char* kindName(uint32_t kind);
} // namespace UiEvents

// Finds UI elements under a screen point or along a world ray.
namespace UiRaycast {
// Screen-space canvases at a pixel, then world canvases along the main camera's ray
// through it; topmost first.
std::vector<UiHit> fromScreen(const Scene& scene, Vec2 pixel);
// World canvases along a ray (closest first), `maxDistance` < 0 for no limit.
std::vector<UiHit> fromRay(const Scene& scene, Vec3 origin, Vec3 dir, float maxDistance = -1);
} // namespace UiRaycast

class BaseInputModule;

class EventSystem : public Component {
public:
    Ref<SceneObject> firstSelected;
    int pixelDragThreshold = 10;
    // Whether modules send move, submit and cancel events (pointer events always go).
    bool sendNavigationEvents = true;

    // Raised for every UI event an element receives, with the event's kind
    // (UiEvents::kindName) and the element's object path; for the trace
    // (`--trace-events OnUiEvent`).
    static inline Event<std::string, std::string> OnUiEvent{"EventSystem.OnUiEvent"};

    static EventSystem* current();
    SceneObject* selected() const { return m_selected.get(); }
    void setSelected(SceneObject* o);
    // Chooses the current input module (see BaseInputModule) and runs it.
    void process();
    // The module processing now, or nullptr.
    BaseInputModule* activeModule() const { return m_current.get(); }

    void onEnable() override;
    void onDisable() override;
    void onFirstFrame() override;
    static void Describe(ComponentType<EventSystem>& t);

private:
    Ref<SceneObject> m_selected;
    Ref<BaseInputModule> m_current;
};
