// Shared machinery of the event-to-action bridges: each bridge passes a group of hub
// events on to scene-bound action lists. Subscribed from enabling until destruction
// (disabled bridges keep passing events on); never subscribed twice.
#pragma once

#include <type_traits>

#include "input/TactoHelper.h"

// Sits between the hub's static button events and eight action lists: a hub event calls its local
// handler, which goes through pass() to the matching list if the button is the chosen one.
// WithRecord decides at compile time whether the lists receive the ButtonClick or are invoked
// without arguments.
template <bool WithRecord> class ButtonBridge : public Behaviour {
public:
    using ButtonHandler = std::conditional_t<WithRecord, ActionList<ButtonClick&>, ActionList<>>;
    // Compared at the time of each event, so a change takes effect at the next one without
    // subscribing again.
    TactoConstants::CONTROLLER_BUTTON myButton = TactoConstants::CONTROLLER_BUTTON::AButton;
    ButtonHandler onClickStart, onClickEnd, onClick, onQuickClickEnd, onDoubleClickEnd,
        onLongClickStart, onLongClickEnd, onLongClick;

    // The handlers differ only in the list they name; the button test is left to pass().
    void localButtonClickStart(ButtonClick& b) { pass(onClickStart, b); }
    void localButtonClick(ButtonClick& b) { pass(onClick, b); }
    void localButtonClickEnd(ButtonClick& b) { pass(onClickEnd, b); }
    void localButtonQuickClickEnd(ButtonClick& b) { pass(onQuickClickEnd, b); }
    void localButtonDoubleClickEnd(ButtonClick& b) { pass(onDoubleClickEnd, b); }
    void localButtonLongClickStart(ButtonClick& b) { pass(onLongClickStart, b); }
    void localButtonLongClick(ButtonClick& b) { pass(onLongClick, b); }
    void localButtonLongClickEnd(ButtonClick& b) { pass(onLongClickEnd, b); }

    void onEnable() override { subscribeAll(true); }
    void onDestroy() override { subscribeAll(false); }

protected:
    // A template on the concrete component, so a derived class can describe these inherited
    // members under its own ComponentType.
    template <class T> static void describeFields(ComponentType<T>& t) {
        t.field("myButton", &T::myButton)
            .field("onClickStart", &T::onClickStart)
            .field("onClickEnd", &T::onClickEnd)
            .field("onClick", &T::onClick)
            .field("onQuickClickEnd", &T::onQuickClickEnd)
            .field("onDoubleClickEnd", &T::onDoubleClickEnd)
            .field("onLongClickStart", &T::onLongClickStart)
            .field("onLongClickEnd", &T::onLongClickEnd)
            .field("onLongClick", &T::onLongClick);
    }

private:
    void pass(const ButtonHandler& list, ButtonClick& b) {
        if (b.button != myButton) return;
        // Must be if constexpr: the branch not chosen is discarded at instantiation, so the call
        // with a record need not compile for a list that takes no arguments.
        if constexpr (WithRecord) list.invoke(b);
        else list.invoke();
    }
    // One routine serves both directions, so the events released are the same ones that were
    // taken.
    void subscribeAll(bool on) {
        // Makes repeated enables harmless, and lets a bridge that was never enabled be destroyed
        // without unsubscribing anything.
        if (on == m_subscribed) return;
        m_subscribed = on;
        using Self = ButtonBridge;
        // Typed as the bridge itself to match the method pointers; the same pair of object and
        // method is given to subscribe and unsubscribe.
        Self* self = this;
        auto sub = [&](Event<ButtonClick&>& e, void (Self::*fn)(ButtonClick&)) {
            if (on) e.subscribe(self, fn);
            else e.unsubscribe(self, fn);
        };
        // A new event needs a line here as well as its list, handler and field; leaving this one
        // out means its list is never invoked.
        sub(TactoHelper::On_Click, &Self::localButtonClick);
        sub(TactoHelper::On_ClickEnd, &Self::localButtonClickEnd);
        sub(TactoHelper::On_ClickStart, &Self::localButtonClickStart);
        sub(TactoHelper::On_DoubleClickEnd, &Self::localButtonDoubleClickEnd);
        sub(TactoHelper::On_LongClick, &Self::localButtonLongClick);
        sub(TactoHelper::On_LongClickEnd, &Self::localButtonLongClickEnd);
        sub(TactoHelper::On_LongClickStart, &Self::localButtonLongClickStart);
        sub(TactoHelper::On_QuickClickEnd, &Self::localButtonQuickClickEnd);
    }
    bool m_subscribed = false;
};

