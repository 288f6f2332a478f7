// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Managed/UI/UiComponentBase.h"

#include "Managed/KorvaEngine/CoreModule/CoreModule.h"
#include "Managed/KorvaEngine/CoreModule/CoreModuleRegistration.h"
#include "Managed/KorvaEngine/CoreModule/Vector3.h"
#include "Managed/UI/UIAssembly.h"
#include "Managed/UI/UIManaged.h"
#include "Platform/Velmir/VelmirCorlib.h"
#include "Platform/Velmir/VelmirMetadata.h"
#include "Platform/Velmir/VelmirRegistration.h"
#include "Platform/Velmir/VelmirString.h"

namespace KorvaUI
{
namespace
{
// The declared virtual methods, found once per load.
struct ComponentMethods
{
    // Each slot serves one Call* form and stays null until the lookups at the end of
    // RegisterUIComponentClasses, so no Call* form may run before that registration.
    const VelmirMethod* isActive = nullptr;
    const VelmirMethod* isDestroyed = nullptr;
    const VelmirMethod* mousePresent = nullptr;
    const VelmirMethod* getMouseButtonDown = nullptr;
    const VelmirMethod* getMouseButtonUp = nullptr;
    const VelmirMethod* getMouseButton = nullptr;
    const VelmirMethod* mousePosition = nullptr;
    const VelmirMethod* mouseScrollDelta = nullptr;
    const VelmirMethod* touchSupported = nullptr;
    const VelmirMethod* touchCount = nullptr;
    const VelmirMethod* getTouch = nullptr;
    const VelmirMethod* getAxisRaw = nullptr;
    const VelmirMethod* getButtonDown = nullptr;
};
ComponentMethods s_ComponentMethods;

// Flags for the script message hooks: family access keeps code outside the class hierarchy from
// calling them, and virtual lets subclasses override them.
constexpr uint32_t kComponentVirtual =
    kVelmirMethodAttributeFamily | kVelmirMethodAttributeHideBySig | kVelmirMethodAttributeVirtual;
constexpr uint32_t kComponentPublicVirtual = KorvaEngine::kCoreMethod | kVelmirMethodAttributeVirtual;
} // namespace

// The base answer, run when no subclass overrides it. Native code that holds an arbitrary
// component should use CallIsActive instead, because a direct C++ call to this method would skip
// an override.
bool UiComponentBase::IsActive()
{
    return get_isActiveAndEnabled();
}

// The managed object can outlive its engine object, so a component whose engine side is gone can
// still be asked; it then answers true.
bool UiComponentBase::IsDestroyed()
{
    return !IsAlive(this);
}

// Invokes the managed method through its cached declaration on UiComponentBase, so a subclass that
// redefines IsActive gives its own answer. Without an override the call ends up in IsActive above.
bool UiComponentBase::CallIsActive(UiComponentBase* component)
{
    return CallManagedValue<bool>(s_ComponentMethods.isActive, component);
}

bool UiComponentBase::CallIsDestroyed(UiComponentBase* component)
{
    return CallManagedValue<bool>(s_ComponentMethods.isDestroyed, component);
}

// The composition and IME accessors have no Call* form, unlike the mouse, touch, axis and button
// queries. A native caller of these five methods gets the engine's answer, not an override's.
VelmirString* InputSource::get_compositionString()
{
    return KorvaEngine::Input::get_compositionString();
}
// Carried as a plain int32_t in C++ but registered below with the engine's enum type, so managed
// code sees the enum.
int32_t InputSource::get_imeCompositionMode()
{
    return KorvaEngine::Input::get_imeCompositionMode();
}
void InputSource::set_imeCompositionMode(int32_t value)
{
    KorvaEngine::Input::set_imeCompositionMode(value);
}
KorvaEngine::Vector2 InputSource::get_compositionCursorPos()
{
    return KorvaEngine::Input::get_compositionCursorPos();
}
void InputSource::set_compositionCursorPos(KorvaEngine::Vector2 value)
{
    KorvaEngine::Input::set_compositionCursorPos(value);
}
bool InputSource::get_mousePresent()
{
    return KorvaEngine::Input::get_mousePresent();
}
bool InputSource::GetMouseButtonDown(int32_t button)
{
    return KorvaEngine::Input::GetMouseButtonDown(button);
}
bool InputSource::GetMouseButtonUp(int32_t button)
{
    return KorvaEngine::Input::GetMouseButtonUp(button);
}
bool InputSource::GetMouseButton(int32_t button)
{
    return KorvaEngine::Input::GetMouseButton(button);
}
KorvaEngine::Vector2 InputSource::get_mousePosition()
{
    // The engine reports three components while the method is registered as returning Vector2, so
    // z is dropped: (120, 80, 0) becomes (120, 80).
    const KorvaEngine::Vector3 position = KorvaEngine::Input::get_mousePosition();
    return KorvaEngine::Vector2{position.x, position.y};
}
KorvaEngine::Vector2 InputSource::get_mouseScrollDelta()
{
    return KorvaEngine::Input::get_mouseScrollDelta();
}
bool InputSource::get_touchSupported()
{
    return KorvaEngine::Input::get_touchSupported();
}
int32_t InputSource::get_touchCount()
{
    return KorvaEngine::Input::get_touchCount();
}
KorvaEngine::Touch InputSource::GetTouch(int32_t index)
{
    return KorvaEngine::Input::GetTouch(index);
}
float InputSource::GetAxisRaw(VelmirString* axisName)
{
    return KorvaEngine::Input::GetAxisRaw(axisName);
}
bool InputSource::GetButtonDown(VelmirString* buttonName)
{
    return KorvaEngine::Input::GetButtonDown(buttonName);
}

// From here on the Call* forms go through the cached methods, not the C++ bodies above, so that a
// subclass can feed its own values. The template argument has to match the return type the method
// is registered with, since the result is read back as that type.
bool InputSource::CallMousePresent()
{
    return CallManagedValue<bool>(s_ComponentMethods.mousePresent, this);
}
bool InputSource::CallGetMouseButtonDown(int32_t button)
{
    // An int argument travels by address: the slot points at the local parameter, which stays
    // alive for the whole call.
    return CallManagedValue<bool>(s_ComponentMethods.getMouseButtonDown, this, {&button});
}
bool InputSource::CallGetMouseButtonUp(int32_t button)
{
    return CallManagedValue<bool>(s_ComponentMethods.getMouseButtonUp, this, {&button});
}
bool InputSource::CallGetMouseButton(int32_t button)
{
    return CallManagedValue<bool>(s_ComponentMethods.getMouseButton, this, {&button});
}
KorvaEngine::Vector2 InputSource::CallMousePosition()
{
    return CallManagedValue<KorvaEngine::Vector2>(s_ComponentMethods.mousePosition, this);
}
KorvaEngine::Vector2 InputSource::CallMouseScrollDelta()
{
    return CallManagedValue<KorvaEngine::Vector2>(s_ComponentMethods.mouseScrollDelta, this);
}
bool InputSource::CallTouchSupported()
{
    return CallManagedValue<bool>(s_ComponentMethods.touchSupported, this);
}
int32_t InputSource::CallTouchCount()
{
    return CallManagedValue<int32_t>(s_ComponentMethods.touchCount, this);
}
KorvaEngine::Touch InputSource::CallGetTouch(int32_t index)
{
    return CallManagedValue<KorvaEngine::Touch>(s_ComponentMethods.getTouch, this, {&index});
}
float InputSource::CallGetAxisRaw(VelmirString* axisName)
{
    // A string is a reference type, so the object pointer itself is the argument; its address, as
    // used for the int arguments, would be wrong here.
    return CallManagedValue<float>(s_ComponentMethods.getAxisRaw, this, {axisName});
}
bool InputSource::CallGetButtonDown(VelmirString* buttonName)
{
    return CallManagedValue<bool>(s_ComponentMethods.getButtonDown, this, {buttonName});
}

// Builds the metadata of both classes, then fills the method cache. The order matters:
// UiComponentBase must exist before it can be the parent of InputSource, and methods must be added
// before FindUiMethod can find them. The core module's classes have to be registered earlier,
// because they serve here as parent, parameter and return types.
void RegisterUIComponentClasses(VelmirImage* image)
{
    using namespace KorvaEngine;
    UIClasses& u = GetUIClassesForLoading();
    const CoreModuleClasses& c = GetCoreModuleClasses();
    const VelmirType* voidType = VelmirCorlibType(kVelmirCorlibVoid);
    const VelmirType* boolType = VelmirCorlibType(kVelmirCorlibBoolean);
    const VelmirType* intType = VelmirCorlibType(kVelmirCorlibInt32);
    const VelmirType* floatType = VelmirCorlibType(kVelmirCorlibSingle);
    const VelmirType* stringType = VelmirCorlibType(kVelmirCorlibString);
    const VelmirType* v2 = VelmirClassGetType(c.vector2);

    // Abstract, so it can only be used as a base class. The size is that of the C++ struct and has
    // to follow it if fields are ever added.
    u.uiComponentBase = VelmirImageAddClass(image, {.nameSpace = kUINamespace,
                                                    .name = "UiComponentBase",
                                                    .parent = c.scriptBehaviour,
                                                    .size = sizeof(UiComponentBase),
                                                    .flags = kVelmirTypeAttributePublic | kVelmirTypeAttributeAbstract});
    using B = UiComponentBase;
    // The strings are the managed names, so renaming a C++ method must leave its string alone. The
    // hooks take the family flags; only IsActive and IsDestroyed use the public ones.
    VelmirClassBuilder(u.uiComponentBase)
        .Method<&B::Awake>("Awake", voidType, {}, kComponentVirtual)
        .Method<&B::OnEnable>("OnEnable", voidType, {}, kComponentVirtual)
        .Method<&B::Start>("Start", voidType, {}, kComponentVirtual)
        .Method<&B::OnDisable>("OnDisable", voidType, {}, kComponentVirtual)
        .Method<&B::OnDestroy>("OnDestroy", voidType, {}, kComponentVirtual)
        .Method<&B::IsActive>("IsActive", boolType, {}, kComponentPublicVirtual)
        .Method<&B::OnRectTransformDimensionsChange>("OnRectTransformDimensionsChange", voidType, {}, kComponentVirtual)
        .Method<&B::OnBeforeTransformParentChanged>("OnBeforeTransformParentChanged", voidType, {}, kComponentVirtual)
        .Method<&B::OnTransformParentChanged>("OnTransformParentChanged", voidType, {}, kComponentVirtual)
        .Method<&B::OnDidApplyAnimationProperties>("OnDidApplyAnimationProperties", voidType, {}, kComponentVirtual)
        .Method<&B::OnCanvasGroupChanged>("OnCanvasGroupChanged", voidType, {}, kComponentVirtual)
        .Method<&B::OnCanvasHierarchyChanged>("OnCanvasHierarchyChanged", voidType, {}, kComponentVirtual)
        .Method<&B::IsDestroyed>("IsDestroyed", boolType, {}, kComponentPublicVirtual);

    u.inputSource = VelmirImageAddClass(
        image, {.nameSpace = kUINamespace, .name = "InputSource", .parent = u.uiComponentBase, .size = sizeof(InputSource)});
    using S = InputSource;
    // Adds the flag that marks property accessors. Unlike the constant of the same name in
    // UiClassRegistration.h, this one is built from virtual flags, so subclasses can override the
    // accessors.
    constexpr uint32_t kAccessor = kComponentPublicVirtual | kVelmirMethodAttributeSpecialName;
    // Methods come before the Property entries that refer to them by name. Of the eight properties
    // only imeCompositionMode and compositionCursorPos have a setter; the others are read-only.
    VelmirClassBuilder(u.inputSource)
        .Method<&S::get_compositionString>("get_compositionString", stringType, {}, kAccessor)
        .Method<&S::get_imeCompositionMode>("get_imeCompositionMode", VelmirClassGetType(c.imeCompositionMode), {}, kAccessor)
        .Method<&S::set_imeCompositionMode>("set_imeCompositionMode", voidType,
                                            {{VelmirClassGetType(c.imeCompositionMode), "value"}}, kAccessor)
        .Method<&S::get_compositionCursorPos>("get_compositionCursorPos", v2, {}, kAccessor)
        .Method<&S::set_compositionCursorPos>("set_compositionCursorPos", voidType, {{v2, "value"}}, kAccessor)
        .Method<&S::get_mousePresent>("get_mousePresent", boolType, {}, kAccessor)
        .Method<&S::GetMouseButtonDown>("GetMouseButtonDown", boolType, {{intType, "button"}}, kComponentPublicVirtual)
        .Method<&S::GetMouseButtonUp>("GetMouseButtonUp", boolType, {{intType, "button"}}, kComponentPublicVirtual)
        .Method<&S::GetMouseButton>("GetMouseButton", boolType, {{intType, "button"}}, kComponentPublicVirtual)
        .Method<&S::get_mousePosition>("get_mousePosition", v2, {}, kAccessor)
        .Method<&S::get_mouseScrollDelta>("get_mouseScrollDelta", v2, {}, kAccessor)
        .Method<&S::get_touchSupported>("get_touchSupported", boolType, {}, kAccessor)
        .Method<&S::get_touchCount>("get_touchCount", intType, {}, kAccessor)
        .Method<&S::GetTouch>("GetTouch", VelmirClassGetType(c.touch), {{intType, "index"}}, kComponentPublicVirtual)
        .Method<&S::GetAxisRaw>("GetAxisRaw", floatType, {{stringType, "axisName"}}, kComponentPublicVirtual)
        .Method<&S::GetButtonDown>("GetButtonDown", boolType, {{stringType, "buttonName"}}, kComponentPublicVirtual)
        .Property("compositionString", "get_compositionString", nullptr)
        .Property("imeCompositionMode", "get_imeCompositionMode", "set_imeCompositionMode")
        .Property("compositionCursorPos", "get_compositionCursorPos", "set_compositionCursorPos")
        .Property("mousePresent", "get_mousePresent", nullptr)
        .Property("mousePosition", "get_mousePosition", nullptr)
        .Property("mouseScrollDelta", "get_mouseScrollDelta", nullptr)
        .Property("touchSupported", "get_touchSupported", nullptr)
        .Property("touchCount", "get_touchCount", nullptr);

    ComponentMethods& m = s_ComponentMethods;
    // Clears pointers left by an earlier load, so that no slot can keep a method of classes that
    // have been replaced.
    m = ComponentMethods{};
    // The last argument is the parameter count and has to follow the signature: 0 for getters and
    // the two queries, 1 for methods that take a button, an index or a name.
    m.isActive = FindUiMethod(u.uiComponentBase, "IsActive", 0);
    m.isDestroyed = FindUiMethod(u.uiComponentBase, "IsDestroyed", 0);
    m.mousePresent = FindUiMethod(u.inputSource, "get_mousePresent", 0);
    m.getMouseButtonDown = FindUiMethod(u.inputSource, "GetMouseButtonDown", 1);
    m.getMouseButtonUp = FindUiMethod(u.inputSource, "GetMouseButtonUp", 1);
    m.getMouseButton = FindUiMethod(u.inputSource, "GetMouseButton", 1);
    m.mousePosition = FindUiMethod(u.inputSource, "get_mousePosition", 0);
    m.mouseScrollDelta = FindUiMethod(u.inputSource, "get_mouseScrollDelta", 0);
    m.touchSupported = FindUiMethod(u.inputSource, "get_touchSupported", 0);
    m.touchCount = FindUiMethod(u.inputSource, "get_touchCount", 0);
    m.getTouch = FindUiMethod(u.inputSource, "GetTouch", 1);
    m.getAxisRaw = FindUiMethod(u.inputSource, "GetAxisRaw", 1);
    m.getButtonDown = FindUiMethod(u.inputSource, "GetButtonDown", 1);
}
} // namespace KorvaUI
