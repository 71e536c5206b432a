// Slider: a value between minValue and maxValue shown as a filled bar (loading progress,
// volume). It can be dragged with a pointer and stepped with move events. With a
// `fillRect` (and optionally a `handleRect`) child it sizes those; without, it draws a
// plain bar itself in `backgroundColor` and `fillColor`.
#pragma once

#include "host/ui/Selectable.h"

enum class SliderDirection { LeftToRight, RightToLeft, BottomToTop, TopToBottom };
BS_ENUM_NAMES(SliderDirection, "LeftToRight", "RightToLeft", "BottomToTop", "TopToBottom")

class UiDrawList;
class Canvas;

class Slider final : public Selectable {
public:
    float minValue = 0.0f;
    float maxValue = 1.0f;
    float value = 0.0f;
    // Rounds every value set to a whole number (a step slider).
    bool wholeNumbers = false;
    SliderDirection direction = SliderDirection::LeftToRight;
    Ref<UiRect> fillRect;
    Ref<UiRect> handleRect;
    Color backgroundColor{0.15f, 0.15f, 0.18f, 0.85f};
    Color fillColor{0.35f, 0.75f, 1.0f, 1.0f};

    // Sets the value kept inside [minValue, maxValue]; a NaN keeps the old value, so a
    // bad reading never reaches the drawing.
    void setValue(float v);
    // 0 at minValue, 1 at maxValue (0 when the range is empty).
    float normalizedValue() const;
    void setNormalizedValue(float t);

    // Reacts to value changes made through setValue (not to direct field writes).
    ActionList<float> onValueChanged;
    // Every such change of any slider, with its object path; for the trace
    // (`--trace-events OnValueSet`).
    static inline Event<std::string, float> OnValueSet{"Slider.OnValueSet"};

    // Sizes the fill and handle children to the value (run by the UI each frame).
    void updateVisuals();
    // The built-in bar, when no fill child is set.
    void populateDefault(UiDrawList& out, const Canvas& canvas) const;

    uint32_t handledEvents() const override;
    void onPointerDown(PointerEventData& p) override;
    void onDrag(PointerEventData& p) override;
    void onMove(AxisEventData& a) override;
    void onCreate() override;
    static void Describe(ComponentType<Slider>& t);

private:
    float clampToRange(float v) const;
    void setFromPointer(const PointerEventData& p);
    bool horizontal() const {
        return direction == SliderDirection::LeftToRight || direction == SliderDirection::RightToLeft;
    }
    bool reversed() const {
        return direction == SliderDirection::RightToLeft || direction == SliderDirection::TopToBottom;
    }
};
