// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Registration of Input, Touch, IMECompositionMode and Time.
#include "Managed/KorvaEngine/CoreModule/CoreModule.h"
#include "Managed/KorvaEngine/CoreModule/CoreModuleRegistration.h"
#include "Managed/KorvaEngine/CoreModule/Input.h"
#include "Managed/KorvaEngine/CoreModule/Time.h"
#include "Platform/Velmir/VelmirCorlib.h"
#include "Platform/Velmir/VelmirRegistration.h"
#include "Platform/Velmir/VelmirString.h"

namespace KorvaEngine
{
namespace
{
// Registers the input and time classes with the Velmir runtime in a single pass. The enum and the
// Touch struct come first because signatures of Input mention them; Input and Time are static
// classes with no instance state. The Vector2 and Vector3 handles are taken from CoreModuleClasses
// and must be set beforehand, and the new handles are written back into the same struct.
constexpr uint32_t kStaticClassFlags = kVelmirTypeAttributePublic | kVelmirTypeAttributeAbstract | kVelmirTypeAttributeSealed;
// Same bits as kCoreSpecialMethod; the separate name just marks accessors that belong to a static
// class.
constexpr uint32_t kStaticAccessor = kCoreSpecialMethod;
} // namespace

// Runs top to bottom with real dependencies: a class must be added before its type can be fetched,
// and the type must be fetched before a signature can use it. Moving the Input block above Touch
// or IMECompositionMode would break that chain.
void RegisterCoreInputClasses(VelmirImage* image, CoreModuleClasses& c)
{
    const VelmirType* voidType = VelmirCorlibType(kVelmirCorlibVoid);
    const VelmirType* boolType = VelmirCorlibType(kVelmirCorlibBoolean);
    const VelmirType* int32Type = VelmirCorlibType(kVelmirCorlibInt32);
    const VelmirType* floatType = VelmirCorlibType(kVelmirCorlibSingle);
    const VelmirType* stringType = VelmirCorlibType(kVelmirCorlibString);
    // Used by Touch.position as well as by the scroll delta and the composition cursor of Input,
    // while mousePosition is a Vector3.
    const VelmirType* v2 = VelmirClassGetType(c.vector2);
    const VelmirType* v3 = VelmirClassGetType(c.vector3);

    // The enum is added with just a name and a kind; no members are attached to it here. It exists
    // so that the imeCompositionMode accessors can carry a proper enum type.
    c.imeCompositionMode =
        VelmirImageAddClass(image, {.nameSpace = "KorvaEngine", .name = "IMECompositionMode", .kind = kVelmirClassKindEnum});
    const VelmirType* imeMode = VelmirClassGetType(c.imeCompositionMode);

    // Written out in full instead of sharing the flags of the geometry types, because Touch is
    // public and sealed but not marked serializable.
    c.touch = VelmirImageAddClass(image, {.nameSpace = "KorvaEngine",
                                          .name = "Touch",
                                          .kind = kVelmirClassKindValueType,
                                          .size = sizeof(Touch),
                                          .flags = kVelmirTypeAttributePublic | kVelmirTypeAttributeSealed});
    const VelmirType* touch = VelmirClassGetType(c.touch);
    // Phase and type are declared as plain int32, both as fields and as getter results, so managed
    // code sees numbers there and not an enum. No property has a setter, which makes a Touch
    // read-only to ordinary managed code.
    VelmirClassBuilder(c.touch)
        .Field("m_FingerId", int32Type, &Touch::m_FingerId, kVelmirFieldAttributePrivate)
        .Field("m_Position", v2, &Touch::m_Position, kVelmirFieldAttributePrivate)
        .Field("m_Phase", int32Type, &Touch::m_Phase, kVelmirFieldAttributePrivate)
        .Field("m_Type", int32Type, &Touch::m_Type, kVelmirFieldAttributePrivate)
        .Method<&Touch::get_fingerId>("get_fingerId", int32Type, {}, kCoreSpecialMethod)
        .Method<&Touch::get_position>("get_position", v2, {}, kCoreSpecialMethod)
        .Method<&Touch::get_phase>("get_phase", int32Type, {}, kCoreSpecialMethod)
        .Method<&Touch::get_type>("get_type", int32Type, {}, kCoreSpecialMethod)
        .Property("fingerId", "get_fingerId", nullptr)
        .Property("position", "get_position", nullptr)
        .Property("phase", "get_phase", nullptr)
        .Property("type", "get_type", nullptr);

    // The size is the bare object header, as no instance fields are registered.
    c.input = VelmirImageAddClass(
        image, {.nameSpace = "KorvaEngine", .name = "Input", .size = kVelmirObjectHeaderSize, .flags = kStaticClassFlags});
    // GetTouch returns a Touch by value, so its signature depends on the handle created above. Key
    // and mouse button arguments are int32, while axes and the button of GetButtonDown are looked
    // up by string. Accessors get kStaticAccessor; ordinary methods such as GetKeyUp rely on the
    // builder's default flags. Just imeCompositionMode and compositionCursorPos have setters.
    VelmirClassBuilder(c.input)
        .Method<&Input::get_touchCount>("get_touchCount", int32Type, {}, kStaticAccessor)
        .Method<&Input::GetTouch>("GetTouch", touch, {{int32Type, "index"}})
        .Method<&Input::get_touchSupported>("get_touchSupported", boolType, {}, kStaticAccessor)
        .Method<&Input::GetKeyUp>("GetKeyUp", boolType, {{int32Type, "key"}})
        .Method<&Input::GetAxisRaw>("GetAxisRaw", floatType, {{stringType, "axisName"}})
        .Method<&Input::GetButtonDown>("GetButtonDown", boolType, {{stringType, "buttonName"}})
        .Method<&Input::GetMouseButton>("GetMouseButton", boolType, {{int32Type, "button"}})
        .Method<&Input::GetMouseButtonDown>("GetMouseButtonDown", boolType, {{int32Type, "button"}})
        .Method<&Input::GetMouseButtonUp>("GetMouseButtonUp", boolType, {{int32Type, "button"}})
        .Method<&Input::get_mousePosition>("get_mousePosition", v3, {}, kStaticAccessor)
        .Method<&Input::get_mouseScrollDelta>("get_mouseScrollDelta", v2, {}, kStaticAccessor)
        .Method<&Input::get_mousePresent>("get_mousePresent", boolType, {}, kStaticAccessor)
        .Method<&Input::get_imeCompositionMode>("get_imeCompositionMode", imeMode, {}, kStaticAccessor)
        .Method<&Input::set_imeCompositionMode>("set_imeCompositionMode", voidType, {{imeMode, "value"}}, kStaticAccessor)
        .Method<&Input::get_compositionString>("get_compositionString", stringType, {}, kStaticAccessor)
        .Method<&Input::get_compositionCursorPos>("get_compositionCursorPos", v2, {}, kStaticAccessor)
        .Method<&Input::set_compositionCursorPos>("set_compositionCursorPos", voidType, {{v2, "value"}}, kStaticAccessor)
        .Property("touchCount", "get_touchCount", nullptr)
        .Property("touchSupported", "get_touchSupported", nullptr)
        .Property("mousePosition", "get_mousePosition", nullptr)
        .Property("mouseScrollDelta", "get_mouseScrollDelta", nullptr)
        .Property("mousePresent", "get_mousePresent", nullptr)
        .Property("imeCompositionMode", "get_imeCompositionMode", "set_imeCompositionMode")
        .Property("compositionString", "get_compositionString", nullptr)
        .Property("compositionCursorPos", "get_compositionCursorPos", "set_compositionCursorPos");

    // Needs nothing from the Input block; it shares just the base library types fetched at the
    // top.
    c.time = VelmirImageAddClass(
        image, {.nameSpace = "KorvaEngine", .name = "Time", .size = kVelmirObjectHeaderSize, .flags = kStaticClassFlags});
    // timeScale is the reverse of its neighbours: its getter is nullptr, so managed code can write
    // it but not read it back through the property. The remaining properties are read-only.
    // frameCount is int32 and inFixedTimeStep is bool; the other values are floats.
    VelmirClassBuilder(c.time)
        .Method<&Time::get_time>("get_time", floatType, {}, kStaticAccessor)
        .Method<&Time::get_deltaTime>("get_deltaTime", floatType, {}, kStaticAccessor)
        .Method<&Time::get_unscaledTime>("get_unscaledTime", floatType, {}, kStaticAccessor)
        .Method<&Time::get_unscaledDeltaTime>("get_unscaledDeltaTime", floatType, {}, kStaticAccessor)
        .Method<&Time::set_timeScale>("set_timeScale", voidType, {{floatType, "value"}}, kStaticAccessor)
        .Method<&Time::get_frameCount>("get_frameCount", int32Type, {}, kStaticAccessor)
        .Method<&Time::get_realtimeSinceStartup>("get_realtimeSinceStartup", floatType, {}, kStaticAccessor)
        .Method<&Time::get_fixedTime>("get_fixedTime", floatType, {}, kStaticAccessor)
        .Method<&Time::get_inFixedTimeStep>("get_inFixedTimeStep", boolType, {}, kStaticAccessor)
        .Property("time", "get_time", nullptr)
        .Property("deltaTime", "get_deltaTime", nullptr)
        .Property("unscaledTime", "get_unscaledTime", nullptr)
        .Property("unscaledDeltaTime", "get_unscaledDeltaTime", nullptr)
        .Property("timeScale", nullptr, "set_timeScale")
        .Property("frameCount", "get_frameCount", nullptr)
        .Property("realtimeSinceStartup", "get_realtimeSinceStartup", nullptr)
        .Property("fixedTime", "get_fixedTime", nullptr)
        .Property("inFixedTimeStep", "get_inFixedTimeStep", nullptr);
}
} // namespace KorvaEngine
