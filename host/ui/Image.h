// UiImage ("Image" in scene files): a texture (or a plain colour) filling its rectangle, optionally only in part:
// horizontal, vertical and radial fills show `fillAmount` of it (progress bars, dials).
#pragma once

#include <memory>

#include "host/ui/Graphic.h"

class Texture;

enum class ImageType { Simple, Filled };
enum class FillMethod { Horizontal, Vertical, Radial360 };
BS_ENUM_NAMES(ImageType, "Simple", "Filled")
BS_ENUM_NAMES(FillMethod, "Horizontal", "Vertical", "Radial360")

class UiImage : public Graphic {
public:
    std::shared_ptr<Texture> texture; // none: white
    ImageType type = ImageType::Simple;
    FillMethod fillMethod = FillMethod::Horizontal;
    // Horizontal: 0 left, 1 right. Vertical: 0 bottom, 1 top. Radial: 0 bottom, 1 right,
    // 2 top, 3 left.
    int fillOrigin = 0;
    float fillAmount = 1;
    bool fillClockwise = true;

    void populate(UiDrawList& out, const Canvas& canvas, const Rect& rect) const override;
    static void Describe(ComponentType<UiImage>& t);
};
