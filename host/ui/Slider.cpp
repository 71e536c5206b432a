#include "host/ui/Slider.h"

#include <algorithm>
#include <cmath>

void Slider::Describe(ComponentType<Slider>& t) {
    t.field("minValue", &Slider::minValue)
        .field("maxValue", &Slider::maxValue)
        .field("value", &Slider::value)
        .field("wholeNumbers", &Slider::wholeNumbers)
        .field("onValueChanged", &Slider::onValueChanged)
        .method("setValue", &Slider::setValue)
        .method("setNormalizedValue", &Slider::setNormalizedValue);
}
BS_COMPONENT(Slider)

float Slider::clampToRange(float v) const {
    // An author may give the range upside down; the bar still runs between the two ends.
    float lo = std::min(minValue, maxValue), hi = std::max(minValue, maxValue);
    if (wholeNumbers) v = std::round(v);
    return std::clamp(v, lo, hi);
}

void Slider::onCreate() {
    if (std::isnan(value)) value = minValue;
    value = clampToRange(value);
}

void Slider::setValue(float v) {
    if (std::isnan(v)) return;
    float nv = clampToRange(v);
    if (nv == value) return;
    value = nv;
    onValueChanged.invoke(value);
}

float Slider::normalizedValue() const {
    if (maxValue == minValue) return 0.0f;
    return std::clamp((value - minValue) / (maxValue - minValue), 0.0f, 1.0f);
}

void Slider::setNormalizedValue(float t) {
    if (std::isnan(t)) return;
    setValue(minValue + (maxValue - minValue) * std::clamp(t, 0.0f, 1.0f));
}