// The touch counterpart of ButtonBridge, with the same subscription scheme but no filter: a touch
// event that arrives goes straight to its list. WithRecord again selects between lists that take
// the InputTouch and lists without arguments.
template <bool WithRecord> class TouchBridge : public Behaviour {
public:
    using TouchHandler = std::conditional_t<WithRecord, ActionList<InputTouch&>, ActionList<>>;
    TouchHandler onTouchStart, onTouchEnd, onTouch, onQuickTouchEnd, onDoubleTouchEnd,
        onLongTouchStart, onLongTouchEnd, onLongTouch, onSwipe;

    // The handlers keep the button names although they carry touches: localButtonClick, for
    // example, serves On_Touch and feeds onTouch.
    void localButtonClickStart(InputTouch& button) { pass(onTouchStart, button); }
    void localButtonClick(InputTouch& button) { pass(onTouch, button); }
    void localButtonClickEnd(InputTouch& button) { pass(onTouchEnd, button); }
    void localButtonQuickClickEnd(InputTouch& button) { pass(onQuickTouchEnd, button); }
    void localButtonDoubleClickEnd(InputTouch& button) { pass(onDoubleTouchEnd, button); }
    void localButtonLongClickStart(InputTouch& button) { pass(onLongTouchStart, button); }
    void localButtonLongClick(InputTouch& button) { pass(onLongTouch, button); }
    void localButtonLongClickEnd(InputTouch& button) { pass(onLongTouchEnd, button); }
    void localSwipe(InputTouch& button) { pass(onSwipe, button); }

    void onEnable() override { subscribeAll(true); }
    void onDestroy() override { subscribeAll(false); }

protected:
    // The field names follow the lists, not the handlers, and are registered for the concrete
    // component T.
    template <class T> static void describeFields(ComponentType<T>& t) {
        t.field("onTouchStart", &T::onTouchStart)
            .field("onTouchEnd", &T::onTouchEnd)
            .field("onTouch", &T::onTouch)
            .field("onQuickTouchEnd", &T::onQuickTouchEnd)
            .field("onDoubleTouchEnd", &T::onDoubleTouchEnd)
            .field("onLongTouchStart", &T::onLongTouchStart)
            .field("onLongTouchEnd", &T::onLongTouchEnd)
            .field("onLongTouch", &T::onLongTouch)
            .field("onSwipe", &T::onSwipe);
    }

private:
    // The record is passed by reference, so actions on the list work on the same InputTouch the
    // hub sent out.
    void pass(const TouchHandler& list, InputTouch& t) {
        if constexpr (WithRecord) list.invoke(t);
        else list.invoke();
    }
    void subscribeAll(bool on) {
        // The flag changes only when the state does, which pairs each round of subscribing with
        // one of unsubscribing.
        if (on == m_subscribed) return;
        m_subscribed = on;
        using Self = TouchBridge;
        Self* self = this;
        auto sub = [&](Event<InputTouch&>& e, void (Self::*fn)(InputTouch&)) {
            if (on) e.subscribe(self, fn);
            else e.unsubscribe(self, fn);
        };
        // This table ties the touch events to the handlers with button names; On_SwipeDetected is
        // the one event without a counterpart in ButtonBridge.
        sub(TactoHelper::On_Touch, &Self::localButtonClick);
        sub(TactoHelper::On_TouchEnd, &Self::localButtonClickEnd);
        sub(TactoHelper::On_TouchStart, &Self::localButtonClickStart);
        sub(TactoHelper::On_DoubleTouchEnd, &Self::localButtonDoubleClickEnd);
        sub(TactoHelper::On_LongTouch, &Self::localButtonLongClick);
        sub(TactoHelper::On_LongTouchEnd, &Self::localButtonLongClickEnd);
        sub(TactoHelper::On_LongTouchStart, &Self::localButtonLongClickStart);
        sub(TactoHelper::On_QuickTouchEnd, &Self::localButtonQuickClickEnd);
        sub(TactoHelper::On_SwipeDetected, &Self::localSwipe);
    }
    bool m_subscribed = false;
};
