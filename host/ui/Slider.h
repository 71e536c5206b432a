// Slider: a value shown as a filled bar between minValue and maxValue (loading progress,
// volume). This is the slider as scene data; the UI renderer draws it from these fields.
#pragma once

#include "host/scene/Scene.h"

class Slider : public Component {
public:
    float minValue = 0.0f;
    float maxValue = 1.0f;
    float value = 0.0f;
    // Rounds every value set to a whole number (a step slider).
    bool wholeNumbers = false;

    // Sets the value kept inside [minValue, maxValue]; a NaN keeps the old value, so a
    // bad reading never reaches the drawing.
    void setValue(float v);
    // 0 at minValue, 1 at maxValue (0 when the range is empty).
    float normalizedValue() const;
    void setNormalizedValue(float t);

    // Reacts to value changes made through setValue (not to direct field writes).
    ActionList<float> onValueChanged;

    void onCreate() override;
    static void Describe(ComponentType<Slider>& t);

private:
    float clampToRange(float v) const;
};
