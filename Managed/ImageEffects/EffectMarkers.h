// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The markers the effects' registrations attach as attribute data: the camera a class requires, its menu path, and
// the editing range and hint (tooltip) of a field. Internal to the assembly's loader; main thread, while the assembly loads.
#pragma once

#include "Managed/KorvaEngine/CoreModule/Attributes.h"
#include "Managed/KorvaEngine/CoreModule/CoreModule.h"
#include "Managed/KorvaEngine/CoreModule/InternalUtilities.h"
#include "Platform/Velmir/VelmirMetadata.h"
#include "Platform/Velmir/VelmirString.h"

namespace KorvaEngine::ImageEffects
{
/// Fills a required-components marker with the camera class.
inline void RequireCameraMarker(VelmirObject* attribute)
{
    static_cast<RequiredComponents*>(attribute)->m_Type0 = VelmirTypeGetObject(VelmirClassGetType(GetCoreModuleClasses().camera));
}

/// Fills a menu-path marker with `Path` (an empty path keeps the class out of the add-component menu).
template <const char* Path> void MenuPathMarker(VelmirObject* attribute)
{
    static_cast<ComponentMenuPath*>(attribute)->m_ComponentMenu = VelmirStringNew(Path);
}

/// The editing range of a field; the field's value itself is not clamped.
struct FieldRange
{
    float min;
    float max;
};

/// Fills a range marker with `Range`.
template <const FieldRange& Range> void RangeMarker(VelmirObject* attribute)
{
    static_cast<RangeAttribute*>(attribute)->Construct(Range.min, Range.max);
}

/// Fills a hint marker, the editor's tooltip of a field, with `Text`.
template <const char* Text> void HintMarker(VelmirObject* attribute)
{
    static_cast<HintAttribute*>(attribute)->Construct(VelmirStringNew(Text));
}
} // namespace KorvaEngine::ImageEffects
