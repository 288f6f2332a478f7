// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Managed/UI/EventData.h"

#include <sstream>

#include "Managed/KorvaEngine/CoreModule/Camera.h"
#include "Managed/KorvaEngine/CoreModule/CoreModule.h"
#include "Managed/KorvaEngine/CoreModule/CoreModuleRegistration.h"
#include "Managed/KorvaEngine/CoreModule/GameObject.h"
#include "Managed/UI/EventSystem.h"
#include "Managed/UI/InputModules.h"
#include "Managed/UI/Raycasters.h"
#include "Managed/UI/UIAssembly.h"
#include "Managed/UI/UIManaged.h"
#include "Platform/Velmir/BaseLibrary/VelmirBaseLibrary.h"
#include "Platform/Velmir/BaseLibrary/VelmirCollections.h"
#include "Platform/Velmir/BaseLibrary/VelmirGenerics.h"
#include "Platform/Velmir/VelmirCorlib.h"
#include "Platform/Velmir/VelmirException.h"
#include "Platform/Velmir/VelmirMetadata.h"
#include "Platform/Velmir/VelmirRegistration.h"
#include "Platform/Velmir/VelmirString.h"

namespace KorvaUI
{
namespace
{
// Method record of Reset on the abstract event class. RegisterUIEventDataClasses fills it once
// that class has its methods, and CallReset invokes through it, so registration has to run before
// any event is reset that way.
const VelmirMethod* s_EventDataReset = nullptr;

// Formats with the stream's default precision of six significant digits, so the text suits logs
// but does not round-trip: (0.5, 2) gives "(0.5, 2)", while an x of 1234567 prints as 1.23457e+06.
std::string EventDataVector(const KorvaEngine::Vector2& v)
{
    std::ostringstream text;
    text << "(" << v.x << ", " << v.y << ")";
    return text.str();
}

std::string EventDataVector(const KorvaEngine::Vector3& v)
{
    std::ostringstream text;
    text << "(" << v.x << ", " << v.y << ", " << v.z << ")";
    return text.str();
}
} // namespace

// Has three outcomes: "Null" for an object that is not alive, an empty string for a live object
// whose name is a null string, and otherwise the name in UTF-8. The dumps below use it for game
// objects and raycaster modules alike.
std::string EventObjectText(KorvaEngine::Object* object)
{
    // The liveness test has to come before get_name, because a destroyed or null object has no
    // name to read.
    if (!IsAlive(object))
        return "Null";
    VelmirString* name = object->get_name();
    return name != nullptr ? VelmirStringToUTF8(name) : std::string();
}

// Needs both the raycaster and the object it hit to be alive at the time of the call. A stored
// result therefore stops counting as a hit once either one is destroyed, even though nobody
// cleared it.
bool RaycastResult::get_hasHit()
{
    return IsAlive(module) && IsAlive(m_GameObject);
}

// Puts every field back to its value-initialised state and then points the normal up, so a cleared
// result holds the normal (0, 1, 0) and not what RaycastResult{} gives.
void RaycastResult::Clear()
{
    *this = RaycastResult{};
    // Must follow the whole-struct assignment, which would otherwise overwrite it.
    worldNormal = KorvaEngine::Vector3(0.0f, 1.0f, 0.0f);
}

std::string RaycastResult::Text()
{
    // A result without a hit yields an empty string. The early return also keeps the two priority
    // calls below from being made on a raycaster that is no longer alive.
    if (!get_hasHit())
        return std::string();
    std::ostringstream text;
    text << "gameObject: " << EventObjectText(m_GameObject) << "\n"
         << "module: " << EventObjectText(module) << "\n"
         << "distance: " << distance << "\n"
         << "index: " << index << "\n"
         << "depth: " << depth << "\n"
         << "worldNormal: " << EventDataVector(worldNormal) << "\n"
         << "worldPosition: " << EventDataVector(worldPosition) << "\n"
         << "screenPoint: " << EventDataVector(screenPoint) << "\n"
         << "sortOrderPriority: " << RaycasterBase::CallSortOrderPriority(module) << "\n"
         << "renderOrderPriority: " << RaycasterBase::CallRenderOrderPriority(module) << "\n"
         << "sortingLayer: " << sortingLayer << "\n"
         << "sortingOrder: " << sortingOrder;
    return text.str();
}

// Managed entry point for the dump. PointerEvent::Text calls the native Text directly, so nesting
// two raycasts there creates no managed strings for them.
VelmirString* RaycastResult::ToString()
{
    return NewUiText(Text());
}

// Goes through the runtime's method record and not a direct C++ call, because Reset is registered
// as virtual and managed subclasses can override it.
void UsableEvent::CallReset()
{
    CallManaged(s_EventDataReset, this);
}

// The cast is unchecked, so klass must be the class of UiEvent or one derived from it; any other
// class would be written through the wrong layout.
UiEvent* UiEvent::NewOf(VelmirClass* klass, EventSystem* eventSystem)
{
    auto* record = static_cast<UiEvent*>(VelmirObjectNew(klass));
    record->Construct(eventSystem);
    return record;
}

// Stores the event system without testing it. A null one is accepted here and meets NullCheck
// later, when the active module or the selection is asked for.
void UiEvent::Construct(EventSystem* eventSystem)
{
    m_Used = false;
    m_EventSystem = eventSystem;
}

InputModuleBase* UiEvent::get_activeModule()
{
    return NullCheck(m_EventSystem)->get_activeModule();
}

// The event keeps no selection of its own. Reading asks the event system for its current one, so
// the answer can change during the life of the event.
KorvaEngine::GameObject* UiEvent::get_selection()
{
    return NullCheck(m_EventSystem)->get_currentSelection();
}

// Changes the selection of the whole event system, not a field of this event, and hands this event
// along as the one that goes with the change.
void UiEvent::set_selection(KorvaEngine::GameObject* value)
{
    NullCheck(m_EventSystem)->SelectObject(value, this);
}

// Takes the class from the UI class table, so RegisterUIEventDataClasses must have filled in
// pointerEvent first.
PointerEvent* PointerEvent::New(EventSystem* eventSystem)
{
    auto* record = static_cast<PointerEvent*>(VelmirObjectNew(GetUIClasses().pointerEvent));
    record->Construct(eventSystem);
    return record;
}

// Runs the base constructor first, then sets the fields with a starting value of their own. The
// managed constructor is bound to this same function, so events made from native and managed code
// start out alike.
void PointerEvent::Construct(EventSystem* eventSystem)
{
    UiEvent::Construct(eventSystem);
    // Each event gets its own list, typed as a list of game objects to match the type registered
    // for the hoveredList field.
    hoveredList = NewUiList(KorvaEngine::GetCoreModuleClasses().gameObject);
    pointerKey = -1;
    dragThresholdOn = true;
    button = kPointerButtonLeft;
}

// Remembers the last different pressed object. Starting with A pressed, setting B gives
// previousPressed = A; setting B again changes nothing, so A is still remembered; setting null
// then gives previousPressed = B.
void PointerEvent::set_pressedObject(KorvaEngine::GameObject* value)
{
    // Without this return, setting the same object twice would copy it into previousPressed and
    // lose the one before it.
    if (SameObject(m_PressedObject, value))
        return;
    // The old value has to be saved before the next line replaces it.
    previousPressed = m_PressedObject;
    m_PressedObject = value;
}

// Compares the squared length with zero, which needs no square root: a delta of (3, -4) gives 25
// and counts as moving, (0, 0) does not. There is no drag threshold in this test.
bool PointerEvent::IsMoving()
{
    return delta.x * delta.x + delta.y * delta.y > 0.0f;
}

// Same squared-length test as IsMoving, so scrolling on either axis and in either direction
// counts: (0, -1) gives 1.
bool PointerEvent::HasScroll()
{
    return scrollAmount.x * scrollAmount.x + scrollAmount.y * scrollAmount.y > 0.0f;
}

// Asks the raycaster of the current raycast for its camera. The result is null when that raycaster
// is gone, and may differ from get_pressCamera once the pointer has moved to something served by
// another raycaster.
KorvaEngine::Camera* PointerEvent::get_enterCamera()
{
    return IsAlive(pointerCurrentRaycast.module) ? RaycasterBase::CallRaycastCamera(pointerCurrentRaycast.module) : nullptr;
}

// Uses the raycast stored for the press, so it does not follow later changes to
// pointerCurrentRaycast.
KorvaEngine::Camera* PointerEvent::get_pressCamera()
{
    return IsAlive(pointerPressRaycast.module) ? RaycasterBase::CallRaycastCamera(pointerPressRaycast.module) : nullptr;
}

// Both raycasts are appended through RaycastResult::Text, which is empty without a hit, so a
// heading with nothing under it means that raycast has no live hit.
std::string PointerEvent::Text()
{
    std::ostringstream text;
    text << "position: " << EventDataVector(position) << "\n"
         << "delta: " << EventDataVector(delta) << "\n"
         << "clickPending: " << (clickPending ? "True" : "False") << "\n"
         << "enteredObject: " << EventObjectText(enteredObject) << "\n"
         << "pressedObject: " << EventObjectText(m_PressedObject) << "\n"
         << "previousPressed: " << EventObjectText(previousPressed) << "\n"
         << "draggedObject: " << EventObjectText(draggedObject) << "\n"
         << "dragThresholdOn: " << (dragThresholdOn ? "True" : "False") << "\n"
         << "current raycast:\n"
         << pointerCurrentRaycast.Text() << "\n"
         << "press raycast:\n"
         << pointerPressRaycast.Text();
    return text.str();
}

VelmirString* PointerEvent::ToString()
{
    return NewUiText(Text());
}

// The order inside matters: a class must exist before its type is used as a field, parameter or
// parent. The raycaster, event system, input module and obsolete-note classes are read from the
// table but not created here, so they have to be in it already, as do the core module's classes.
void RegisterUIEventDataClasses(VelmirImage* image)
{
    using namespace KorvaEngine;
    // The writable view of the class table; the handles assigned below are what GetUIClasses later
    // serves to callers such as PointerEvent::New.
    UIClasses& u = GetUIClassesForLoading();
    const CoreModuleClasses& c = GetCoreModuleClasses();
    const VelmirType* voidType = VelmirCorlibType(kVelmirCorlibVoid);
    const VelmirType* boolType = VelmirCorlibType(kVelmirCorlibBoolean);
    const VelmirType* intType = VelmirCorlibType(kVelmirCorlibInt32);
    const VelmirType* floatType = VelmirCorlibType(kVelmirCorlibSingle);
    const VelmirType* stringType = VelmirCorlibType(kVelmirCorlibString);
    const VelmirType* v2 = VelmirClassGetType(c.vector2);
    const VelmirType* v3 = VelmirClassGetType(c.vector3);
    const VelmirType* gameObjectType = VelmirClassGetType(c.gameObject);
    constexpr uint32_t kVirtual = kCoreMethod | kVelmirMethodAttributeVirtual;

    u.navigationDirection =
        VelmirImageAddClass(image, {.nameSpace = kUINamespace, .name = "NavigationDirection", .kind = kVelmirClassKindEnum});
    // Members take their values from the native constants, so managed and native code agree on the
    // numbers.
    VelmirEnumAddMember(u.navigationDirection, "Left", kNavigationLeft);
    VelmirEnumAddMember(u.navigationDirection, "Up", kNavigationUp);
    VelmirEnumAddMember(u.navigationDirection, "Right", kNavigationRight);
    VelmirEnumAddMember(u.navigationDirection, "Down", kNavigationDown);
    VelmirEnumAddMember(u.navigationDirection, "None", kNavigationNone);
    u.pointerButton =
        VelmirImageAddClass(image, {.nameSpace = kUINamespace, .name = "PointerButton", .kind = kVelmirClassKindEnum});
    VelmirEnumAddMember(u.pointerButton, "Left", kPointerButtonLeft);
    VelmirEnumAddMember(u.pointerButton, "Right", kPointerButtonRight);
    VelmirEnumAddMember(u.pointerButton, "Middle", kPointerButtonMiddle);

    // Registered as a value type with the native size, so a result is stored inline in the pointer
    // event and in lists; its fields are bound by native offset and must match the struct.
    u.raycastResult = VelmirImageAddClass(
        image,
        {.nameSpace = kUINamespace, .name = "RaycastResult", .kind = kVelmirClassKindValueType, .size = sizeof(RaycastResult)});
    const VelmirType* resultType = VelmirClassGetType(u.raycastResult);
    VelmirClassBuilder(u.raycastResult)
        .Field("m_GameObject", gameObjectType, offsetof(RaycastResult, m_GameObject), kVelmirFieldAttributePrivate)
        .Field("module", VelmirClassGetType(u.raycasterBase), offsetof(RaycastResult, module))
        .Field("distance", floatType, offsetof(RaycastResult, distance))
        .Field("index", floatType, offsetof(RaycastResult, index))
        .Field("depth", intType, offsetof(RaycastResult, depth))
        .Field("sortingLayer", intType, offsetof(RaycastResult, sortingLayer))
        .Field("sortingOrder", intType, offsetof(RaycastResult, sortingOrder))
        .Field("worldPosition", v3, offsetof(RaycastResult, worldPosition))
        .Field("worldNormal", v3, offsetof(RaycastResult, worldNormal))
        .Field("screenPoint", v2, offsetof(RaycastResult, screenPoint))
        .Method<&RaycastResult::get_gameObject>("get_gameObject", gameObjectType, {}, kCoreSpecialMethod)
        .Method<&RaycastResult::set_gameObject>("set_gameObject", voidType, {{gameObjectType, "value"}}, kCoreSpecialMethod)
        .Method<&RaycastResult::get_hasHit>("get_hasHit", boolType, {}, kCoreSpecialMethod)
        .Method<&RaycastResult::Clear>("Clear", voidType, {})
        .Method<&RaycastResult::ToString>("ToString", stringType, {}, kCoreOverride)
        .Property("gameObject", "get_gameObject", "set_gameObject")
        .Property("hasHit", "get_hasHit", nullptr);
    // Lists of raycast results are value-type instances: registered ahead.
    VelmirGenericInstanceRegister(VelmirGetBaseClasses().list, {resultType});

    // Abstract, and given no constructor; it supplies the used flag and its virtual methods to the
    // event classes below.
    u.usableEvent = VelmirImageAddClass(image, {.nameSpace = kUINamespace,
                                                .name = "UsableEvent",
                                                .size = sizeof(UsableEvent),
                                                .flags = kVelmirTypeAttributePublic | kVelmirTypeAttributeAbstract});
    VelmirClassBuilder(u.usableEvent)
        .Field("m_Used", boolType, &UsableEvent::m_Used, kVelmirFieldAttributePrivate)
        .Method<&UsableEvent::Reset>("Reset", voidType, {}, kVirtual)
        .Method<&UsableEvent::MarkUsed>("MarkUsed", voidType, {}, kVirtual)
        .Method<&UsableEvent::get_isUsed>("get_isUsed", boolType, {}, kVirtual | kVelmirMethodAttributeSpecialName)
        .Property("isUsed", "get_isUsed", nullptr);
    // Must come after the builder above has added Reset, or the lookup would have nothing to find.
    s_EventDataReset = FindUiMethod(u.usableEvent, "Reset", 0);

    u.uiEvent = VelmirImageAddClass(
        image, {.nameSpace = kUINamespace, .name = "UiEvent", .parent = u.usableEvent, .size = sizeof(UiEvent)});
    const VelmirType* eventSystemType = VelmirClassGetType(u.eventSystem);
    // The event system field is init-only for managed code: it is set in the constructor and has
    // no setter.
    VelmirClassBuilder(u.uiEvent)
        .Field("m_EventSystem", eventSystemType, &UiEvent::m_EventSystem,
               kVelmirFieldAttributePrivate | kVelmirFieldAttributeInitOnly)
        .Method<&UiEvent::Construct>(".ctor", voidType, {{eventSystemType, "eventSystem"}}, kCoreConstructor)
        .Method<&UiEvent::get_activeModule>("get_activeModule", VelmirClassGetType(u.inputModuleBase), {}, kCoreSpecialMethod)
        .Method<&UiEvent::get_selection>("get_selection", gameObjectType, {}, kCoreSpecialMethod)
        .Method<&UiEvent::set_selection>("set_selection", voidType, {{gameObjectType, "value"}}, kCoreSpecialMethod)
        .Property("activeModule", "get_activeModule", nullptr)
        .Property("selection", "get_selection", "set_selection");

    u.axisEvent = VelmirImageAddClass(
        image, {.nameSpace = kUINamespace, .name = "AxisEvent", .parent = u.uiEvent, .size = sizeof(AxisEvent)});
    VelmirClassBuilder(u.axisEvent)
        .Field("moveAmount", v2, &AxisEvent::moveAmount)
        .Field("navDirection", VelmirClassGetType(u.navigationDirection), &AxisEvent::navDirection)
        .Method<&AxisEvent::Construct>(".ctor", voidType, {{eventSystemType, "eventSystem"}}, kCoreConstructor);

    // Derives from the UiEvent class created above, so it inherits the used flag, the event system
    // and the selection property.
    u.pointerEvent = VelmirImageAddClass(
        image, {.nameSpace = kUINamespace, .name = "PointerEvent", .parent = u.uiEvent, .size = sizeof(PointerEvent)});
    using P = PointerEvent;
    // The element is a reference type, so this list type is simply fetched here, unlike the list
    // of raycast results that was registered ahead.
    const VelmirType* goListType = VelmirClassGetType(VelmirGenericInstanceGet(VelmirGetBaseClasses().list, {gameObjectType}));
    // Property entries name their accessors by string, so renaming a method here means changing
    // its property too. Each Attribute call comes right after the accessor it marks: the world
    // position and world normal accessors remain callable but carry an obsolete note.
    VelmirClassBuilder(u.pointerEvent)
        .Field("enteredObject", gameObjectType, &P::enteredObject)
        .Field("m_PressedObject", gameObjectType, &P::m_PressedObject, kVelmirFieldAttributePrivate)
        .Field("previousPressed", gameObjectType, &P::previousPressed)
        .Field("rawPressedObject", gameObjectType, &P::rawPressedObject)
        .Field("draggedObject", gameObjectType, &P::draggedObject)
        .Field("pointerCurrentRaycast", resultType, &P::pointerCurrentRaycast)
        .Field("pointerPressRaycast", resultType, &P::pointerPressRaycast)
        .Field("hoveredList", goListType, &P::hoveredList)
        .Field("clickPending", boolType, &P::clickPending)
        .Field("pointerKey", intType, &P::pointerKey)
        .Field("position", v2, &P::position)
        .Field("delta", v2, &P::delta)
        .Field("pressPoint", v2, &P::pressPoint)
        .Field("m_WorldPosition", v3, &P::m_WorldPosition, kVelmirFieldAttributePrivate)
        .Field("m_WorldNormal", v3, &P::m_WorldNormal, kVelmirFieldAttributePrivate)
        .Field("lastClickTime", floatType, &P::lastClickTime)
        .Field("clickStreak", intType, &P::clickStreak)
        .Field("scrollAmount", v2, &P::scrollAmount)
        .Field("dragThresholdOn", boolType, &P::dragThresholdOn)
        .Field("isDragging", boolType, &P::isDragging)
        .Field("button", VelmirClassGetType(u.pointerButton), &P::button)
        .Method<&P::Construct>(".ctor", voidType, {{eventSystemType, "eventSystem"}}, kCoreConstructor)
        .Method<&P::get_pressedObject>("get_pressedObject", gameObjectType, {}, kCoreSpecialMethod)
        .Method<&P::set_pressedObject>("set_pressedObject", voidType, {{gameObjectType, "value"}}, kCoreSpecialMethod)
        .Method<&P::IsMoving>("IsMoving", boolType, {})
        .Method<&P::HasScroll>("HasScroll", boolType, {})
        .Method<&P::get_enterCamera>("get_enterCamera", VelmirClassGetType(c.camera), {}, kCoreSpecialMethod)
        .Method<&P::get_pressCamera>("get_pressCamera", VelmirClassGetType(c.camera), {}, kCoreSpecialMethod)
        .Method<&P::ToString>("ToString", stringType, {}, kCoreOverride)
        .Method<&P::get_worldPosition>("get_worldPosition", v3, {}, kCoreSpecialMethod)
        .Attribute(u.obsoleteNote, &InitObsoleteNote<kPointerWorldPositionObsoleteText, false>)
        .Method<&P::set_worldPosition>("set_worldPosition", voidType, {{v3, "value"}}, kCoreSpecialMethod)
        .Attribute(u.obsoleteNote, &InitObsoleteNote<kPointerWorldPositionObsoleteText, false>)
        .Method<&P::get_worldNormal>("get_worldNormal", v3, {}, kCoreSpecialMethod)
        .Attribute(u.obsoleteNote, &InitObsoleteNote<kPointerWorldNormalObsoleteText, false>)
        .Method<&P::set_worldNormal>("set_worldNormal", voidType, {{v3, "value"}}, kCoreSpecialMethod)
        .Attribute(u.obsoleteNote, &InitObsoleteNote<kPointerWorldNormalObsoleteText, false>)
        .Property("pressedObject", "get_pressedObject", "set_pressedObject")
        .Property("enterCamera", "get_enterCamera", nullptr)
        .Property("pressCamera", "get_pressCamera", nullptr)
        .Property("worldPosition", "get_worldPosition", "set_worldPosition")
        .Property("worldNormal", "get_worldNormal", "set_worldNormal");
}
} // namespace KorvaUI
