#include "pointers/TactoModule.h"

#include <cmath>

#include "host/render/Camera.h"
#include "host/time/Time.h"
#include "host/ui/Canvas.h"
#include "host/ui/ModalDialog.h"
#include "input/TactoHelper.h"
#include "input/TactoUtilities.h"

using TC = TactoConstants;
using CB = TC::CONTROLLER_BUTTON;
using Mode = TC::INPUT_MODULE_BUTTON_MODE;

BS_COMPONENT(TactoModule)

namespace {
bool isSubmit(CB b) { return b == CB::GearVRTouchClick || b == CB::AButton; }
bool isCancel(CB b) { return b == CB::Back || b == CB::BButton; }
bool isPointer(CB b) { return b == CB::GearVRTrigger || b == CB::GearVRHMDPadTap; }
bool isZero(Vec2 v) { return v.x == 0 && v.y == 0; }
constexpr float kMoveDeadZone = 0.6f;
} // namespace

void TactoModule::Describe(ComponentType<TactoModule>& t) {
    t.field("repeatEventRate", &TactoModule::repeatEventRate).field("buttonMode", &TactoModule::buttonMode);
}

void TactoModule::onCreate() { lastEvent = Time::wallClockUtc(); }

void TactoModule::onEnable() {
    // Once: the module is re-enabled whenever its object comes back, and the handlers
    // are released only when it is destroyed.
    if (m_subscribed) return;
    m_subscribed = true;
    TactoHelper::On_ClickStart.subscribe(this, &TactoModule::localClickStart);
    TactoHelper::On_ClickEnd.subscribe(this, &TactoModule::localClickEnd);
    TactoHelper::On_LeftStick.subscribe(this, &TactoModule::localLeftStick);
    TactoHelper::On_Dpad.subscribe(this, &TactoModule::localDpad);
    TactoHelper::On_Touch.subscribe(this, &TactoModule::localTouch);
    TactoHelper::On_TouchEnd.subscribe(this, &TactoModule::localTouchEnd);
}

void TactoModule::onDestroy() {
    if (!m_subscribed) return;
    m_subscribed = false;
    TactoHelper::On_ClickStart.unsubscribe(this, &TactoModule::localClickStart);
    TactoHelper::On_ClickEnd.unsubscribe(this, &TactoModule::localClickEnd);
    TactoHelper::On_LeftStick.unsubscribe(this, &TactoModule::localLeftStick);
    TactoHelper::On_Dpad.unsubscribe(this, &TactoModule::localDpad);
    TactoHelper::On_Touch.unsubscribe(this, &TactoModule::localTouch);
    TactoHelper::On_TouchEnd.unsubscribe(this, &TactoModule::localTouchEnd);
}

void TactoModule::onFirstFrame() { makeCamera(); }

void TactoModule::makeCamera() {
    if (UICamera) return;
    SceneObject* o = scene().createObject("UI Camera");
    Camera* c = o->addComponent<Camera>();
    // It only aims the UI ray: it draws nothing and clears nothing.
    c->clearFlags = CameraClear::Nothing;
    c->cullingMask = 0;
    c->fieldOfView = 5;
    c->nearClipPlane = 0.01f;
    UICamera = c;
    // Canvases need no event camera of their own here: the module casts its ray from
    // this camera itself, and the mouse keeps casting through the main camera.
    Camera::registerUiCamera(c);
}

void TactoModule::setUIRay(Vec3 origin, Quat orientation, float distance) {
    if (!TactoUtilities::equals(origin, rayOrigin) || math::angle(orientation, rayOrientation) > 1e-3f)
        m_rayMoved = true;
    rayOrigin = origin;
    rayOrientation = orientation;
    uiMaxDistance = distance;
}

// ---- hub handlers ----------------------------------------------------------------------

void TactoModule::localClickStart(ButtonClick& click) {
    const CB b = click.button;
    if (buttonMode == Mode::FireAtRepeatRate || buttonMode == Mode::FireOnceAtButtonDown) {
        const bool once = buttonMode == Mode::FireOnceAtButtonDown;
        if (isSubmit(b)) {
            submit = true;
            if (once) submitForOneFrame = true;
        } else if (isCancel(b)) {
            cancel = true;
            if (once) cancelForOneFrame = true;
        }
    }
    if (isPointer(b)) triggerDownThisFrame = true;
}

