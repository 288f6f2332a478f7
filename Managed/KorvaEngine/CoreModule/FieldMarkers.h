// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Attribute initializers for what a class registration says of a field beside its type: the editing range the
// inspector offers and its tooltip. Neither changes the value at run time. Main thread, while an assembly loads.
#pragma once

#include "Managed/KorvaEngine/CoreModule/InternalUtilities.h"
#include "Platform/Velmir/VelmirString.h"

namespace KorvaEngine
{
/// The editing range of a field; the field's value itself is not clamped.
struct FieldRange
{
    float min;
    float max;
};

/// Fills a range attribute (KorvaEngine.RangeAttribute) with `Range`.
template <const FieldRange& Range> void RangeMarker(VelmirObject* attribute)
{
    static_cast<RangeAttribute*>(attribute)->Construct(Range.min, Range.max);
}

/// Fills a hint attribute (KorvaEngine.HintAttribute), the inspector's tooltip of a field, with `Text`.
template <const char* Text> void HintMarker(VelmirObject* attribute)
{
    static_cast<HintAttribute*>(attribute)->Construct(VelmirStringNew(Text));
}
} // namespace KorvaEngine
