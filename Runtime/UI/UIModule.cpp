// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/UI/UIModule.h"

#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Modules/RuntimeModuleRegistry.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/UI/Canvas/Canvas.h"
#include "Runtime/UI/CanvasGroup/CanvasGroup.h"
#include "Runtime/UI/CanvasRenderer/CanvasRenderer.h"

namespace
{
// Adds the three canvas classes to the type registry and then fills in the UI module's static
// record, whose three callbacks all point at this empty function. Each class record gets its hooks
// before it is handed to the registry.
void DoNothingForUI() {}
} // namespace

void RegisterUIClasses()
{
    TypeRegistry& registry = GetTypeRegistry();
    TypeRegistrationRecord canvas =
        MakeTypeRegistrationRecord<UI::Canvas, Behaviour>(UI::kCanvasClassID, "Canvas", "UI", "UI", kTypeConcrete);
    canvas.initializeClass = &UI::Canvas::InitializeClass;
    canvas.cleanupClass = &UI::Canvas::CleanupClass;
    registry.RegisterType(canvas);
    TypeRegistrationRecord group =
        MakeTypeRegistrationRecord<UI::CanvasGroup, Behaviour>(UI::kCanvasGroupClassID, "CanvasGroup", "UI", "UI", kTypeConcrete);
    // Only an initialize hook is set here; the canvas and the renderer also set a cleanup hook.
    group.initializeClass = &UI::CanvasGroup::InitializeClass;
    registry.RegisterType(group);
    TypeRegistrationRecord renderer = MakeTypeRegistrationRecord<UI::CanvasRenderer, Component>(
        UI::kCanvasRendererClassID, "CanvasRenderer", "UI", "UI", kTypeConcrete);
    renderer.initializeClass = &UI::CanvasRenderer::InitializeClass;
    renderer.cleanupClass = &UI::CanvasRenderer::CleanupClass;
    registry.RegisterType(renderer);

    // The module lists its one class; a canvas needs a rect transform on its game object.
    static const RuntimeModuleTypePair s_UIPairs[] = {{TypeOf<UI::Canvas>(), TypeOf<UI::RectTransform>()}};
    RuntimeModule& module = GetStaticRuntimeModule(kRuntimeModuleUI);
    // The descriptor refers to the pair array, which is static so that it outlives this call. The
    // 1 is the array's length and must grow with it.
    module.descriptor = RuntimeModuleDescriptor{s_UIPairs, 1};
    module.reserved = &DoNothingForUI;
    module.initialize = &DoNothingForUI;
    module.cleanup = &DoNothingForUI;
}