void TactoModule::localClickEnd(ButtonClick& click) {
    const CB b = click.button;
    if (buttonMode == Mode::FireAtRepeatRate || buttonMode == Mode::FireOnceAtButtonDown) {
        if (isSubmit(b)) submit = false;
        else if (isCancel(b)) cancel = false;
    } else if (buttonMode == Mode::FireOnceAtButtonUp) {
        if (isSubmit(b)) submit = submitForOneFrame = true;
        else if (isCancel(b)) cancel = cancelForOneFrame = true;
    }
    if (isPointer(b)) triggerUpThisFrame = true;
}

void TactoModule::localLeftStick(ControllerAxis& axis) { leftStick = axis.axisValue; }
void TactoModule::localDpad(ControllerAxis& axis) { dpad = axis.axisValue; }
// A copy: the hub's record is live and shared with every other handler.
void TactoModule::localTouch(InputTouch& touch) { touchpad = touch; }
void TactoModule::localTouchEnd(InputTouch&) { touchpad.currentTouchPosition = TC::NOT_TOUCHING; }

// ---- the event system's side ---------------------------------------------------------------

bool TactoModule::shouldActivate() const {
    if (!isActiveAndEnabled()) return false;
    // A waiting trigger press or release counts too: beside the mouse module, the
    // trigger alone would otherwise never reach the UI.
    // So does a pointer that moved its ray: where nothing else is used (a headset, or
    // a desktop whose mouse rests) the laser and the gaze hover without a press.
    return submit || cancel || !isZero(leftStick) || !isZero(dpad) ||
           !TactoUtilities::equals(touchpad.currentTouchPosition, TC::NOT_TOUCHING) || triggerDownThisFrame ||
           triggerUpThisFrame || m_rayMoved;
}

void TactoModule::activateModule(EventSystem& es) {
    SceneObject* s = es.selected();
    if (!s) s = es.firstSelected.get();
    es.setSelected(s);
}

void TactoModule::deactivateModule(EventSystem& es) {
    // The pointer leaves whatever it was over.
    if (m_hasEventData) handleEnterExit(m_eventData, nullptr);
    es.setSelected(nullptr);
}

void TactoModule::passedOver() {
    // Presses that came while another module had the UI went to its pointer, not ours.
    triggerDownThisFrame = triggerUpThisFrame = false;
    m_rayMoved = false;
    if (submitForOneFrame) submit = submitForOneFrame = false;
    if (cancelForOneFrame) cancel = cancelForOneFrame = false;
}

void TactoModule::process(EventSystem& es) {
    if (!UICamera) makeCamera();
    m_rayMoved = false;
    // A selection that stood when the pass began (set by the scene, the default
    // selection or navigation) survives it; only one made by this pass's press is
    // cleared at the end, so submit and navigation keep working on a selected element.
    SceneObject* before = es.selected();
    const bool pressing = triggerDownThisFrame;

    bool used = UiEvents::updateSelected(es.selected());
    if (!used && es.sendNavigationEvents) {
        if (!sendMoveEvent(es)) sendSubmitEvent(es);
    }
    rayPass(es);
    // Standard pointer move (enter and exit) and drag processing.
    PointerEventData& p = m_eventData;
    if (!p.dragging) handleEnterExit(p, p.currentHit.object.get());
    if (p.pointerPress || p.pointerDrag) processDrag(es, p);

    if (pressing && es.selected() && es.selected() != before) es.setSelected(nullptr);
}

bool TactoModule::sendMoveEvent(EventSystem& es) {
    const double now = Time::wallClockUtc();
    if (now - lastEvent < repeatEventRate) return false;
    Vec2 v = isZero(leftStick) ? dpad : leftStick;
    AxisEventData a;
    a.moveVector = v;
    if (v.lengthSquared() < kMoveDeadZone * kMoveDeadZone) a.moveDir = MoveDirection::None;
    else if (std::fabs(v.x) > std::fabs(v.y)) a.moveDir = v.x > 0 ? MoveDirection::Right : MoveDirection::Left;
    else a.moveDir = v.y > 0 ? MoveDirection::Up : MoveDirection::Down;
    if (v.lengthSquared() < 1e-10f) return false;
    lastEvent = now;
    return UiEvents::execute(es.selected(), UiMove, nullptr, &a);
}

