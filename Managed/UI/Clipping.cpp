// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Managed/UI/Clipping.h"

#include <algorithm>

#include "Managed/KorvaEngine/CoreModule/CoreModule.h"
#include "Managed/KorvaEngine/CoreModule/CoreModuleRegistration.h"
#include "Managed/UI/UIAssembly.h"
#include "Managed/UI/UIContainers.h"
#include "Managed/UI/UIManaged.h"
#include "Platform/Velmir/BaseLibrary/VelmirCollections.h"
#include "Platform/Velmir/VelmirCorlib.h"
#include "Platform/Velmir/VelmirMetadata.h"
#include "Platform/Velmir/VelmirRegistration.h"

namespace KorvaUI
{
namespace
{
// Keeps the one set of active clippers, runs their clipping on request and works out how
// rectangles overlap. RegisterUIClippingClasses has to run before the first Instance(), because it
// fills in the class Instance() allocates and the method handle Cull() calls through. Register and
// Unregister both reach the set through Instance(), while Cull() works on the registry it is
// called on.
ClipProviderRegistry* s_ClipInstance = nullptr;
// The interface's own method, found once at registration. Cull() passes it with each clipper, so
// it needs no lookup per object.
const VelmirMethod* s_ClipApplyClipping = nullptr;
} // namespace

ClipProviderRegistry* ClipProviderRegistry::Instance()
{
    if (s_ClipInstance == nullptr)
    {
        // The list is attached before the object is stored in s_ClipInstance, so nobody who gets
        // the registry finds it without a set.
        auto* registry = static_cast<ClipProviderRegistry*>(VelmirObjectNew(GetUIClasses().clipProviderRegistry));
        registry->clippers = IndexedUniqueList::New();
        s_ClipInstance = registry;
    }
    return s_ClipInstance;
}

void ClipProviderRegistry::Register(VelmirObject* clipper)
{
    if (clipper == nullptr)
        return;
    Instance()->clippers->AddIfAbsent(clipper);
}

void ClipProviderRegistry::Unregister(VelmirObject* clipper)
{
    // An Unregister that comes before any Register still creates the registry, with an empty set.
    Instance()->clippers->Remove(clipper);
}

void ClipProviderRegistry::Cull()
{
    // The count is read again on each pass, so the index stays in range when a clipper's callback
    // shrinks the set.
    for (int32_t i = 0; i < clippers->get_Count(); ++i)
    {
        VelmirObject* clipper = clippers->get_Item(i);
        RunGuarded([&] { CallManaged(s_ClipApplyClipping, clipper); });
    }
}

void ClipProviderRegistry::Reset()
{
    // Only the pointer is dropped. The next Instance() builds a new registry with an empty set, so
    // clippers registered earlier have to register again.
    s_ClipInstance = nullptr;
}

KorvaEngine::Rect Clipping::IntersectRects(KorvaEngine::Rect a, KorvaEngine::Rect b)
{
    // The overlap starts at the larger minimum and ends at the smaller maximum: 0..10 and 5..20
    // give 5..10, a width of 5.
    const float xMin = std::max(a.get_xMin(), b.get_xMin());
    const float xMax = std::min(a.get_xMax(), b.get_xMax());
    const float yMin = std::max(a.get_yMin(), b.get_yMin());
    const float yMax = std::min(a.get_yMax(), b.get_yMax());
    if (xMax >= xMin && yMax >= yMin)
        return KorvaEngine::Rect(xMin, yMin, xMax - xMin, yMax - yMin);
    return KorvaEngine::Rect(0.0f, 0.0f, 0.0f, 0.0f);
}

KorvaEngine::Rect Clipping::IntersectMaskRects(VelmirList* masks, bool& valid)
{
    const KorvaEngine::Rect zero(0.0f, 0.0f, 0.0f, 0.0f);
    // Set first so that both early returns report an invalid result; only the last step turns it
    // true.
    valid = false;
    if (masks == nullptr || masks->_size == 0)
        return zero;
    // The getter is looked up by name on each mask's own class, so the list may mix classes.
    // NullCheck covers a null entry.
    auto canvasRect = [](VelmirObject* mask) {
        return CallManagedValue<KorvaEngine::Rect>(FindUiMethod(VelmirObjectGetClass(NullCheck(mask)), "get_canvasRect", 0),
                                                   mask);
    };
    KorvaEngine::Rect current = canvasRect(UiListItem(masks, 0));
    // No early exit is needed when masks lie apart: overlapping the zero rectangle with anything
    // cannot give a positive size again.
    for (int32_t i = 0; i < masks->_size; ++i)
        current = IntersectRects(current, canvasRect(UiListItem(masks, i)));
    // Stricter than IntersectRects: masks that only touch give a width or height of 0 and count as
    // no overlap here.
    if (current.get_width() <= 0.0f || current.get_height() <= 0.0f)
        return zero;
    valid = true;
    return KorvaEngine::Rect(current.get_xMin(), current.get_yMin(), current.get_xMax() - current.get_xMin(),
                             current.get_yMax() - current.get_yMin());
}

void RegisterUIClippingClasses(VelmirImage* image)
{
    using namespace KorvaEngine;
    UIClasses& u = GetUIClassesForLoading();
    const VelmirType* voidType = VelmirCorlibType(kVelmirCorlibVoid);
    const VelmirType* rectType = VelmirClassGetType(GetCoreModuleClasses().rect);
    s_ClipInstance = nullptr;

    u.clipProvider =
        VelmirImageAddClass(image, {.nameSpace = kUINamespace, .name = "ClipProvider", .kind = kVelmirClassKindInterface});
    VelmirClassBuilder(u.clipProvider).AbstractMethod("ApplyClipping", voidType, {});
    // Has to follow the AbstractMethod call, which adds the method this lookup finds.
    s_ClipApplyClipping = FindUiMethod(u.clipProvider, "ApplyClipping", 0);

    u.clipProviderRegistry = VelmirImageAddClass(
        image, {.nameSpace = kUINamespace, .name = "ClipProviderRegistry", .size = sizeof(ClipProviderRegistry)});
    const VelmirType* providerType = VelmirClassGetType(u.clipProvider);
    VelmirClassBuilder(u.clipProviderRegistry)
        .Field("clippers", VelmirClassGetType(u.indexedUniqueList), &ClipProviderRegistry::clippers,
               kVelmirFieldAttributePrivate | kVelmirFieldAttributeInitOnly)
        .StaticField("s_Instance", VelmirClassGetType(u.clipProviderRegistry), &s_ClipInstance, kCoreStaticField)
        .Method<&ClipProviderRegistry::Instance>("get_instance", VelmirClassGetType(u.clipProviderRegistry), {},
                                                 kCoreSpecialMethod)
        .Method<&ClipProviderRegistry::Register>("Register", voidType, {{providerType, "c"}})
        .Method<&ClipProviderRegistry::Unregister>("Unregister", voidType, {{providerType, "c"}})
        .Method<&ClipProviderRegistry::Cull>("Cull", voidType, {})
        .Property("instance", "get_instance", nullptr);

    u.clipping = VelmirImageAddClass(
        image, {.nameSpace = kUINamespace,
                .name = "Clipping",
                .flags = kVelmirTypeAttributePublic | kVelmirTypeAttributeAbstract | kVelmirTypeAttributeSealed});
    // Only IntersectRects is exposed to managed code; IntersectMaskRects, with its bool reference,
    // stays a native helper.
    VelmirClassBuilder(u.clipping)
        .Method<&Clipping::IntersectRects>("IntersectRects", rectType, {{rectType, "a"}, {rectType, "b"}});
}
} // namespace KorvaUI
