// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The loader of "KorvaEngine.IMGUIModule.dll".
#include "Managed/KorvaEngine/IMGUIModule/IMGUIModule.h"

#include "Managed/KorvaEngine/CoreModule/CoreModule.h"
#include "Managed/KorvaEngine/CoreModule/CoreModuleRegistration.h"
#include "Managed/KorvaEngine/CoreModule/Rendering.h"
#include "Managed/KorvaEngine/IMGUIModule/GUIEvents.h"
#include "Managed/KorvaEngine/IMGUIModule/GUILayout.h"
#include "Managed/KorvaEngine/IMGUIModule/GUIStyles.h"
#include "Managed/KorvaEngine/IMGUIModule/TextEditor.h"
#include "Managed/KorvaEngine/TextRenderingModule/TextRenderingModule.h"
#include "Platform/Velmir/BaseLibrary/VelmirBaseLibrary.h"
#include "Platform/Velmir/BaseLibrary/VelmirDelegate.h"
#include "Platform/Velmir/VelmirCorlib.h"
#include "Platform/Velmir/VelmirException.h"
#include "Platform/Velmir/VelmirRegistration.h"
#include "Platform/Velmir/VelmirRuntime.h"
#include "Platform/Velmir/VelmirString.h"

namespace KorvaEngine
{
namespace
{
// Describes the module's C++ structs to the runtime as managed classes and brings the static slots
// to a known start. RegisterIMGUIModuleAssembly hands LoadIMGUIModule to the assembly registry;
// when that runs, it opens the two assemblies it depends on, fills this table of class handles
// step by step, and then clears or initialises the statics. Other code reads the table through
// GetIMGUIModuleClasses. The order of the steps matters, because later ones use handles stored by
// earlier ones: the frame entries need the skin and style classes from the style step. Before a
// load the table has no usable handles.
IMGUIModuleClasses s_IMGUIModuleClasses;

constexpr uint32_t kIMGUIStaticClass = kVelmirTypeAttributePublic | kVelmirTypeAttributeAbstract | kVelmirTypeAttributeSealed;
constexpr uint32_t kIMGUIStatic = kCoreMethod | kVelmirMethodAttributeStatic;
// The entry points the engine calls by name.
constexpr uint32_t kIMGUIEngineCalled =
    kVelmirMethodAttributePrivate | kVelmirMethodAttributeHideBySig | kVelmirMethodAttributeStatic;
// For static fields that scripts cannot access directly. They are registered by the address of the
// C++ static member, so managed and native code share one storage location and a write from either
// side is seen by both.
constexpr uint32_t kIMGUIStaticSlot = kVelmirFieldAttributePrivate | kVelmirFieldAttributeStatic;

// Needs nothing from this module's other steps, just corlib types and the core classes, which is
// why it can run first.
void RegisterIMGUIEvent(VelmirImage* image, IMGUIModuleClasses& m)
{
    // The core table must be filled by now; LoadIMGUIModule opens the core assembly beforehand for
    // this reason.
    const CoreModuleClasses& c = GetCoreModuleClasses();
    const VelmirType* voidType = VelmirCorlibType(kVelmirCorlibVoid);
    const VelmirType* boolType = VelmirCorlibType(kVelmirCorlibBoolean);
    const VelmirType* int32Type = VelmirCorlibType(kVelmirCorlibInt32);
    const VelmirType* charType = VelmirCorlibType(kVelmirCorlibChar);
    const VelmirType* stringType = VelmirCorlibType(kVelmirCorlibString);
    const VelmirType* objectType = VelmirCorlibType(kVelmirCorlibObject);
    const VelmirType* intPtrType = VelmirCorlibType(kVelmirCorlibIntPtr);

    // The size comes from the C++ struct, because the methods work on the managed object directly
    // as an Event. A member added to the struct changes the size by itself, but the runtime learns
    // of it as a field only if it is also listed in the builder below.
    m.event = VelmirImageAddClass(image, {.nameSpace = "KorvaEngine",
                                          .name = "Event",
                                          .size = sizeof(Event),
                                          .flags = kVelmirTypeAttributePublic | kVelmirTypeAttributeSealed});
    // Taken before the members are built, because the class refers to itself: both static slots,
    // the current property and PopEvent use the Event type.
    const VelmirType* eventType = VelmirClassGetType(m.event);
    using Plain = void (Event::*)();
    using ForDisplay = void (Event::*)(int32_t);
    // Construct has two overloads, so a bare member pointer would be ambiguous as a template
    // argument; the casts choose one for each .ctor. The parameter list beside each must agree
    // with the chosen overload, for example one int32 for the display version. Event type,
    // modifiers and key code are declared as plain int32 here, not as enum types. The displayIndex
    // property has a null getter and can only be written.
    VelmirClassBuilder(m.event)
        .Field("m_Ptr", intPtrType, &Event::m_Ptr, kVelmirFieldAttributePrivate | kVelmirFieldAttributeNotSerialized)
        .StaticField("s_Current", eventType, &Event::s_Current, kIMGUIStaticSlot)
        .StaticField("s_MasterEvent", eventType, &Event::s_MasterEvent, kIMGUIStaticSlot)
        .Method<static_cast<Plain>(&Event::Construct)>(".ctor", voidType, {}, kCoreConstructor)
        .Method<static_cast<ForDisplay>(&Event::Construct)>(".ctor", voidType, {{int32Type, "displayIndex"}}, kCoreConstructor)
        .Method<&Event::get_current>("get_current", eventType, {}, kCoreSpecialMethod | kVelmirMethodAttributeStatic)
        .Method<&Event::set_current>("set_current", voidType, {{eventType, "value"}},
                                     kCoreSpecialMethod | kVelmirMethodAttributeStatic)
        .Method<&Event::Internal_MakeMasterEventCurrent>("Internal_MakeMasterEventCurrent", voidType,
                                                         {{int32Type, "displayIndex"}}, kIMGUIEngineCalled)
        .Method<&Event::get_rawType>("get_rawType", int32Type, {}, kCoreSpecialMethod)
        .Method<&Event::get_type>("get_type", int32Type, {}, kCoreSpecialMethod)
        .Method<&Event::get_mousePosition>("get_mousePosition", VelmirClassGetType(c.vector2), {}, kCoreSpecialMethod)
        .Method<&Event::get_modifiers>("get_modifiers", int32Type, {}, kCoreSpecialMethod)
        .Method<&Event::get_character>("get_character", charType, {}, kCoreSpecialMethod)
        .Method<&Event::get_keyCode>("get_keyCode", int32Type, {}, kCoreSpecialMethod)
        .Method<&Event::get_commandName>("get_commandName", stringType, {}, kCoreSpecialMethod)
        .Method<&Event::set_displayIndex>("set_displayIndex", voidType, {{int32Type, "value"}}, kCoreSpecialMethod)
        .Method<&Event::get_isKey>("get_isKey", boolType, {}, kCoreSpecialMethod)
        .Method<&Event::get_isMouse>("get_isMouse", boolType, {}, kCoreSpecialMethod)
        .Method<&Event::PopEvent>("PopEvent", boolType, {{eventType, "outEvent"}}, kIMGUIStatic)
        .Method<&Event::GetHashCode>("GetHashCode", int32Type, {}, kCoreOverride)
        .Method<&Event::Equals>("Equals", boolType, {{objectType, "obj"}}, kCoreOverride)
        .Method<&Event::ToString>("ToString", stringType, {}, kCoreOverride)
        .Property("current", "get_current", "set_current")
        .Property("rawType", "get_rawType", nullptr)
        .Property("type", "get_type", nullptr)
        .Property("mousePosition", "get_mousePosition", nullptr)
        .Property("modifiers", "get_modifiers", nullptr)
        .Property("character", "get_character", nullptr)
        .Property("keyCode", "get_keyCode", nullptr)
        .Property("commandName", "get_commandName", nullptr)
        .Property("displayIndex", nullptr, "set_displayIndex")
        .Property("isKey", "get_isKey", nullptr)
        .Property("isMouse", "get_isMouse", nullptr)
        .Finalizer(&Event::Finalize);
}

// Runs after the style step, since GetDefaultSkin, the GUI skin members and CallWindowDelegate are
// declared with the skin and style types.
void RegisterIMGUIFrameEntries(VelmirImage* image, IMGUIModuleClasses& m)
{
    const CoreModuleClasses& c = GetCoreModuleClasses();
    const VelmirType* voidType = VelmirCorlibType(kVelmirCorlibVoid);
    const VelmirType* boolType = VelmirCorlibType(kVelmirCorlibBoolean);
    const VelmirType* int32Type = VelmirCorlibType(kVelmirCorlibInt32);
    const VelmirType* floatType = VelmirCorlibType(kVelmirCorlibSingle);
    const VelmirType* stringType = VelmirCorlibType(kVelmirCorlibString);
    const VelmirType* intPtrType = VelmirCorlibType(kVelmirCorlibIntPtr);
    const VelmirType* typeType = VelmirCorlibType(kVelmirCorlibType);
    const VelmirType* exceptionType = VelmirCorlibType(kVelmirCorlibException);
    // Source of the runtime's shared library classes used below: the attribute base, Action,
    // DateTime and the stack.
    const VelmirBaseClasses& base = VelmirGetBaseClasses();

    // Adds no fields, so its size is that of the base exception, and it gets no builder. What sets
    // it apart from other exceptions is its class alone.
    m.guiAbortException = VelmirImageAddClass(image, {.nameSpace = "KorvaEngine",
                                                      .name = "GUIAbortException",
                                                      .parent = VelmirGetCorlibClass(kVelmirCorlibException),
                                                      .size = sizeof(VelmirException),
                                                      .flags = kVelmirTypeAttributePublic | kVelmirTypeAttributeSealed});

    m.guiTargetAttribute = VelmirImageAddClass(image, {.nameSpace = "KorvaEngine",
                                                       .name = "GUITargetAttribute",
                                                       .parent = base.attribute,
                                                       .size = sizeof(GUITargetAttribute),
                                                       .flags = kVelmirTypeAttributePublic | kVelmirTypeAttributeSealed});
    // The lookup method is static and private and takes a type and a method name, so it works on
    // the method's declaration and needs no attribute instance from its caller.
    VelmirClassBuilder(m.guiTargetAttribute)
        .Field("displayMask", int32Type, &GUITargetAttribute::displayMask, kVelmirFieldAttributePrivate)
        .Method<&GUITargetAttribute::Construct>(".ctor", voidType, {{int32Type, "displayMask"}}, kCoreConstructor)
        .Method<&GUITargetAttribute::GetGUITargetAttrValue>(
            "GetGUITargetAttrValue", int32Type, {{typeType, "klass"}, {stringType, "methodName"}}, kIMGUIEngineCalled);

    // Serialisable and, unlike the style classes, without any field marked as not serialised:
    // text, image and tooltip hold managed references and no native pointer.
    m.guiContent = VelmirImageAddClass(image, {.nameSpace = "KorvaEngine",
                                               .name = "GUIContent",
                                               .size = sizeof(GUIContent),
                                               .flags = kVelmirTypeAttributePublic | kVelmirTypeAttributeSerializable});
    // Needed before the builder runs because the class has four static slots of its own type.
    const VelmirType* contentType = VelmirClassGetType(m.guiContent);
    const VelmirType* textureType = VelmirClassGetType(c.texture);
    using ContentPlain = void (GUIContent::*)();
    using ContentText = void (GUIContent::*)(VelmirString*);
    using ContentFull = void (GUIContent::*)(VelmirString*, Texture*, VelmirString*);
    // The casts select among three constructors: no arguments, text alone, and text with image and
    // tooltip. The managed parameter order of the last one, text then image then tooltip, has to
    // follow the C++ signature, since two of the three are strings and a swap between them would
    // go unnoticed by the type system.
    VelmirClassBuilder(m.guiContent)
        .Field("m_Text", stringType, &GUIContent::m_Text, kVelmirFieldAttributePrivate)
        .Field("m_Image", textureType, &GUIContent::m_Image, kVelmirFieldAttributePrivate)
        .Field("m_Tooltip", stringType, &GUIContent::m_Tooltip, kVelmirFieldAttributePrivate)
        .StaticField("s_Text", contentType, &GUIContent::s_Text, kIMGUIStaticSlot)
        .StaticField("s_Image", contentType, &GUIContent::s_Image, kIMGUIStaticSlot)
        .StaticField("s_TextImage", contentType, &GUIContent::s_TextImage, kIMGUIStaticSlot)
        .StaticField("none", contentType, &GUIContent::none, kVelmirFieldAttributePublic | kVelmirFieldAttributeStatic)
        .Method<static_cast<ContentPlain>(&GUIContent::Construct)>(".ctor", voidType, {}, kCoreConstructor)
        .Method<static_cast<ContentText>(&GUIContent::Construct)>(".ctor", voidType, {{stringType, "text"}}, kCoreConstructor)
        .Method<static_cast<ContentFull>(&GUIContent::Construct)>(
            ".ctor", voidType, {{stringType, "text"}, {textureType, "image"}, {stringType, "tooltip"}}, kCoreConstructor)
        .Method<&GUIContent::get_text>("get_text", stringType, {}, kCoreSpecialMethod)
        .Method<&GUIContent::set_text>("set_text", voidType, {{stringType, "value"}}, kCoreSpecialMethod)
        .Method<&GUIContent::get_image>("get_image", textureType, {}, kCoreSpecialMethod)
        .Method<&GUIContent::set_image>("set_image", voidType, {{textureType, "value"}}, kCoreSpecialMethod)
        .Method<&GUIContent::get_tooltip>("get_tooltip", stringType, {}, kCoreSpecialMethod)
        .Method<&GUIContent::set_tooltip>("set_tooltip", voidType, {{stringType, "value"}}, kCoreSpecialMethod)
        .Method<&GUIContent::ClearStaticCache>("ClearStaticCache", voidType, {}, kIMGUIEngineCalled)
        .Property("text", "get_text", "set_text")
        .Property("image", "get_image", "set_image")
        .Property("tooltip", "get_tooltip", "set_tooltip");

    // The class has no instance data beyond the object header and is not public. It gets no
    // members here; its handle is what the table keeps.
    m.stylePainter = VelmirImageAddClass(image, {.nameSpace = "KorvaEngine",
                                                 .name = "StylePainter",
                                                 .size = kVelmirObjectHeaderSize,
                                                 .flags = kVelmirTypeAttributeNotPublic | kVelmirTypeAttributeSealed});

    // Has static members only, so an instance would be just a header. It is added before the two
    // delegate types because they are nested in it, while its members wait until both exist, as
    // two of its fields use them.
    m.guiUtility = VelmirImageAddClass(
        image,
        {.nameSpace = "KorvaEngine", .name = "GUIUtility", .size = kVelmirObjectHeaderSize, .flags = kVelmirTypeAttributePublic});
    // Has the same shape as the ProcessEvent entry point below, an instance id and a native event
    // pointer in and a Boolean out. Keep the two in step.
    m.processEventHandler = VelmirDelegateTypeRegister(
        image, {.nameSpace = "KorvaEngine", .name = "ProcessEventHandler", .declaringClass = m.guiUtility}, boolType,
        {{int32Type, "instanceID"}, {intPtrType, "nativeEventPtr"}});
    // Matches the EndContainerGUIFromException entry point: one exception in, a Boolean out.
    m.endContainerHandler = VelmirDelegateTypeRegister(
        image, {.nameSpace = "KorvaEngine", .name = "EndContainerHandler", .declaringClass = m.guiUtility}, boolType,
        {{exceptionType, "exception"}});
    // The two capture callbacks take no arguments and return nothing, so the library's Action
    // serves and no delegate type of their own is registered.
    const VelmirType* action = VelmirClassGetType(base.action);
    // Managed field names differ from the C++ ones, for example takeCapture for s_TakeCapture; the
    // strings are the names the runtime sees. The engine finds its entry points by name too, so
    // renaming one here breaks the call without a compile error. BeginGUI declares useGUILayout as
    // int32, not Boolean, and the declared types must agree with the C++ parameters. The getter of
    // guiDepth is private but still carries the special-name flag, as property accessors do.
    VelmirClassBuilder(m.guiUtility)
        .StaticField("s_SkinMode", int32Type, &GUIUtility::s_SkinMode, kIMGUIStaticSlot)
        .StaticField("s_OriginalID", int32Type, &GUIUtility::s_OriginalID, kIMGUIStaticSlot)
        .StaticField("takeCapture", action, &GUIUtility::s_TakeCapture, kIMGUIStaticSlot)
        .StaticField("releaseCapture", action, &GUIUtility::s_ReleaseCapture, kIMGUIStaticSlot)
        .StaticField("processEvent", VelmirClassGetType(m.processEventHandler), &GUIUtility::s_ProcessEvent, kIMGUIStaticSlot)
        .StaticField("endContainerGUIFromException", VelmirClassGetType(m.endContainerHandler), &GUIUtility::s_EndContainer,
                     kIMGUIStaticSlot)
        .StaticField("guiIsExiting", boolType, &GUIUtility::s_GUIIsExiting, kIMGUIStaticSlot)
        .Method<&GUIUtility::BeginGUI>("BeginGUI", voidType,
                                       {{int32Type, "skinMode"}, {int32Type, "instanceID"}, {int32Type, "useGUILayout"}},
                                       kIMGUIEngineCalled)
        .Method<&GUIUtility::EndGUI>("EndGUI", voidType, {{int32Type, "layoutType"}}, kIMGUIEngineCalled)
        .Method<&GUIUtility::EndGUIFromException>("EndGUIFromException", boolType, {{exceptionType, "exception"}},
                                                  kIMGUIEngineCalled)
        .Method<&GUIUtility::EndContainerGUIFromException>("EndContainerGUIFromException", boolType,
                                                           {{exceptionType, "exception"}}, kIMGUIEngineCalled)
        .Method<&GUIUtility::ProcessEvent>("ProcessEvent", boolType, {{int32Type, "instanceID"}, {intPtrType, "nativeEventPtr"}},
                                           kIMGUIEngineCalled)
        .Method<&GUIUtility::TakeCapture>("TakeCapture", voidType, {}, kIMGUIEngineCalled)
        .Method<&GUIUtility::RemoveCapture>("RemoveCapture", voidType, {}, kIMGUIEngineCalled)
        .Method<&GUIUtility::ResetGlobalState>("ResetGlobalState", voidType, {}, kIMGUIEngineCalled)
        .Method<&GUIUtility::CheckOnGUI>("CheckOnGUI", voidType, {}, kIMGUIEngineCalled)
        .Method<&GUIUtility::GetDefaultSkin>("GetDefaultSkin", VelmirClassGetType(m.guiSkin), {}, kIMGUIEngineCalled)
        .Method<&GUIUtility::SetGUIExiting>("SetGUIExiting", voidType, {{boolType, "value"}}, kIMGUIEngineCalled)
        .Method<&GUIUtility::IsGUIAbort>("IsGUIAbort", boolType, {{exceptionType, "exception"}}, kIMGUIEngineCalled)
        .Method<&GUIUtility::ShouldRethrowException>("ShouldRethrowException", boolType, {{exceptionType, "exception"}},
                                                     kIMGUIEngineCalled)
        .Method<&GUIUtility::get_guiDepth>("get_guiDepth", int32Type, {}, kIMGUIEngineCalled | kVelmirMethodAttributeSpecialName)
        .Method<&GUIUtility::get_pixelsPerPoint>("get_pixelsPerPoint", floatType, {},
                                                 kCoreSpecialMethod | kVelmirMethodAttributeStatic)
        .Method<&GUIUtility::get_systemCopyBuffer>("get_systemCopyBuffer", stringType, {},
                                                   kCoreSpecialMethod | kVelmirMethodAttributeStatic)
        .Method<&GUIUtility::set_systemCopyBuffer>("set_systemCopyBuffer", voidType, {{stringType, "value"}},
                                                   kCoreSpecialMethod | kVelmirMethodAttributeStatic)
        .Property("systemCopyBuffer", "get_systemCopyBuffer", "set_systemCopyBuffer")
        .Property("guiDepth", "get_guiDepth", nullptr)
        .Property("pixelsPerPoint", "get_pixelsPerPoint", nullptr);

    // As with GUIUtility, the class comes first, then the delegate nested in it, then the members
    // that use both.
    m.gui = VelmirImageAddClass(
        image, {.nameSpace = "KorvaEngine", .name = "GUI", .size = kVelmirObjectHeaderSize, .flags = kVelmirTypeAttributePublic});
    m.windowCallback = VelmirDelegateTypeRegister(
        image, {.nameSpace = "KorvaEngine", .name = "WindowCallback", .declaringClass = m.gui}, voidType, {{int32Type, "id"}});
    // The handle was stored by RegisterIMGUIStyleClasses. If that step ran later, this would ask
    // for the type of a null class.
    const VelmirType* skinType = VelmirClassGetType(m.guiSkin);
    // A named builder, unlike the single chained expressions above, because the loop below has to
    // add fields in the middle.
    VelmirClassBuilder gui(m.gui);
    gui.StaticField("s_HotTextField", int32Type, &GUI::s_HotTextField, kIMGUIStaticSlot);
    // Adds one int32 slot per control kind, pairing the name at index kind with the storage at the
    // same index. Both arrays must therefore cover kGUIControlKindCount entries in the same order,
    // or a managed name would be bound to another control's hint.
    for (int kind = 0; kind < kGUIControlKindCount; ++kind)
        gui.StaticField(GUIEventTexts::kControlHintSlots[kind], int32Type, &GUI::s_ControlHints[kind], kIMGUIStaticSlot);
    // The scroll time is a DateTime value held in the slot itself, while the skin and the scroll
    // view states are references. CallWindowDelegate takes eight arguments, and their order here
    // must follow the C++ function; forceRect is an int32 and not a Boolean. The changed property
    // has no getter registered, so it can be set but not read through this class.
    gui.StaticField("s_NextScrollStepTime", VelmirClassGetType(base.dateTime), &GUI::s_NextScrollStepTime, kIMGUIStaticSlot)
        .StaticField("s_Skin", skinType, &GUI::s_Skin, kIMGUIStaticSlot)
        .StaticField("s_ScrollViewStates", VelmirClassGetType(base.stack), &GUI::s_ScrollViewStates, kIMGUIStaticSlot)
        .Method<&GUI::SetNextScrollStepTime>("SetNextScrollStepTime", voidType, {{VelmirClassGetType(base.dateTime), "step"}},
                                             kIMGUIEngineCalled)
        .Method<&GUI::get_skin>("get_skin", skinType, {}, kCoreSpecialMethod | kVelmirMethodAttributeStatic)
        .Method<&GUI::set_skin>("set_skin", voidType, {{skinType, "value"}}, kCoreSpecialMethod | kVelmirMethodAttributeStatic)
        .Method<&GUI::DoSetSkin>("DoSetSkin", voidType, {{skinType, "newSkin"}}, kIMGUIEngineCalled)
        .Method<&GUI::set_changed>("set_changed", voidType, {{boolType, "value"}},
                                   kCoreSpecialMethod | kVelmirMethodAttributeStatic)
        .Method<&GUI::Box>("Box", voidType, {{VelmirClassGetType(c.rect), "position"}, {stringType, "text"}},
                           kCoreMethod | kVelmirMethodAttributeStatic)
        .Method<&GUI::CallWindowDelegate>("CallWindowDelegate", voidType,
                                          {{VelmirClassGetType(m.windowCallback), "func"},
                                           {int32Type, "id"},
                                           {int32Type, "instanceID"},
                                           {skinType, "_skin"},
                                           {int32Type, "forceRect"},
                                           {floatType, "width"},
                                           {floatType, "height"},
                                           {VelmirClassGetType(m.guiStyle), "style"}},
                                          kIMGUIEngineCalled)
        .Property("skin", "get_skin", "set_skin")
        .Property("changed", nullptr, "set_changed");
}

// Runs on a load of the assembly, which may happen more than once in a process. It therefore
// rebuilds the handles and resets static state instead of assuming that either is still in its
// initial condition.
void LoadIMGUIModule(VelmirImage* image)
{
    // Handles from an earlier load belong to a domain that is gone. Emptying the whole table first
    // means that a step reading a handle too early does not pick up a stale one.
    s_IMGUIModuleClasses = IMGUIModuleClasses{};
    // A reference, not a copy: handles written by the steps are visible at once to code that goes
    // through GetIMGUIModuleClasses, such as GUIStyle::get_none.
    IMGUIModuleClasses& m = s_IMGUIModuleClasses;
    m.image = image;
    // Opened before any class is registered, because the steps below read the core class table for
    // base classes and field types.
    VelmirDomainAssemblyOpen(VelmirDomainGet(), kCoreModuleAssembly);
    // Supplies the Font class, which the style step uses for the skin's font and for
    // SetDefaultFont.
    VelmirDomainAssemblyOpen(VelmirDomainGet(), kTextRenderingModuleAssembly);
    RegisterIMGUIEvent(image, m);
    // Comes before the layout and frame steps. Layout entries hold a GUIStyle, and the frame
    // entries need both the style and the skin handle.
    RegisterIMGUIStyleClasses(image, m);
    RegisterIMGUILayoutClasses(image, m);
    // Must stay behind the style step; it takes the types of the skin and style classes straight
    // from the table.
    RegisterIMGUIFrameEntries(image, m);
    RegisterIMGUITextEditorClass(image, m);
    // A fresh load is a fresh domain: nothing the static slots held before survives it.
    Event::s_Current = nullptr;
    // Both event slots are dropped together, so neither can keep an event from the old domain
    // while the other is empty.
    Event::s_MasterEvent = nullptr;
    GUI::s_Skin = nullptr;
    // An int32 slot, whose starting value here is -1 and not zero.
    GUI::s_HotTextField = -1;
    // The style and layout sources own their static slots and clear them themselves. A new static
    // slot there belongs in its own reset function, not in this list.
    ResetIMGUIStyleStatics();
    ResetIMGUILayoutStatics();
    // These four slots hold managed delegates. Any left from an earlier domain would lead into
    // code that is no longer loaded, so they stay null until something assigns them again.
    GUIUtility::s_TakeCapture = nullptr;
    GUIUtility::s_ReleaseCapture = nullptr;
    GUIUtility::s_ProcessEvent = nullptr;
    GUIUtility::s_EndContainer = nullptr;
    // Placed after registration because the class has static slots of its own type, and an object
    // of it can be made only when its handle exists.
    GUIContent::InitializeStatics();
    // Runs after the GUI slots above are cleared, so whatever it sets is not overwritten.
    GUI::InitializeStatics();
}
} // namespace

// Makes the assembly known without loading it, so it can be called before there is a domain to
// load into.
void RegisterIMGUIModuleAssembly()
{
    // LoadIMGUIModule opens the text rendering assembly by name, so that name has to be registered
    // no later than this module's own.
    RegisterTextRenderingModuleAssembly();
    // Passes the loader's address and does not call it here; the class table is still empty when
    // this returns, unless a load has already taken place.
    RegisterModuleAssemblyOnce(kIMGUIModuleAssembly, &LoadIMGUIModule);
}

// Returns the live table. A handle copied out of it and kept across a reload goes stale, so ask
// again instead of caching one for longer than the domain lives.
const IMGUIModuleClasses& GetIMGUIModuleClasses()
{
    return s_IMGUIModuleClasses;
}
} // namespace KorvaEngine
