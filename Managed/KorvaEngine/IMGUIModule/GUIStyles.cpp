// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Managed/KorvaEngine/IMGUIModule/GUIStyles.h"

#include <string>

#include "Managed/KorvaEngine/CoreModule/Binding.h"
#include "Managed/KorvaEngine/CoreModule/CoreModule.h"
#include "Managed/KorvaEngine/CoreModule/CoreModuleRegistration.h"
#include "Managed/KorvaEngine/CoreModule/RectOffset.h"
#include "Managed/KorvaEngine/CoreModule/StringFormatter.h"
#include "Managed/KorvaEngine/IMGUIModule/GUIEvents.h"
#include "Managed/KorvaEngine/IMGUIModule/IMGUIModule.h"
#include "Managed/KorvaEngine/TextRenderingModule/TextGeneration.h"
#include "Managed/KorvaEngine/TextRenderingModule/TextRenderingModule.h"
#include "Platform/Velmir/BaseLibrary/VelmirDelegate.h"
#include "Platform/Velmir/VelmirArray.h"
#include "Platform/Velmir/VelmirCorlib.h"
#include "Platform/Velmir/VelmirException.h"
#include "Platform/Velmir/VelmirRegistration.h"
#include "Platform/Velmir/VelmirString.h"

namespace KorvaEngine
{
namespace
{
// Creates and frees the native records behind styles and style states, forwards property reads and
// drawing to engine functions bound by their full managed signature, and describes the style and
// skin classes to the runtime. Construct puts the native record in m_Ptr, the accessors pass the
// wrapper object to the native side, and Finalize gives the record back. Margin and padding go
// through this helper, which fills a slot in the style on first request. The empty style, the
// current skin and the change delegate are static slots shared by the whole domain, and
// ResetIMGUIStyleStatics returns them to their starting values.
RectOffset* GUIStylesOffsetWrapper(GUIStyle* style, RectOffset*& slot, int32_t index)
{
    // One binding serves both offsets because the index is an argument: get_margin passes 1 and
    // get_padding passes 2. Being a function-local static, it is built on the first call and not
    // at program start.
    static Binding<void*(GUIStyle*, int32_t)> s_GetRectOffsetPtr("KorvaEngine.GUIStyle::GetRectOffsetPtr(System.Int32)");
    // The slot is a reference to the style's own field, so the assignment keeps the wrapper
    // reachable from the style, and later calls skip the native side. GUIStyle::Construct does not
    // touch these slots, so the test relies on a new object starting out zeroed.
    if (slot == nullptr)
        slot = RectOffset::New(style, s_GetRectOffsetPtr(style, index));
    return slot;
}
} // namespace

// Leaves m_SourceStyle alone. A null there is what later tells Finalize that the record made here
// must be freed with the object.
void GUIStyleState::Construct()
{
    static Binding<void*(GUIStyleState*)> s_Init("KorvaEngine.GUIStyleState::Init()");
    m_Ptr = s_Init(this);
}

// The cast from VelmirObject is unchecked, so this may be registered as the finaliser of
// GUIStyleState objects and nothing else.
void GUIStyleState::Finalize(VelmirObject* object)
{
    static Binding<void(GUIStyleState*)> s_Cleanup("KorvaEngine.GUIStyleState::Cleanup()");
    GUIStyleState* state = static_cast<GUIStyleState*>(object);
    // With a source style set, the record belongs to that style. The method returns before the
    // native call and leaves m_Ptr as it was.
    if (state->m_SourceStyle != nullptr)
        return;
    // This binding receives the object, not the pointer, so m_Ptr must still be set during the
    // call and is cleared afterwards. GUIStyle::Finalize works in the opposite order because its
    // binding takes the pointer itself.
    s_Cleanup(state);
    state->m_Ptr = nullptr;
}

// Filled by get_none and cleared on a module load, so that a style made in an earlier domain is
// not handed out in a new one.
GUIStyle* GUIStyle::s_None = nullptr;
// The starting value is repeated in ResetIMGUIStyleStatics; change both together, or the first
// load will already override this one.
bool GUIStyle::showKeyboardFocus = true;

// Sets m_Ptr and nothing else; the margin and padding wrappers are made when first asked for.
// VelmirObjectNew does not stand in for this call, as get_none shows by making both.
void GUIStyle::Construct()
{
    static Binding<void*(GUIStyle*)> s_Create("KorvaEngine.GUIStyle::Internal_Create(KorvaEngine.GUIStyle)");
    m_Ptr = s_Create(this);
}

void GUIStyle::Finalize(VelmirObject* object)
{
    static Binding<void(void*)> s_Destroy("KorvaEngine.GUIStyle::Internal_Destroy(System.IntPtr)");
    GUIStyle* style = static_cast<GUIStyle*>(object);
    // A null pointer means that no record was ever stored or that an earlier run already released
    // it. Either way there is nothing to hand to the native side.
    if (style->m_Ptr == nullptr)
        return;
    // The pointer is moved to a local and the field cleared before the release. If the release
    // does not return normally, the field is already null, and a second run stops at the test
    // above instead of freeing the record twice.
    void* const record = style->m_Ptr;
    style->m_Ptr = nullptr;
    s_Destroy(record);
}

// Slot and index must name the same offset: whichever wrapper lands in m_Margin first is the one
// returned from then on.
RectOffset* GUIStyle::get_margin()
{
    return GUIStylesOffsetWrapper(this, m_Margin, kGUIStyleOffsetMargin);
}

RectOffset* GUIStyle::get_padding()
{
    return GUIStylesOffsetWrapper(this, m_Padding, kGUIStyleOffsetPadding);
}

GUIStyle* GUIStyle::get_none()
{
    // There is no lock around the test and the store, so this depends on the main-thread rule; two
    // threads could each make a style.
    if (s_None == nullptr)
    {
        GUIStyle* style = static_cast<GUIStyle*>(VelmirObjectNew(GetIMGUIModuleClasses().guiStyle));
        style->Construct();
        // The style is stored after Construct has run. If construction raises, the slot stays null
        // and the next call tries again, instead of returning a style without a record.
        s_None = style;
    }
    return s_None;
}

VelmirString* GUIStyle::get_name()
{
    static Binding<VelmirString*(GUIStyle*)> s_Binding("KorvaEngine.GUIStyle::get_name()");
    return s_Binding(this);
}

// The value is fetched from the native side on each call and not kept in the wrapper, so a change
// made to the record there is seen by the next read.
float GUIStyle::get_fixedWidth()
{
    static Binding<float(GUIStyle*)> s_Binding("KorvaEngine.GUIStyle::get_fixedWidth()");
    return s_Binding(this);
}

float GUIStyle::get_fixedHeight()
{
    static Binding<float(GUIStyle*)> s_Binding("KorvaEngine.GUIStyle::get_fixedHeight()");
    return s_Binding(this);
}

bool GUIStyle::get_stretchWidth()
{
    static Binding<bool(GUIStyle*)> s_Binding("KorvaEngine.GUIStyle::get_stretchWidth()");
    return s_Binding(this);
}

// Writes to the record behind this object, so everyone holding the same style sees the change. On
// the shared style from get_none that means each user of it.
void GUIStyle::set_stretchWidth(bool value)
{
    static Binding<void(GUIStyle*, bool)> s_Binding("KorvaEngine.GUIStyle::set_stretchWidth(System.Boolean)");
    s_Binding(this, value);
}

bool GUIStyle::get_stretchHeight()
{
    static Binding<bool(GUIStyle*)> s_Binding("KorvaEngine.GUIStyle::get_stretchHeight()");
    return s_Binding(this);
}

// Static, with no style passed along: the font is a setting of the native side as a whole and not
// of one style object.
void GUIStyle::SetDefaultFont(Font* font)
{
    static Binding<void(Font*)> s_Binding("KorvaEngine.GUIStyle::SetDefaultFont(KorvaEngine.Font)");
    s_Binding(font);
}

void GUIStyle::Draw(Rect position, GUIContent* content, bool isHover, bool isActive, bool on, bool hasKeyboardFocus)
{
    // The rectangle crosses as an address to match the Rect& in the signature string. The
    // parameter is this call's own copy, so the address stays valid until the call returns and the
    // caller's rectangle cannot be altered.
    static Binding<void(GUIStyle*, const Rect*, VelmirString*, Texture*, bool, bool, bool, bool)> s_Binding(
        "KorvaEngine.GUIStyle::Internal_Draw_Injected(KorvaEngine.Rect&,System.String,KorvaEngine.Texture,System.Boolean,"
        "System.Boolean,System.Boolean,System.Boolean)");
    // Null content is accepted and sent as null text with a null image, which still lets the call
    // through for the style itself. The content's tooltip is not passed on.
    s_Binding(this, &position, content != nullptr ? content->m_Text : nullptr, content != nullptr ? content->m_Image : nullptr,
              isHover, isActive, on, hasKeyboardFocus);
}

VelmirString* GUIStyle::ToString()
{
    VelmirString* name = get_name();
    // The name is tested because the conversion needs a string; a null one leaves the space
    // between the quotes blank. A style named box gives GUIStyle 'box'.
    const std::string text = name != nullptr ? VelmirStringToUTF8(name) : std::string();
    return StringFormatter::Format(GUIStyleTexts::kToString, {text});
}

// These are the values of settings made in code. The five fields are also registered as
// serialised, so stored data can replace them.
void TextSelectionSettings::Construct()
{
    doubleClickSelectsWord = true;
    tripleClickSelectsLine = true;
    cursorColor = Color(1.0f, 1.0f, 1.0f, 1.0f);
    cursorFlashSpeed = -1.0f;
    selectionColor = Color(0.5f, 0.5f, 1.0f, 1.0f);
}

VelmirDelegate* GUISkin::skinChanged = nullptr;
// MakeCurrent is the one place here that sets it. It is not cleared when the skin goes away, only
// when the module's statics are reset.
GUISkin* GUISkin::current = nullptr;

void GUISkin::Construct()
{
    const IMGUIModuleClasses& m = GetIMGUIModuleClasses();
    // The array has length 1 but no style is made for its element, so code walking the custom
    // styles must expect a null entry.
    m_CustomStyles = VelmirArrayNew(m.guiStyle, 1);
    m_Settings = static_cast<TextSelectionSettings*>(VelmirObjectNew(m.textSelectionSettings));
    // Allocation does not run the constructor; without this call the settings would lack their
    // defaults, such as word selection on double click.
    m_Settings->Construct();
    // Null marks the lookup table as not built yet.
    m_Styles = nullptr;
    // The base constructor runs after the fields are set, the order C# gives to field
    // initialisers, so anything it triggers finds the skin's own fields filled.
    ScriptableObject::Construct();
}

void GUISkin::MakeCurrent()
{
    // Stored before the delegate is invoked, as is the default font, so a handler that reads
    // either one sees the new skin's values.
    current = this;
    GUIStyle::SetDefaultFont(m_Font);
    if (skinChanged == nullptr)
        return;
    // An exception raised in the handler comes back through this pointer and is raised again below
    // for the caller. By then the skin and the default font have changed, and neither is put back.
    VelmirException* exception = nullptr;
    VelmirDelegateInvoke(skinChanged, nullptr, &exception);
    if (exception != nullptr)
        VelmirRaiseException(exception);
}

// Must run after the core and text rendering classes are registered, since it takes the rectangle
// offset, colour, font and scriptable object handles from them.
void RegisterIMGUIStyleClasses(VelmirImage* image, IMGUIModuleClasses& m)
{
    const CoreModuleClasses& c = GetCoreModuleClasses();
    const VelmirType* voidType = VelmirCorlibType(kVelmirCorlibVoid);
    const VelmirType* boolType = VelmirCorlibType(kVelmirCorlibBoolean);
    const VelmirType* floatType = VelmirCorlibType(kVelmirCorlibSingle);
    const VelmirType* stringType = VelmirCorlibType(kVelmirCorlibString);
    const VelmirType* intPtrType = VelmirCorlibType(kVelmirCorlibIntPtr);
    const VelmirType* objectType = VelmirCorlibType(kVelmirCorlibObject);
    const VelmirType* offsetType = VelmirClassGetType(c.rectOffset);
    const VelmirType* colorType = VelmirClassGetType(c.color);
    const VelmirType* fontType = VelmirClassGetType(GetTextRenderingModuleClasses().font);
    constexpr uint32_t kPrivate = kVelmirFieldAttributePrivate;
    constexpr uint32_t kPublicStatic = kVelmirFieldAttributePublic | kVelmirFieldAttributeStatic;
    constexpr uint32_t kStaticMethod = kCoreMethod | kVelmirMethodAttributeStatic;
    constexpr uint32_t kStaticProperty = kCoreSpecialMethod | kVelmirMethodAttributeStatic;

    // Both classes are added before either gets its members, because each refers to the other: a
    // state has a source style, and a style has eight states. Their types can be taken only once
    // the handles exist.
    m.guiStyleState = VelmirImageAddClass(image, {.nameSpace = "KorvaEngine",
                                                  .name = "GUIStyleState",
                                                  .size = sizeof(GUIStyleState),
                                                  .flags = kVelmirTypeAttributePublic | kVelmirTypeAttributeSerializable});
    m.guiStyle = VelmirImageAddClass(image, {.nameSpace = "KorvaEngine",
                                             .name = "GUIStyle",
                                             .size = sizeof(GUIStyle),
                                             .flags = kVelmirTypeAttributePublic | kVelmirTypeAttributeSerializable});
    const VelmirType* stateType = VelmirClassGetType(m.guiStyleState);
    const VelmirType* styleType = VelmirClassGetType(m.guiStyle);
    VelmirClassBuilder(m.guiStyleState)
        .Field("m_Ptr", intPtrType, &GUIStyleState::m_Ptr, kPrivate | kVelmirFieldAttributeNotSerialized)
        .Field("m_SourceStyle", styleType, &GUIStyleState::m_SourceStyle, kPrivate | kVelmirFieldAttributeNotSerialized)
        .Method<&GUIStyleState::Construct>(".ctor", voidType, {}, kCoreConstructor)
        .Finalizer(&GUIStyleState::Finalize);

    // The pointer and the wrapper fields are marked as not serialised: a native address means
    // nothing in another session. Accessors are tied to properties by name, so the strings in
    // Property must match those given to Method, and a null setter makes the property read-only.
    // Draw is not listed and is reachable from C++ alone.
    VelmirClassBuilder(m.guiStyle)
        .Field("m_Ptr", intPtrType, &GUIStyle::m_Ptr, kPrivate | kVelmirFieldAttributeNotSerialized)
        .Field("m_Normal", stateType, &GUIStyle::m_Normal, kPrivate | kVelmirFieldAttributeNotSerialized)
        .Field("m_Hover", stateType, &GUIStyle::m_Hover, kPrivate | kVelmirFieldAttributeNotSerialized)
        .Field("m_Active", stateType, &GUIStyle::m_Active, kPrivate | kVelmirFieldAttributeNotSerialized)
        .Field("m_Focused", stateType, &GUIStyle::m_Focused, kPrivate | kVelmirFieldAttributeNotSerialized)
        .Field("m_OnNormal", stateType, &GUIStyle::m_OnNormal, kPrivate | kVelmirFieldAttributeNotSerialized)
        .Field("m_OnHover", stateType, &GUIStyle::m_OnHover, kPrivate | kVelmirFieldAttributeNotSerialized)
        .Field("m_OnActive", stateType, &GUIStyle::m_OnActive, kPrivate | kVelmirFieldAttributeNotSerialized)
        .Field("m_OnFocused", stateType, &GUIStyle::m_OnFocused, kPrivate | kVelmirFieldAttributeNotSerialized)
        .Field("m_Border", offsetType, &GUIStyle::m_Border, kPrivate | kVelmirFieldAttributeNotSerialized)
        .Field("m_Padding", offsetType, &GUIStyle::m_Padding, kPrivate | kVelmirFieldAttributeNotSerialized)
        .Field("m_Margin", offsetType, &GUIStyle::m_Margin, kPrivate | kVelmirFieldAttributeNotSerialized)
        .Field("m_Overflow", offsetType, &GUIStyle::m_Overflow, kPrivate | kVelmirFieldAttributeNotSerialized)
        .StaticField("s_None", styleType, &GUIStyle::s_None, kPrivate | kVelmirFieldAttributeStatic)
        .StaticField("showKeyboardFocus", boolType, &GUIStyle::showKeyboardFocus, kPublicStatic)
        .Method<&GUIStyle::Construct>(".ctor", voidType, {}, kCoreConstructor)
        .Method<&GUIStyle::get_margin>("get_margin", offsetType, {}, kCoreSpecialMethod)
        .Method<&GUIStyle::get_padding>("get_padding", offsetType, {}, kCoreSpecialMethod)
        .Method<&GUIStyle::get_none>("get_none", styleType, {}, kStaticProperty)
        .Method<&GUIStyle::get_name>("get_name", stringType, {}, kCoreSpecialMethod)
        .Method<&GUIStyle::get_fixedWidth>("get_fixedWidth", floatType, {}, kCoreSpecialMethod)
        .Method<&GUIStyle::get_fixedHeight>("get_fixedHeight", floatType, {}, kCoreSpecialMethod)
        .Method<&GUIStyle::get_stretchWidth>("get_stretchWidth", boolType, {}, kCoreSpecialMethod)
        .Method<&GUIStyle::set_stretchWidth>("set_stretchWidth", voidType, {{boolType, "value"}}, kCoreSpecialMethod)
        .Method<&GUIStyle::get_stretchHeight>("get_stretchHeight", boolType, {}, kCoreSpecialMethod)
        .Method<&GUIStyle::SetDefaultFont>("SetDefaultFont", voidType, {{fontType, "font"}}, kStaticMethod)
        .Method<&GUIStyle::ToString>("ToString", stringType, {}, kCoreOverride)
        .Property("margin", "get_margin", nullptr)
        .Property("padding", "get_padding", nullptr)
        .Property("none", "get_none", nullptr)
        .Property("name", "get_name", nullptr)
        .Property("fixedWidth", "get_fixedWidth", nullptr)
        .Property("fixedHeight", "get_fixedHeight", nullptr)
        .Property("stretchWidth", "get_stretchWidth", "set_stretchWidth")
        .Property("stretchHeight", "get_stretchHeight", nullptr)
        .Finalizer(&GUIStyle::Finalize);

    // The managed names carry an m_ prefix that the C++ members lack. The strings are what the
    // runtime knows the fields by, so the C++ members can be renamed freely but the strings
    // cannot.
    m.textSelectionSettings = VelmirImageAddClass(
        image, {.nameSpace = "KorvaEngine",
                .name = "TextSelectionSettings",
                .size = sizeof(TextSelectionSettings),
                .flags = kVelmirTypeAttributePublic | kVelmirTypeAttributeSealed | kVelmirTypeAttributeSerializable});
    using T = TextSelectionSettings;
    // The private fields a skin stores (the built-in skin of the default resources holds them).
    VelmirClassBuilder(m.textSelectionSettings)
        .Field("m_DoubleClickSelectsWord", boolType, &T::doubleClickSelectsWord, kPrivate)
        .Attribute(c.serializeField)
        .Field("m_TripleClickSelectsLine", boolType, &T::tripleClickSelectsLine, kPrivate)
        .Attribute(c.serializeField)
        .Field("m_CursorColor", colorType, &T::cursorColor, kPrivate)
        .Attribute(c.serializeField)
        .Field("m_CursorFlashSpeed", floatType, &T::cursorFlashSpeed, kPrivate)
        .Attribute(c.serializeField)
        .Field("m_SelectionColor", colorType, &T::selectionColor, kPrivate)
        .Attribute(c.serializeField)
        .Method<&T::Construct>(".ctor", voidType, {}, kCoreConstructor);

    m.guiSkin = VelmirImageAddClass(
        image, {.nameSpace = "KorvaEngine",
                .name = "GUISkin",
                .parent = c.scriptableObject,
                .size = sizeof(GUISkin),
                .flags = kVelmirTypeAttributePublic | kVelmirTypeAttributeSealed | kVelmirTypeAttributeSerializable});
    // The delegate type is nested in GUISkin and is also the type of its m_SkinChanged field, so
    // it has to be registered after the class is added and before its members are built.
    m.skinChangedHandler = VelmirDelegateTypeRegister(
        image, {.nameSpace = "KorvaEngine", .name = "SkinChangedHandler", .declaringClass = m.guiSkin}, voidType, {});
    const VelmirType* skinType = VelmirClassGetType(m.guiSkin);
    // Attribute applies to the field named just before it, so the pairs must stay together when
    // fields are added or moved. The lookup table m_Styles has no such mark and starts empty in a
    // loaded skin. Stored names keep their exact spelling, including the lower-case m_box and
    // m_button.
    VelmirClassBuilder(m.guiSkin)
        .Field("m_Font", fontType, &GUISkin::m_Font, kPrivate)
        .Attribute(c.serializeField)
        .Field("m_box", styleType, &GUISkin::m_box, kPrivate)
        .Attribute(c.serializeField)
        .Field("m_button", styleType, &GUISkin::m_button, kPrivate)
        .Attribute(c.serializeField)
        .Field("m_label", styleType, &GUISkin::m_label, kPrivate)
        .Attribute(c.serializeField)
        .Field("m_textField", styleType, &GUISkin::m_textField, kPrivate)
        .Attribute(c.serializeField)
        .Field("m_CustomStyles", VelmirClassGetType(VelmirArrayClassGet(m.guiStyle, 1)), &GUISkin::m_CustomStyles, kPrivate)
        .Attribute(c.serializeField)
        .Field("m_Settings", VelmirClassGetType(m.textSelectionSettings), &GUISkin::m_Settings, kPrivate)
        .Attribute(c.serializeField)
        .Field("m_Styles", objectType, &GUISkin::m_Styles, kPrivate | kVelmirFieldAttributeNotSerialized)
        .StaticField("m_SkinChanged", VelmirClassGetType(m.skinChangedHandler), &GUISkin::skinChanged,
                     kPrivate | kVelmirFieldAttributeStatic)
        .StaticField("current", skinType, &GUISkin::current, kPrivate | kVelmirFieldAttributeStatic)
        .Method<&GUISkin::Construct>(".ctor", voidType, {}, kCoreConstructor)
        .Method<&GUISkin::get_font>("get_font", fontType, {}, kCoreSpecialMethod)
        .Method<&GUISkin::set_font>("set_font", voidType, {{fontType, "value"}}, kCoreSpecialMethod)
        .Method<&GUISkin::MakeCurrent>("MakeCurrent", voidType, {},
                                       kVelmirMethodAttributePrivate | kVelmirMethodAttributeHideBySig)
        .Property("font", "get_font", "set_font");
}

// LoadIMGUIModule calls this after the classes are registered. Objects held in these slots belong
// to the previous domain and must not be used in the new one.
void ResetIMGUIStyleStatics()
{
    // Clearing the slot makes get_none build a fresh style from the newly registered class on its
    // next call.
    GUIStyle::s_None = nullptr;
    GUIStyle::showKeyboardFocus = true;
    GUISkin::skinChanged = nullptr;
    GUISkin::current = nullptr;
}
} // namespace KorvaEngine
