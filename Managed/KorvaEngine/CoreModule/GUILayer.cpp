// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Managed/KorvaEngine/CoreModule/GUILayer.h"

#include "Managed/KorvaEngine/CoreModule/Binding.h"
#include "Managed/KorvaEngine/CoreModule/CoreModule.h"
#include "Managed/KorvaEngine/CoreModule/CoreModuleRegistration.h"
#include "Managed/KorvaEngine/CoreModule/Vector2.h"
#include "Platform/Velmir/VelmirCorlib.h"
#include "Platform/Velmir/VelmirRegistration.h"

namespace KorvaEngine
{
// Hands a script's GUI hit test to the engine and registers the script class that exposes it.
// HitTest reduces the three-component position to two and passes it by address, while the
// registration publishes the same member function with a Vector3 parameter, so the reduction stays
// hidden behind the script signature.
Object* GUILayer::HitTest(Vector3 screenPosition)
{
    static Binding<Object*(GUILayer*, const Vector2*)> s_Binding("KorvaEngine.GUILayer::HitTest_Injected(KorvaEngine.Vector2&)");
    // The binding takes a pointer, so the vector needs a named local that outlives the call; (10,
    // 20, 5) goes over as (10, 20).
    const Vector2 position(screenPosition.x, screenPosition.y);
    return s_Binding(this, &position);
}

void RegisterCoreGUILayerClasses(VelmirImage* image, CoreModuleClasses& c)
{
    // c.behaviour is read here as the parent, and c.object and c.vector3 below, so all three must
    // be filled in before this runs.
    c.guiLayer = VelmirImageAddClass(image, {.nameSpace = "KorvaEngine",
                                             .name = "GUILayer",
                                             .parent = c.behaviour,
                                             .size = sizeof(GUILayer),
                                             .flags = kVelmirTypeAttributePublic | kVelmirTypeAttributeSealed});
    // The GUI element hit is typed as an engine object: no script class of GUI elements exists.
    VelmirClassBuilder(c.guiLayer)
        .Method<&GUILayer::HitTest>("HitTest", VelmirClassGetType(c.object), {{VelmirClassGetType(c.vector3), "screenPosition"}});
}
} // namespace KorvaEngine
