// Selectable: an interactive UI element (button, slider). It tints its target graphic by
// state (normal, highlighted, pressed, disabled), selects itself when pressed, and moves
// the selection to its neighbour on a move event (automatic navigation picks the
// nearest selectable in that direction; explicit navigation names them).
#pragma once

#include "host/ui/EventSystem.h"

class Graphic;

enum class NavigationMode { None, Automatic, Explicit };
BS_ENUM_NAMES(NavigationMode, "None", "Automatic", "Explicit")

class Selectable : public UiBehaviour {
public:
    bool interactable = true;
    Ref<Graphic> targetGraphic; // default: the graphic on the same object
    Color normalColor{1, 1, 1, 1};
    Color highlightedColor{0.96f, 0.96f, 0.96f, 1};
    Color pressedColor{0.78f, 0.78f, 0.78f, 1};
    Color selectedColor{0.96f, 0.96f, 0.96f, 1};
    Color disabledColor{0.78f, 0.78f, 0.78f, 0.5f};
    NavigationMode navigation = NavigationMode::Automatic;
    Ref<SceneObject> selectOnUp, selectOnDown, selectOnLeft, selectOnRight;

    bool isHighlighted() const { return m_hovered; }
    bool isPressed() const { return m_pressed; }
    bool isSelected() const;
    // The neighbour a move in `dir` goes to, or nullptr.
    Selectable* findSelectable(MoveDirection dir) const;
    static Selectable* firstInteractable(const Scene& scene);
    // Every live selectable, in the order they were enabled.
    static const std::vector<Selectable*>& all();

    uint32_t handledEvents() const override;
    void onPointerEnter(PointerEventData&) override;
    void onPointerExit(PointerEventData&) override;
    void onPointerDown(PointerEventData&) override;
    void onPointerUp(PointerEventData&) override;
    void onMove(AxisEventData& a) override;
    void onSelect() override {}
    void onDeselect() override {}
    void onEnable() override;
    void onDisable() override;
    void onFrame() override; // applies the state tint

    template <class T> static void describeSelectable(ComponentType<T>& t) {
        t.field("interactable", &T::interactable)
            .field("targetGraphic", &T::targetGraphic)
            .field("normalColor", &T::normalColor)
            .field("highlightedColor", &T::highlightedColor)
            .field("pressedColor", &T::pressedColor)
            .field("selectedColor", &T::selectedColor)
            .field("disabledColor", &T::disabledColor)
            .field("navigation", &T::navigation)
            .field("selectOnUp", &T::selectOnUp)
            .field("selectOnDown", &T::selectOnDown)
            .field("selectOnLeft", &T::selectOnLeft)
            .field("selectOnRight", &T::selectOnRight);
    }

protected:
    bool m_hovered = false;
    bool m_pressed = false;
};

// Button: a selectable that runs its actions when clicked (or submitted), with separate
// lists for the press and the release of the pointer.
class Button : public Selectable {
public:
    ActionList<> onClick;
    ActionList<> onPress;
    ActionList<> onRelease;

    uint32_t handledEvents() const override;
    void onPointerDown(PointerEventData& p) override;
    void onPointerUp(PointerEventData& p) override;
    void onPointerClick(PointerEventData& p) override;
    void onSubmit() override;
    static void Describe(ComponentType<Button>& t);
};
