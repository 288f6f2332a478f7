// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The markers the effects' registrations attach as attribute data: the camera a class requires and its menu path
// (a field's editing range and hint: FieldMarkers.h). Internal to the assembly's loader; main thread, while the
// assembly loads.
#pragma once

#include "Managed/KorvaEngine/CoreModule/Attributes.h"
#include "Managed/KorvaEngine/CoreModule/CoreModule.h"
#include "Managed/KorvaEngine/CoreModule/FieldMarkers.h"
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
} // namespace KorvaEngine::ImageEffects
