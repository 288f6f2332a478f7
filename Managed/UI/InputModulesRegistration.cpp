// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The registration of the input module classes (InputModules.h).
#include "Managed/KorvaEngine/CoreModule/Attributes.h"
#include "Managed/KorvaEngine/CoreModule/CoreModule.h"
#include "Managed/KorvaEngine/CoreModule/CoreModuleRegistration.h"
#include "Managed/KorvaEngine/CoreModule/GameObject.h"
#include "Managed/UI/EventSystem.h"
#include "Managed/UI/InputModules.h"
#include "Managed/UI/UIAssembly.h"
#include "Managed/UI/UIManaged.h"
#include "Platform/Velmir/BaseLibrary/VelmirBaseLibrary.h"
#include "Platform/Velmir/BaseLibrary/VelmirCollections.h"
#include "Platform/Velmir/BaseLibrary/VelmirGenerics.h"
#include "Platform/Velmir/VelmirCorlib.h"
#include "Platform/Velmir/VelmirMetadata.h"
#include "Platform/Velmir/VelmirRegistration.h"
#include "Platform/Velmir/VelmirString.h"

namespace KorvaUI
{
namespace
{
// Describes the input module classes to the Velmir runtime by tying C++ fields and member
// functions to managed names, types and attribute flags. RegisterUIInputModuleClasses drives the
// work on one shared UIClasses table. It first creates the press enum and the mouse record classes
// and stores them in that table, then fills in the base, pointer, standalone and touch module
// classes. Those four module classes are not created here, so their table entries must exist
// before the call. The record step has to come first because the pointer base names the
// MouseSnapshot type in a field and in both ReadMouse signatures.
constexpr uint32_t kModuleVirtual = KorvaEngine::kCoreMethod | kVelmirMethodAttributeVirtual;
// The flag set for OnEnable and OnDisable: family visibility plus virtual, so derived modules can
// replace them while outside code cannot call them directly. It is spelled out from the single
// bits instead of being built on kCoreMethod as kModuleVirtual is.
constexpr uint32_t kModuleMessage =
    kVelmirMethodAttributeFamily | kVelmirMethodAttributeHideBySig | kVelmirMethodAttributeVirtual;
// For working state such as cached events, the last mouse position or the pressed pointer. The
// NotSerialized bit keeps these values out of saved data, so a module starts with whatever its
// constructor and activation set.
constexpr uint32_t kModuleHidden = kVelmirFieldAttributePrivate | kVelmirFieldAttributeNotSerialized;
// Private like kModuleHidden but without the NotSerialized bit. Private fields are not saved by
// themselves, so fields with this flag below are followed by a serializeField attribute; a new
// stored setting needs both parts.
constexpr uint32_t kModuleStored = kVelmirFieldAttributePrivate;

// Builds the record types from the inside out: PressTransition is a field type of
// MouseButtonFrameData, which is a field type of ButtonRecord, which is the element type of the
// list in MouseSnapshot. Each class is stored in the table before the next one asks for its type,
// so the order of these blocks cannot be changed freely. The pointerEvent and pointerButton
// entries are read here as well and must already be set.
void RegisterModuleRecords(VelmirImage* image, UIClasses& u)
{
    const VelmirType* boolType = VelmirCorlibType(kVelmirCorlibBoolean);
    u.pressTransition =
        VelmirImageAddClass(image, {.nameSpace = kUINamespace, .name = "PressTransition", .kind = kVelmirClassKindEnum});
    // The enum values come from the C++ constants, so native code that stores a press state and
    // managed code that reads it agree on the numbers. Renumbering a constant changes the managed
    // value with it.
    VelmirEnumAddMember(u.pressTransition, "PressOnly", kPressOnly);
    VelmirEnumAddMember(u.pressTransition, "ReleaseOnly", kReleaseOnly);
    VelmirEnumAddMember(u.pressTransition, "PressAndRelease", kPressAndRelease);
    VelmirEnumAddMember(u.pressTransition, "NoChange", kNoChange);

    // The instance size is the sizeof of the C++ struct, because objects of this class are
    // accessed through that struct. Adding a C++ field changes the size here without further work,
    // but the field stays unknown to the runtime until it also gets a Field entry below.
    u.mouseButtonFrameData = VelmirImageAddClass(
        image, {.nameSpace = kUINamespace, .name = "MouseButtonFrameData", .size = sizeof(MouseButtonFrameData)});
    // Each Field takes a member pointer, from which its place in the object follows, and each
    // Method takes the function as a template argument. The managed type next to it is written by
    // hand, so it must be kept in step with the C++ declaration when either changes.
    VelmirClassBuilder(u.mouseButtonFrameData)
        .Field("pressState", VelmirClassGetType(u.pressTransition), &MouseButtonFrameData::pressState)
        .Field("buttonRecord", VelmirClassGetType(u.pointerEvent), &MouseButtonFrameData::buttonRecord)
        .Method<&MouseButtonFrameData::WasPressed>("WasPressed", boolType, {})
        .Method<&MouseButtonFrameData::WasReleased>("WasReleased", boolType, {});
    u.buttonRecord =
        VelmirImageAddClass(image, {.nameSpace = kUINamespace, .name = "ButtonRecord", .size = sizeof(ButtonRecord)});
    // The frameData field holds a reference to a separate MouseButtonFrameData object, which is
    // why that class has to be registered before this one can name its type.
    VelmirClassBuilder(u.buttonRecord)
        .Field("button", VelmirClassGetType(u.pointerButton), &ButtonRecord::button)
        .Field("frameData", VelmirClassGetType(u.mouseButtonFrameData), &ButtonRecord::frameData);
    u.mouseSnapshot =
        VelmirImageAddClass(image, {.nameSpace = kUINamespace, .name = "MouseSnapshot", .size = sizeof(MouseSnapshot)});
    // The element type of the list is the ButtonRecord class registered just above, so the generic
    // instance can be requested only after u.buttonRecord is set. The list field is marked
    // private; managed callers reach its contents through the three methods, with ButtonRecordFor
    // taking the button to look up.
    VelmirClassBuilder(u.mouseSnapshot)
        .Field("buttons",
               VelmirClassGetType(VelmirGenericInstanceGet(VelmirGetBaseClasses().list, {VelmirClassGetType(u.buttonRecord)})),
               &MouseSnapshot::buttons, kVelmirFieldAttributePrivate)
        .Method<&MouseSnapshot::AnyPressed>("AnyPressed", boolType, {})
        .Method<&MouseSnapshot::AnyReleased>("AnyReleased", boolType, {})
        .Method<&MouseSnapshot::ButtonRecordFor>("ButtonRecordFor", VelmirClassGetType(u.buttonRecord),
                                                 {{VelmirClassGetType(u.pointerButton), "button"}});
}

// Fills the two abstract layers that the concrete modules build on: the general input module and
// the pointer module. Both classes are looked up in the table, not created, and the core module
// table supplies the engine types used in their signatures.
void RegisterModuleBase(UIClasses& u, const KorvaEngine::CoreModuleClasses& c)
{
    const VelmirType* voidType = VelmirCorlibType(kVelmirCorlibVoid);
    const VelmirType* boolType = VelmirCorlibType(kVelmirCorlibBoolean);
    const VelmirType* intType = VelmirCorlibType(kVelmirCorlibInt32);
    const VelmirType* floatType = VelmirCorlibType(kVelmirCorlibSingle);
    const VelmirType* sourceType = VelmirClassGetType(u.inputSource);
    const VelmirType* gameObjectType = VelmirClassGetType(c.gameObject);
    const VelmirType* resultType = VelmirClassGetType(u.raycastResult);
    // One closed list type serves both the raycast cache field and the parameter of FirstHit, so
    // the cached list can be passed to that method without a conversion.
    const VelmirType* resultListType = VelmirClassGetType(VelmirGenericInstanceGet(VelmirGetBaseClasses().list, {resultType}));
    using B = InputModuleBase;
    using Classify3 = int32_t (*)(float, float, float);
    using Classify2 = int32_t (*)(float, float);
    // Process is registered without a C++ function because it is abstract; the standalone and
    // touch classes below register their own. ClassifyMove has two overloads, and a bare member
    // name would be ambiguous as a template argument, so the casts to Classify3 and Classify2 pick
    // one each. The Property entries refer to accessors by name, which means renaming a getter or
    // setter must be repeated there. A null setter name, as for source and eventSystem, makes the
    // property read-only.
    VelmirClassBuilder(u.inputModuleBase)
        .Field("m_RaycastResultCache", resultListType, &B::m_RaycastResultCache, kModuleHidden)
        .Field("m_AxisEvent", VelmirClassGetType(u.axisEvent), &B::m_AxisEvent, kModuleHidden)
        .Field("m_EventSystem", VelmirClassGetType(u.eventSystem), &B::m_EventSystem, kModuleHidden)
        .Field("m_BaseEvent", VelmirClassGetType(u.uiEvent), &B::m_BaseEvent, kModuleHidden)
        .Field("m_SourceOverride", sourceType, &B::m_SourceOverride, kModuleHidden)
        .Field("m_DefaultInput", sourceType, &B::m_DefaultInput, kModuleHidden)
        .Method<&B::Construct>(".ctor", voidType, {}, KorvaEngine::kCoreConstructor)
        .AbstractMethod("Process", voidType, {}, kModuleVirtual | kVelmirMethodAttributeAbstract)
        .Method<&B::MakeAxisEvent>("MakeAxisEvent", VelmirClassGetType(u.axisEvent),
                                   {{floatType, "x"}, {floatType, "y"}, {floatType, "moveDeadZone"}}, kModuleVirtual)
        .Method<&B::MakeUiEvent>("MakeUiEvent", VelmirClassGetType(u.uiEvent), {}, kModuleVirtual)
        .Method<&B::IsPointerOverUi>("IsPointerOverUi", boolType, {{intType, "pointerId"}}, kModuleVirtual)
        .Method<&B::WantsActivation>("WantsActivation", boolType, {}, kModuleVirtual)
        .Method<&B::OnDeactivated>("OnDeactivated", voidType, {}, kModuleVirtual)
        .Method<&B::OnActivated>("OnActivated", voidType, {}, kModuleVirtual)
        .Method<&B::Tick>("Tick", voidType, {}, kModuleVirtual)
        .Method<&B::IsSupported>("IsSupported", boolType, {}, kModuleVirtual)
        .Method<&B::OnEnable>("OnEnable", voidType, {}, kModuleMessage)
        .Method<&B::OnDisable>("OnDisable", voidType, {}, kModuleMessage)
        .Method<&B::get_source>("get_source", sourceType, {}, KorvaEngine::kCoreSpecialMethod)
        .Method<&B::get_sourceOverride>("get_sourceOverride", sourceType, {}, KorvaEngine::kCoreSpecialMethod)
        .Method<&B::set_sourceOverride>("set_sourceOverride", voidType, {{sourceType, "value"}}, KorvaEngine::kCoreSpecialMethod)
        .Method<&B::get_eventSystem>("get_eventSystem", VelmirClassGetType(u.eventSystem), {}, KorvaEngine::kCoreSpecialMethod)
        .Method<&B::FirstHit>("FirstHit", resultType, {{resultListType, "candidates"}})
        .Method<static_cast<Classify3>(&B::ClassifyMove)>("ClassifyMove", VelmirClassGetType(u.navigationDirection),
                                                          {{floatType, "x"}, {floatType, "y"}, {floatType, "deadZone"}})
        .Method<static_cast<Classify2>(&B::ClassifyMove)>("ClassifyMove", VelmirClassGetType(u.navigationDirection),
                                                          {{floatType, "x"}, {floatType, "y"}})
        .Method<&B::CommonAncestor>("CommonAncestor", gameObjectType, {{gameObjectType, "g1"}, {gameObjectType, "g2"}})
        .Method<&B::UpdateEnterExit>(
            "UpdateEnterExit", voidType,
            {{VelmirClassGetType(u.pointerEvent), "currentPointerData"}, {gameObjectType, "newEnterTarget"}})
        .Property("source", "get_source", nullptr)
        .Property("sourceOverride", "get_sourceOverride", "set_sourceOverride")
        .Property("eventSystem", "get_eventSystem", nullptr);

    using P = PointerInputModuleBase;
    using ReadMouseWithId = MouseSnapshot* (P::*)(int32_t);
    using ReadMousePlain = MouseSnapshot* (P::*)();
    // Pointer event type shared by the record list and the pointer methods below; the base class
    // chain above asks for the same type inline.
    const VelmirType* pointerType = VelmirClassGetType(u.pointerEvent);
    // Both ReadMouse overloads are registered under one managed name and told apart by their
    // parameter lists, one taking an id and one taking nothing; the casts select the matching C++
    // functions. IsPointerOverUi repeats the name and parameter list of the base module's entry,
    // since the pointer layer supplies its own answer. In PassesDragThreshold the four parameters
    // are listed in the order of the C++ function, because arguments are matched by position and
    // the names are only labels.
    VelmirClassBuilder(u.pointerInputModuleBase)
        .Field("m_PointerRecords", VelmirClassGetType(VelmirGenericInstanceGet(VelmirGetBaseClasses().list, {pointerType})),
               &P::m_PointerRecords, kModuleHidden)
        .Field("m_MouseState", VelmirClassGetType(u.mouseSnapshot), &P::m_MouseState, kModuleHidden)
        .Method<&P::Construct>(".ctor", voidType, {}, KorvaEngine::kCoreConstructor)
        .Method<static_cast<ReadMouseWithId>(&P::ReadMouse)>("ReadMouse", VelmirClassGetType(u.mouseSnapshot), {{intType, "id"}},
                                                             kModuleVirtual)
        .Method<static_cast<ReadMousePlain>(&P::ReadMouse)>("ReadMouse", VelmirClassGetType(u.mouseSnapshot), {}, kModuleVirtual)
        .Method<&P::UpdateHover>("UpdateHover", voidType, {{pointerType, "pointerEvent"}}, kModuleVirtual)
        .Method<&P::UpdateDrag>("UpdateDrag", voidType, {{pointerType, "pointerEvent"}}, kModuleVirtual)
        .Method<&P::IsPointerOverUi>("IsPointerOverUi", boolType, {{intType, "pointerId"}}, kModuleVirtual)
        .Method<&P::LastPointerEvent>("LastPointerEvent", pointerType, {{intType, "id"}})
        .Method<&P::ForgetPointer>("ForgetPointer", voidType, {{pointerType, "data"}})
        .Method<&P::ResetPointers>("ResetPointers", voidType, {})
        .Method<&P::CopyPointer>("CopyPointer", voidType, {{pointerType, "from"}, {pointerType, "to"}})
        .Method<&P::PassesDragThreshold>("PassesDragThreshold", boolType,
                                         {{VelmirClassGetType(c.vector2), "pressPos"},
                                          {VelmirClassGetType(c.vector2), "currentPos"},
                                          {floatType, "threshold"},
                                          {boolType, "useDragThreshold"}})
        .Method<&P::ToString>("ToString", VelmirCorlibType(kVelmirCorlibString), {}, KorvaEngine::kCoreOverride);
}

// Fills the touch module class as well as the standalone one, sharing the type handles fetched at
// the top. Both classes must already be in the table, and the obsoleteNote attribute class must be
// there too, because members of both modules are marked with it.
void RegisterStandalone(UIClasses& u, const KorvaEngine::CoreModuleClasses& c)
{
    const VelmirType* voidType = VelmirCorlibType(kVelmirCorlibVoid);
    const VelmirType* boolType = VelmirCorlibType(kVelmirCorlibBoolean);
    const VelmirType* intType = VelmirCorlibType(kVelmirCorlibInt32);
    const VelmirType* floatType = VelmirCorlibType(kVelmirCorlibSingle);
    const VelmirType* stringType = VelmirCorlibType(kVelmirCorlibString);
    const VelmirType* v2 = VelmirClassGetType(c.vector2);
    const VelmirType* gameObjectType = VelmirClassGetType(c.gameObject);
    const VelmirType* pointerType = VelmirClassGetType(u.pointerEvent);
    using S = StandaloneInputModule;
    using MouseWithId = void (S::*)(int32_t);
    // The chain is order dependent: an Attribute entry follows the member it marks, so a Field or
    // Method must be moved together with the Attribute lines after it. The axis and button names,
    // the two timing values and the force flag are stored settings, while the fields before them
    // are run-time state. HandleMouse is cast to its id-taking form, the one overload made visible
    // here. The obsolete members stay registered, so existing managed code that calls them still
    // finds them. inputMode is typed as a plain integer.
    VelmirClassBuilder(u.standaloneInputModule)
        .Field("m_PrevActionTime", floatType, &S::m_PrevActionTime, kModuleHidden)
        .Field("m_LastMoveVector", v2, &S::m_LastMoveVector, kModuleHidden)
        .Field("m_ConsecutiveMoveCount", intType, &S::m_ConsecutiveMoveCount, kModuleHidden)
        .Field("m_LastMousePosition", v2, &S::m_LastMousePosition, kModuleHidden)
        .Field("m_MousePosition", v2, &S::m_MousePosition, kModuleHidden)
        .Field("m_CurrentFocusedObject", gameObjectType, &S::m_CurrentFocusedObject, kModuleHidden)
        .Field("m_InputPointerEvent", pointerType, &S::m_InputPointerEvent, kModuleHidden)
        .Field("m_HorizontalAxis", stringType, &S::m_HorizontalAxis, kModuleStored)
        .Attribute(c.serializeField)
        .Field("m_VerticalAxis", stringType, &S::m_VerticalAxis, kModuleStored)
        .Attribute(c.serializeField)
        .Field("m_SubmitButton", stringType, &S::m_SubmitButton, kModuleStored)
        .Attribute(c.serializeField)
        .Field("m_CancelButton", stringType, &S::m_CancelButton, kModuleStored)
        .Attribute(c.serializeField)
        .Field("m_InputActionsPerSecond", floatType, &S::m_InputActionsPerSecond, kModuleStored)
        .Attribute(c.serializeField)
        .Field("m_RepeatDelay", floatType, &S::m_RepeatDelay, kModuleStored)
        .Attribute(c.serializeField)
        .Field("m_ForceModuleActive", boolType, &S::m_ForceModuleActive, kModuleStored)
        .Attribute(c.serializeField)
        .Method<&S::Construct>(".ctor", voidType, {}, KorvaEngine::kCoreConstructor)
        .Method<&S::Tick>("Tick", voidType, {}, kModuleVirtual)
        .Method<&S::IsSupported>("IsSupported", boolType, {}, kModuleVirtual)
        .Method<&S::WantsActivation>("WantsActivation", boolType, {}, kModuleVirtual)
        .Method<&S::OnActivated>("OnActivated", voidType, {}, kModuleVirtual)
        .Method<&S::OnDeactivated>("OnDeactivated", voidType, {}, kModuleVirtual)
        .Method<&S::Process>("Process", voidType, {}, kModuleVirtual)
        .Method<static_cast<MouseWithId>(&S::HandleMouse)>("HandleMouse", voidType, {{intType, "id"}})
        .Method<&S::get_currentFocusedObject>("get_currentFocusedObject", gameObjectType, {}, KorvaEngine::kCoreSpecialMethod)
        .Method<&S::get_inputMode>("get_inputMode", intType, {}, KorvaEngine::kCoreSpecialMethod)
        .Attribute(u.obsoleteNote, &InitObsoleteNote<kStandaloneModeObsoleteText, false>)
        .Method<&S::ShouldActivateModule>("ShouldActivateModule", boolType, {}, kModuleVirtual)
        .Attribute(u.obsoleteNote, &InitObsoleteNote<kStandaloneAutoSelectObsoleteText, false>)
        .Method<&S::get_allowActivationOnMobileDevice>("get_allowActivationOnMobileDevice", boolType, {},
                                                       KorvaEngine::kCoreSpecialMethod)
        .Attribute(u.obsoleteNote, &InitObsoleteNote<kStandaloneMobileObsoleteText, false>)
        .Method<&S::set_allowActivationOnMobileDevice>("set_allowActivationOnMobileDevice", voidType, {{boolType, "value"}},
                                                       KorvaEngine::kCoreSpecialMethod)
        .Attribute(u.obsoleteNote, &InitObsoleteNote<kStandaloneMobileObsoleteText, false>)
        .Property("currentFocusedObject", "get_currentFocusedObject", nullptr)
        .Property("inputMode", "get_inputMode", nullptr)
        .Property("allowActivationOnMobileDevice", "get_allowActivationOnMobileDevice", "set_allowActivationOnMobileDevice")
        .ClassAttribute(c.componentMenuPath, &InitComponentMenu<kStandaloneMenuPath>);

    using T = TouchInputModule;
    // Here m_ForceModuleActive is the sole stored setting; the mouse positions and the current
    // pointer event are hidden run-time state. Besides its obsolete property accessors, the class
    // as a whole carries an obsolete note through ClassAttribute, which applies to the type and
    // not to the member registered before it. Its menu path is set in the same way.
    VelmirClassBuilder(u.touchInputModule)
        .Field("m_LastMousePosition", v2, &T::m_LastMousePosition, kModuleHidden)
        .Field("m_MousePosition", v2, &T::m_MousePosition, kModuleHidden)
        .Field("m_InputPointerEvent", pointerType, &T::m_InputPointerEvent, kModuleHidden)
        .Field("m_ForceModuleActive", boolType, &T::m_ForceModuleActive, kModuleStored)
        .Attribute(c.serializeField)
        .Method<&T::Construct>(".ctor", voidType, {}, KorvaEngine::kCoreConstructor)
        .Method<&T::Tick>("Tick", voidType, {}, kModuleVirtual)
        .Method<&T::IsSupported>("IsSupported", boolType, {}, kModuleVirtual)
        .Method<&T::WantsActivation>("WantsActivation", boolType, {}, kModuleVirtual)
        .Method<&T::Process>("Process", voidType, {}, kModuleVirtual)
        .Method<&T::OnDeactivated>("OnDeactivated", voidType, {}, kModuleVirtual)
        .Method<&T::ToString>("ToString", stringType, {}, KorvaEngine::kCoreOverride)
        .Method<&T::get_allowActivationOnStandalone>("get_allowActivationOnStandalone", boolType, {},
                                                     KorvaEngine::kCoreSpecialMethod)
        .Attribute(u.obsoleteNote, &InitObsoleteNote<kTouchStandaloneObsoleteText, false>)
        .Method<&T::set_allowActivationOnStandalone>("set_allowActivationOnStandalone", voidType, {{boolType, "value"}},
                                                     KorvaEngine::kCoreSpecialMethod)
        .Attribute(u.obsoleteNote, &InitObsoleteNote<kTouchStandaloneObsoleteText, false>)
        .Property("allowActivationOnStandalone", "get_allowActivationOnStandalone", "set_allowActivationOnStandalone")
        .ClassAttribute(u.obsoleteNote, &InitObsoleteNote<kTouchModuleObsoleteText, false>)
        .ClassAttribute(c.componentMenuPath, &InitComponentMenu<kTouchMenuPath>);
}
} // namespace

// Must run after the module classes, event classes and attribute classes have been put into the UI
// table, and after the core module table is filled, since both are read without a check for
// missing entries.
void RegisterUIInputModuleClasses(VelmirImage* image)
{
    // The loading accessor gives a writable reference, needed because the record step stores new
    // classes in the table. The core table is taken as const: this code reads engine types from it
    // and adds none.
    UIClasses& u = GetUIClassesForLoading();
    const KorvaEngine::CoreModuleClasses& c = KorvaEngine::GetCoreModuleClasses();
    // Sets pressTransition, mouseButtonFrameData, buttonRecord and mouseSnapshot; the next step
    // depends on the last of these.
    RegisterModuleRecords(image, u);
    RegisterModuleBase(u, c);
    RegisterStandalone(u, c);
    // Comes last, when the methods of the record and module classes have been registered.
    RegisterInputModuleMethods();
}
} // namespace KorvaUI
