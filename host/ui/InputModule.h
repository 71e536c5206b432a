// Input modules feed the UI event system. BaseInputModule holds the shared routing:
// a pointer with a list of hits and a button becomes enter/exit, down/up/click and drag
// events; a move vector, submit and cancel go to the selected element. A module only
// says where its pointer is and what is pressed: the mouse module below on the desktop,
// a controller module for pointers in the headset.
#pragma once

#include "host/ui/EventSystem.h"

// The event system keeps one current module. Every frame, in the order the modules sit
// on its object: the first supported module that wants to be active becomes current
// (the old one is deactivated, the new one activated); with none current yet, the first
// supported one is. Only the current module processes; every other enabled module is
// told it was passed over, so input it collected meanwhile does not fire later.
class BaseInputModule : public Component {
public:
    // Called by the event system once per frame while this module is current.
    virtual void process(EventSystem& es) = 0;
    // Whether this module wants to be the current one now.
    virtual bool shouldActivate() const { return true; }
    // Whether this module can run on this machine at all.
    virtual bool isModuleSupported() const { return true; }
    // Every frame, before the current module is chosen.
    virtual void updateModule() {}
    // The module became / stopped being the current one.
    virtual void activateModule(EventSystem&) {}
    virtual void deactivateModule(EventSystem&) {}
    // Another module processed this frame.
    virtual void passedOver() {}

protected:
    // Routes one pointer: `hits` topmost first; pressed/released this frame.
    void processPointer(EventSystem& es, PointerEventData& p, const std::vector<UiHit>& hits,
                        bool pressed, bool held, bool released);
    // A move in a direction (arrow keys, d-pad) to the selected element, then navigation.
    void sendMove(EventSystem& es, Vec2 move);
    void sendSubmit(EventSystem& es);
    void sendCancel(EventSystem& es);
    // Pointer enter and exit: `newEnter` and its parents are entered, what the pointer
    // was over and is no longer is exited.
    void handleEnterExit(PointerEventData& p, SceneObject* newEnter);
    // While pressed: begins the drag once the pointer moved the drag threshold, then
    // drags while it moves.
    void processDrag(EventSystem& es, PointerEventData& p);
};

// The desktop mouse and keyboard: the pointer is the mouse, button 0 clicks, the wheel
// scrolls, arrow keys move the selection, Return/Space submit and Escape cancels.
//
// Beside another module (the controller's) it wants to be current only while it is being
// used: the mouse moved, scrolled or has a button held, or one of its keys is held.
class MouseInputModule : public BaseInputModule {
public:
    float repeatDelay = 0.5f;  // seconds before a held arrow key repeats
    float repeatRate = 0.1f;
    void process(EventSystem& es) override;
    bool shouldActivate() const override;
    const PointerEventData& pointer() const { return m_pointer; }
    static void Describe(ComponentType<MouseInputModule>& t);

private:
    PointerEventData m_pointer;
    double m_nextMove = 0;
    Vec2 m_lastMove;
};