bool TactoModule::sendSubmitEvent(EventSystem& es) {
    SceneObject* sel = es.selected();
    const double now = Time::wallClockUtc();
    if (!sel || now - lastEvent < repeatEventRate) return false;
    bool used = false;
    if (submit) {
        lastEvent = now;
        used |= UiEvents::execute(sel, UiSubmit, nullptr);
        if (submitForOneFrame) submitForOneFrame = submit = false;
    }
    if (cancel) {
        lastEvent = now;
        // The submit may have changed the selection (or destroyed it).
        used |= UiEvents::execute(es.selected(), UiCancel, nullptr);
        if (cancelForOneFrame) cancelForOneFrame = cancel = false;
    }
    return used;
}

void TactoModule::rayPass(EventSystem& es) {
    Camera* cam = UICamera.get();
    if (!cam) return;
    Transform& ct = cam->transform();
    ct.setPosition(rayOrigin);
    ct.setRotation(rayOrientation);
    PointerEventData& p = m_eventData;
    m_hasEventData = true;
    pos = {static_cast<float>(cam->pixelWidth()) * 0.5f, static_cast<float>(cam->pixelHeight()) * 0.5f};
    lastPosition = p.position;
    p.position = pos;

    // The ray through the centre of the UI camera's view leaves its near plane; a hit's
    // distance is counted from there, so near clip + distance is the way from the camera.
    const Vec3 camPos = ct.position();
    const Vec3 fwd = ct.forward();
    const Vec3 start = cam->screenToWorldPoint({pos.x, pos.y, cam->nearClipPlane});
    // An open dialog (the quit confirmation) takes the whole UI: what lies behind it in
    // the world cannot be pointed at until it closes.
    std::vector<UiHit> hits;
    const ModalDialog* dialog = scene().findFirst<ModalDialog>();
    if (!dialog || !dialog->isOpen()) hits = UiRaycast::fromRay(scene(), start, fwd);
    result = hits.empty() ? UiHit{} : hits.front();
    uiHitPosition = TC::NOT_VALID;
    if (result.object) {
        Vec3 at = camPos + fwd * (cam->nearClipPlane + result.distance);
        result.worldPosition = at;
        uiHitPosition = at;
        if (math::distance(at, camPos) > uiMaxDistance) {
            result = UiHit{};
            uiHitPosition = TC::NOT_VALID;
        }
    }

    if (result.object) {
        Camera* main = Camera::mainIn(scene());
        if (main && main != cam) {
            Vec3 sp = main->worldToScreenPoint(result.worldPosition);
            p.position = {sp.x, sp.y};
        }
    } else {
        p.position = lastPosition;
    }
    p.delta = p.position - lastPosition;
    p.currentHit = result;
    p.button = 0;
    buttons(es);
}

void TactoModule::buttons(EventSystem& es) {
    PointerEventData& p = m_eventData;
    SceneObject* g = p.currentHit.object.get();
    if (triggerDownThisFrame) {
        triggerDownThisFrame = false;
        p.eligibleForClick = true;
        p.delta = {};
        p.dragging = false;
        p.pressPosition = p.position;
        p.pressHit = p.currentHit;
        // Pressing anything but the selected element takes the selection away; the
        // pressed selectable selects itself in its down handler.
        if (UiEvents::handlerOf(g, UiSelect) != es.selected()) es.setSelected(nullptr);
        SceneObject* press = UiEvents::bubble(g, UiPointerDown, &p);
        if (!press) press = UiEvents::handlerOf(g, UiPointerClick);
        const double now = Time::unscaledNow();
        if (press && press == m_lastPress.get() && now - p.clickTime < 0.3) ++p.clickCount;
        else p.clickCount = 1;
        p.clickTime = now;
        p.pointerPress = press;
        m_rawPress = g;
        p.pointerDrag = UiEvents::handlerOf(g, UiDrag);
    }
    if (triggerUpThisFrame) {
        triggerUpThisFrame = false;
        SceneObject* press = p.pointerPress.get();
        if (press) UiEvents::execute(press, UiPointerUp, &p);
        SceneObject* clickHandler = UiEvents::handlerOf(g, UiPointerClick);
        if (press && press == clickHandler && p.eligibleForClick) UiEvents::execute(press, UiPointerClick, &p);
        else if (p.dragging && p.pointerDrag) UiEvents::bubble(g, UiDrop, &p);
        p.eligibleForClick = false;
        if (press) m_lastPress = press;
        p.pointerPress = nullptr;
        m_rawPress = nullptr;
        if (p.dragging && p.pointerDrag) UiEvents::execute(p.pointerDrag.get(), UiEndDrag, &p);
        p.dragging = false;
        p.pointerDrag = nullptr;
        if (g != p.pointerEnter.get()) handleEnterExit(p, g);
    }
}
