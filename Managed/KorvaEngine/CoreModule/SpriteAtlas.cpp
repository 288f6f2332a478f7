// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Managed/KorvaEngine/CoreModule/SpriteAtlas.h"

#include <atomic>

#include "Managed/KorvaEngine/CoreModule/Binding.h"
#include "Managed/KorvaEngine/CoreModule/CoreModule.h"
#include "Managed/KorvaEngine/CoreModule/CoreModuleRegistration.h"
#include "Managed/KorvaEngine/CoreModule/Sprite.h"
#include "Platform/Velmir/BaseLibrary/VelmirBaseLibrary.h"
#include "Platform/Velmir/BaseLibrary/VelmirDelegate.h"
#include "Platform/Velmir/VelmirCorlib.h"
#include "Platform/Velmir/VelmirException.h"
#include "Platform/Velmir/VelmirMetadata.h"
#include "Platform/Velmir/VelmirRegistration.h"
#include "Platform/Velmir/VelmirString.h"

namespace KorvaEngine
{
namespace U2D
{
// Keeps the script listeners for atlas requests and atlas arrivals, and offers static helpers over
// Sprite's queries. RequestAtlas hands each request to the listeners together with a delegate for
// Register; a listener that calls it with an atlas passes that atlas to the engine.
// PostRegisteredAtlas notifies the listeners of the other event. The add and remove methods swap
// the listener lists atomically. RegisterCoreSpriteAtlasClasses has to run before any of this,
// since it sets the delegate classes and the method that the rest relies on.
VelmirDelegate* SpriteAtlasManager::atlasRequested = nullptr;
VelmirDelegate* SpriteAtlasManager::onAtlasRegistered = nullptr;
// Created by the first request that finds listeners, then handed to every later one until the
// classes are registered again.
VelmirDelegate* SpriteAtlasManager::registerAction = nullptr;

namespace
{
// Filled in by RegisterCoreSpriteAtlasClasses; RequestAtlas builds its delegate from it.
const VelmirMethod* s_AtlasRegisterMethod = nullptr;

// Replaces the event's handlers by compare-and-exchange until no other thread changed the slot meanwhile. A result
// of another delegate type than the event's raises InvalidCastException.
template <typename Change> void AtlasReplaceHandlers(VelmirDelegate*& event, VelmirClass* eventType, Change change)
{
    std::atomic_ref<VelmirDelegate*> slot(event);
    VelmirDelegate* current = slot.load(std::memory_order_acquire);
    for (;;)
    {
        // Computed afresh on each pass, since the list may have changed. If two threads add A and
        // B to an empty event and A gets in first, the second exchange fails, current becomes A,
        // and the next pass combines A with B.
        VelmirDelegate* replacement = change(current);
        // Checked before the exchange, so a wrong type leaves the event as it was. Null is let
        // through because removing the last handler empties the list.
        if (replacement != nullptr && VelmirObjectGetClass(reinterpret_cast<VelmirObject*>(replacement)) != eventType)
            VelmirRaiseException(VelmirExceptionFromNameMessage(VelmirGetCorlib(), "System", "InvalidCastException", nullptr));
        // On failure this stores the slot's present value in current, so the loop needs no new
        // load. The weak form may also fail without a real change, which costs one more pass.
        if (slot.compare_exchange_weak(current, replacement, std::memory_order_acq_rel, std::memory_order_acquire))
            return;
    }
}

// An exception from a listener comes back through the out parameter and is raised again here, so
// it reaches the caller of RequestAtlas or PostRegisteredAtlas.
void AtlasInvoke(VelmirDelegate* handlers, void** arguments)
{
    VelmirException* exception = nullptr;
    VelmirDelegateInvoke(handlers, arguments, &exception);
    if (exception != nullptr)
        VelmirRaiseException(exception);
}
} // namespace

bool SpriteAtlas::CanBindTo(Sprite* sprite)
{
    static Binding<bool(SpriteAtlas*, Sprite*)> s_Binding("KorvaEngine.U2D.SpriteAtlas::CanBindTo(KorvaEngine.Sprite)");
    return s_Binding(this, sprite);
}

// True means that listeners were called without an exception, not that one of them supplied an
// atlas. False means that there was nobody to ask.
bool SpriteAtlasManager::RequestAtlas(VelmirString* tag)
{
    // Read once into a local, so the null test and the call use the same list even if a handler is
    // added or removed in between.
    VelmirDelegate* listeners = std::atomic_ref<VelmirDelegate*>(atlasRequested).load(std::memory_order_acquire);
    if (listeners == nullptr)
        return false;
    // Register is static, so the delegate has no target object and one instance serves all
    // requests.
    if (registerAction == nullptr)
        registerAction = VelmirDelegateCreate(GetCoreModuleClasses().spriteAtlasAction, nullptr, s_AtlasRegisterMethod);
    // The order follows the RequestAtlasCallback signature: the tag, then the action. Both are
    // references, so the pointers themselves go into the array.
    void* arguments[] = {tag, registerAction};
    AtlasInvoke(listeners, arguments);
    return true;
}

void SpriteAtlasManager::PostRegisteredAtlas(SpriteAtlas* atlas)
{
    VelmirDelegate* listeners = std::atomic_ref<VelmirDelegate*>(onAtlasRegistered).load(std::memory_order_acquire);
    if (listeners == nullptr)
        return;
    void* arguments[] = {atlas};
    AtlasInvoke(listeners, arguments);
}

// Reached from scripts through the delegate that RequestAtlas hands out, as it is registered as a
// private method.
void SpriteAtlasManager::Register(SpriteAtlas* atlas)
{
    static Binding<void(SpriteAtlas*)> s_Binding("KorvaEngine.U2D.SpriteAtlasManager::Register(KorvaEngine.U2D.SpriteAtlas)");
    s_Binding(atlas);
}

// The class passed along must be the event's own delegate type: spriteAtlasRequest for this event,
// spriteAtlasAction for onAtlasRegistered. Swapping them would make the first add raise
// InvalidCastException.
void SpriteAtlasManager::add_atlasRequested(VelmirDelegate* value)
{
    AtlasReplaceHandlers(atlasRequested, GetCoreModuleClasses().spriteAtlasRequest,
                         [value](VelmirDelegate* current) { return VelmirDelegateCombine(current, value); });
}

void SpriteAtlasManager::remove_atlasRequested(VelmirDelegate* value)
{
    AtlasReplaceHandlers(atlasRequested, GetCoreModuleClasses().spriteAtlasRequest,
                         [value](VelmirDelegate* current) { return VelmirDelegateRemove(current, value); });
}

void SpriteAtlasManager::add_onAtlasRegistered(VelmirDelegate* value)
{
    AtlasReplaceHandlers(onAtlasRegistered, GetCoreModuleClasses().spriteAtlasAction,
                         [value](VelmirDelegate* current) { return VelmirDelegateCombine(current, value); });
}

void SpriteAtlasManager::remove_onAtlasRegistered(VelmirDelegate* value)
{
    AtlasReplaceHandlers(onAtlasRegistered, GetCoreModuleClasses().spriteAtlasAction,
                         [value](VelmirDelegate* current) { return VelmirDelegateRemove(current, value); });
}
} // namespace U2D

namespace Sprites
{
// Static, so the sprite comes in as an argument and is null-checked before the member call.
Vector4 SpriteData::GetInnerUV(Sprite* sprite)
{
    return NullCheck(sprite)->GetInnerUVs();
}

Vector4 SpriteData::GetOuterUV(Sprite* sprite)
{
    return NullCheck(sprite)->GetOuterUVs();
}

Vector4 SpriteData::GetPadding(Sprite* sprite)
{
    return NullCheck(sprite)->GetPadding();
}

Vector2 SpriteData::GetMinSize(Sprite* sprite)
{
    NullCheck(sprite);
    // Adds left to right and bottom to top, the smallest size at which opposite borders do not
    // overlap: a border of (4, 6, 8, 10) gives (12, 16). Each get_border is a separate native
    // call.
    return Vector2(sprite->get_border().x + sprite->get_border().z, sprite->get_border().y + sprite->get_border().w);
}
} // namespace Sprites

// Builds the types in order of dependence: the atlas class, the manager, the action that takes an
// atlas, then the request callback that takes an action. c.sprite, c.object, c.vector2 and
// c.vector4 must be registered before.
void RegisterCoreSpriteAtlasClasses(VelmirImage* image, CoreModuleClasses& c)
{
    using U2D::SpriteAtlas;
    using U2D::SpriteAtlasManager;
    const VelmirType* voidType = VelmirCorlibType(kVelmirCorlibVoid);
    const VelmirType* boolType = VelmirCorlibType(kVelmirCorlibBoolean);
    const VelmirType* stringType = VelmirCorlibType(kVelmirCorlibString);
    const VelmirType* spriteType = VelmirClassGetType(c.sprite);
    constexpr uint32_t kStaticEvent = kVelmirFieldAttributePrivate | kVelmirFieldAttributeStatic;
    constexpr uint32_t kStaticMethod = kCoreMethod | kVelmirMethodAttributeStatic;
    constexpr uint32_t kStaticSpecialMethod = kCoreSpecialMethod | kVelmirMethodAttributeStatic;

    c.spriteAtlas = VelmirImageAddClass(image, {.nameSpace = "KorvaEngine.U2D",
                                                .name = "SpriteAtlas",
                                                .parent = c.object,
                                                .size = sizeof(SpriteAtlas),
                                                .flags = kVelmirTypeAttributePublic});
    const VelmirType* atlasType = VelmirClassGetType(c.spriteAtlas);
    VelmirClassBuilder(c.spriteAtlas).Method<&SpriteAtlas::CanBindTo>("CanBindTo", boolType, {{spriteType, "sprite"}});

    // Abstract and sealed together are how .NET metadata describes a static class; SpriteData
    // below has the same flags.
    c.spriteAtlasManager = VelmirImageAddClass(
        image, {.nameSpace = "KorvaEngine.U2D",
                .name = "SpriteAtlasManager",
                .flags = kVelmirTypeAttributePublic | kVelmirTypeAttributeAbstract | kVelmirTypeAttributeSealed});
    // Nested in the manager through declaringClass, so c.spriteAtlasManager has to exist by now.
    c.spriteAtlasAction = VelmirDelegateTypeRegister(image,
                                                     {.name = "AtlasAction",
                                                      .declaringClass = c.spriteAtlasManager,
                                                      .flags = kVelmirTypeAttributeNestedPublic | kVelmirTypeAttributeSealed},
                                                     voidType, {{atlasType, "atlas"}});
    const VelmirType* actionType = VelmirClassGetType(c.spriteAtlasAction);
    c.spriteAtlasRequest = VelmirDelegateTypeRegister(image,
                                                      {.name = "RequestAtlasCallback",
                                                       .declaringClass = c.spriteAtlasManager,
                                                       .flags = kVelmirTypeAttributeNestedPublic | kVelmirTypeAttributeSealed},
                                                      voidType, {{stringType, "tag"}, {actionType, "action"}});
    const VelmirType* requestType = VelmirClassGetType(c.spriteAtlasRequest);

    // What the static constructor would do: every load starts without listeners and without the cached action.
    SpriteAtlasManager::atlasRequested = nullptr;
    SpriteAtlasManager::onAtlasRegistered = nullptr;
    // RequestAtlas creates the action only when this is null, so a delegate kept from an earlier
    // load would go on using that load's method.
    SpriteAtlasManager::registerAction = nullptr;
    VelmirClassBuilder manager(c.spriteAtlasManager);
    // The fields are registered with the addresses of the C++ statics, so the metadata and the
    // code above share the same storage.
    manager.StaticField("atlasRequested", requestType, &SpriteAtlasManager::atlasRequested, kStaticEvent)
        .StaticField("onAtlasRegistered", actionType, &SpriteAtlasManager::onAtlasRegistered, kStaticEvent)
        .StaticField("registerAction", actionType, &SpriteAtlasManager::registerAction, kStaticEvent)
        .Method<&SpriteAtlasManager::Register>("Register", voidType, {{atlasType, "spriteAtlas"}},
                                               kVelmirMethodAttributePrivate | kVelmirMethodAttributeHideBySig |
                                                   kVelmirMethodAttributeStatic);
    // Has to follow directly after Register is added: GetLastMethod gives the latest method, and
    // after the next chain it would be a different one.
    U2D::s_AtlasRegisterMethod = manager.GetLastMethod();
    manager
        .Method<&SpriteAtlasManager::RequestAtlas>("RequestAtlas", boolType, {{stringType, "tag"}},
                                                   kVelmirMethodAttributePrivate | kVelmirMethodAttributeHideBySig |
                                                       kVelmirMethodAttributeStatic)
        .Method<&SpriteAtlasManager::PostRegisteredAtlas>("PostRegisteredAtlas", voidType, {{atlasType, "spriteAtlas"}},
                                                          kVelmirMethodAttributePrivate | kVelmirMethodAttributeHideBySig |
                                                              kVelmirMethodAttributeStatic)
        .Method<&SpriteAtlasManager::add_atlasRequested>("add_atlasRequested", voidType, {{requestType, "value"}},
                                                         kStaticSpecialMethod)
        .Method<&SpriteAtlasManager::remove_atlasRequested>("remove_atlasRequested", voidType, {{requestType, "value"}},
                                                            kStaticSpecialMethod)
        .Method<&SpriteAtlasManager::add_onAtlasRegistered>("add_onAtlasRegistered", voidType, {{actionType, "value"}},
                                                            kStaticSpecialMethod)
        .Method<&SpriteAtlasManager::remove_onAtlasRegistered>("remove_onAtlasRegistered", voidType, {{actionType, "value"}},
                                                               kStaticSpecialMethod);

    c.spriteData = VelmirImageAddClass(
        image, {.nameSpace = "KorvaEngine.Sprites",
                .name = "SpriteData",
                .flags = kVelmirTypeAttributePublic | kVelmirTypeAttributeAbstract | kVelmirTypeAttributeSealed});
    const VelmirType* v4 = VelmirClassGetType(c.vector4);
    using Sprites::SpriteData;
    // Needs the static flag on every entry, because these functions take the sprite as a parameter
    // and have no receiver.
    VelmirClassBuilder(c.spriteData)
        .Method<&SpriteData::GetInnerUV>("GetInnerUV", v4, {{spriteType, "sprite"}}, kStaticMethod)
        .Method<&SpriteData::GetOuterUV>("GetOuterUV", v4, {{spriteType, "sprite"}}, kStaticMethod)
        .Method<&SpriteData::GetPadding>("GetPadding", v4, {{spriteType, "sprite"}}, kStaticMethod)
        .Method<&SpriteData::GetMinSize>("GetMinSize", VelmirClassGetType(c.vector2), {{spriteType, "sprite"}}, kStaticMethod);
}
} // namespace KorvaEngine
