// Input modules feed the UI event system. BaseInputModule holds the shared routing:
// a pointer with a list of hits and a button becomes enter/exit, down/up/click and drag
// events; a move vector, submit and cancel go to the selected element. A module only
// says where its pointer is and what is pressed: the mouse module below on the desktop,
// a controller module for pointers in the headset.
#pragma once

#include "host/ui/EventSystem.h"

class BaseInputModule : public Component {
public:
    // Called by the event system once per frame while this module is active.
    virtual void process(EventSystem& es) = 0;
    // Whether this module wants to be the active one now (the first that does is used).
    virtual bool shouldActivate() const { return true; }

protected:
    // Routes one pointer: `hits` topmost first; pressed/released this frame.
    void processPointer(EventSystem& es, PointerEventData& p, const std::vector<UiHit>& hits,
                        bool pressed, bool held, bool released);
    // A move in a direction (arrow keys, d-pad) to the selected element, then navigation.
    void sendMove(EventSystem& es, Vec2 move);
    void sendSubmit(EventSystem& es);
    void sendCancel(EventSystem& es);

private:
    void handleEnterExit(PointerEventData& p, SceneObject* newEnter);
};

// The desktop mouse and keyboard: the pointer is the mouse, button 0 clicks, the wheel
// scrolls, arrow keys move the selection, Return/Space submit and Escape cancels.
class MouseInputModule : public BaseInputModule {
public:
    float repeatDelay = 0.5f;  // seconds before a held arrow key repeats
    float repeatRate = 0.1f;
    void process(EventSystem& es) override;
    const PointerEventData& pointer() const { return m_pointer; }
    static void Describe(ComponentType<MouseInputModule>& t);

private:
    PointerEventData m_pointer;
    double m_nextMove = 0;
    Vec2 m_lastMove;
};
