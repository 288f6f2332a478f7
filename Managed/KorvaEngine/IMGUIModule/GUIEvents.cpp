// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Managed/KorvaEngine/IMGUIModule/GUIEvents.h"

#include <iterator>
#include <string>

#include "Managed/KorvaEngine/CoreModule/Binding.h"
#include "Managed/KorvaEngine/CoreModule/StringFormatter.h"
#include "Managed/KorvaEngine/IMGUIModule/GUILayout.h"
#include "Managed/KorvaEngine/IMGUIModule/GUIStyles.h"
#include "Managed/KorvaEngine/IMGUIModule/IMGUIModule.h"
#include "Platform/Velmir/BaseLibrary/VelmirBaseLibrary.h"
#include "Platform/Velmir/BaseLibrary/VelmirDelegate.h"
#include "Platform/Velmir/BaseLibrary/VelmirReflection.h"
#include "Platform/Velmir/VelmirArray.h"
#include "Platform/Velmir/VelmirCorlib.h"
#include "Platform/Velmir/VelmirException.h"
#include "Platform/Velmir/VelmirGC.h"
#include "Platform/Velmir/VelmirInvoke.h"
#include "Platform/Velmir/VelmirMetadata.h"
#include "Platform/Velmir/VelmirString.h"

namespace KorvaEngine
{
namespace
{
// Returns a native event that belongs to the Event asking for it and must go back through
// GUIEventsDestroy. The binding object is a function-local static, built on the first call and
// reused after that, as in the other wrappers here.
void* GUIEventsCreate(int32_t displayIndex)
{
    static Binding<void*(int32_t)> s_Binding("KorvaEngine.Event::Internal_Create(System.Int32)");
    return s_Binding(displayIndex);
}

void GUIEventsDestroy(void* pointer)
{
    static Binding<void(void*)> s_Binding("KorvaEngine.Event::Internal_Destroy(System.IntPtr)");
    s_Binding(pointer);
}

// Hands over the pointer for use as the current native event; the Event that created it keeps it
// and still destroys it.
void GUIEventsSetNative(void* pointer)
{
    static Binding<void(void*)> s_Binding("KorvaEngine.Event::Internal_SetNativeEvent(System.IntPtr)");
    s_Binding(pointer);
}

// The names of the event types, by value; null where no type has the value.
const char* GUIEventsTypeName(int32_t type)
{
    // The position in the table is the type's value, so the empty entries matter: those at 15 and
    // at 17 to 19 keep MouseContext at 16 and MouseEnterView at 20. Removing one would shift all
    // later names.
    static constexpr const char* kNames[] = {"MouseDown",      "MouseUp",       "MouseMove", "MouseDrag",       "KeyDown",
                                             "KeyUp",          "ScrollWheel",   "Repaint",   "Layout",          "DragUpdated",
                                             "DragPerform",    "Ignore",        "Used",      "CommandValidate", "CommandExecute",
                                             nullptr,          "MouseContext",  nullptr,     nullptr,           nullptr,
                                             "MouseEnterView", "MouseLeaveView"};
    // The bounds are tested before the table is read, so a negative value or one of 22 and above
    // gives null. A gap inside the table, such as 17, gives null as well.
    return type >= 0 && type < static_cast<int32_t>(std::size(kNames)) ? kNames[type] : nullptr;
}

// A type without a name prints as its number, so type 17 becomes "17" and the text is never empty.
std::string GUIEventsTypeText(int32_t type)
{
    const char* name = GUIEventsTypeName(type);
    return name != nullptr ? std::string(name) : std::to_string(type);
}

// A modifier set as its flag names joined by ", " ("None" for no flag); bits without a name print as a number.
std::string GUIEventsModifiersText(int32_t modifiers)
{
    // Entry n names bit n. A set of 5 has bits 0 and 2 and becomes "Shift, Alt".
    static constexpr const char* kFlags[] = {"Shift", "Control", "Alt", "Command", "Numeric", "CapsLock", "Function"};
    if (modifiers == 0)
        return "None";
    std::string text;
    // Holds the bits not yet named. It is unsigned so that the masking also works on a value with
    // the top bit set.
    uint32_t rest = static_cast<uint32_t>(modifiers);
    for (size_t bit = 0; bit < std::size(kFlags); ++bit)
    {
        if ((rest & (1u << bit)) == 0)
            continue;
        text += text.empty() ? "" : ", ";
        text += kFlags[bit];
        rest &= ~(1u << bit);
    }
    // One unnamed bit discards the names collected so far and prints the whole set as a number:
    // 129, which is 1 + 128, gives "129" and not "Shift" with a remainder.
    if (rest != 0)
        return std::to_string(modifiers);
    return text;
}

void GUIEventsExitGUI()
{
    static Binding<void()> s_Binding("KorvaEngine.GUIUtility::Internal_ExitGUI()");
    s_Binding();
}

// Calls a bool-returning callback; false when the slot is empty. A raise inside the callback passes on.
bool GUIEventsAskCallback(VelmirDelegate* callback, void** arguments)
{
    if (callback == nullptr)
        return false;
    VelmirException* exception = nullptr;
    VelmirObject* result = VelmirDelegateInvoke(callback, arguments, &exception);
    if (exception != nullptr)
        VelmirRaiseException(exception);
    // A null result counts as false; otherwise the boxed bool is read out of the object.
    return result != nullptr && *static_cast<const bool*>(VelmirObjectUnbox(result));
}

// Runs a method without arguments on the given object and passes on whatever it raises. Methods
// looked up by name may be missing, so a null method is stopped by NullCheck before the call.
VelmirObject* GUIEventsInvoke(const VelmirMethod* method, void* self)
{
    VelmirException* exception = nullptr;
    VelmirObject* result = VelmirRuntimeInvoke(NullCheck(method), self, nullptr, &exception);
    if (exception != nullptr)
        VelmirRaiseException(exception);
    return result;
}

// The variant for callbacks without arguments or result. An empty slot is no error: the call
// simply does nothing.
void GUIEventsRunCallback(VelmirDelegate* callback)
{
    if (callback == nullptr)
        return;
    VelmirException* exception = nullptr;
    VelmirDelegateInvoke(callback, nullptr, &exception);
    if (exception != nullptr)
        VelmirRaiseException(exception);
}
} // namespace

// The managed current event. Internal_MakeMasterEventCurrent points it at the shared master event,
// so holding on to it does not preserve one particular event.
Event* Event::s_Current = nullptr;
Event* Event::s_MasterEvent = nullptr;

// The native pointer stored here is owned by this object until Finalize gives it back.
void Event::Construct(int32_t displayIndex)
{
    m_Ptr = GUIEventsCreate(displayIndex);
}

void Event::Finalize(VelmirObject* object)
{
    Event* event = static_cast<Event*>(object);
    if (event->m_Ptr == nullptr)
        return;
    // The field is cleared before the native event is destroyed, so a second finalisation returns
    // early and cannot destroy the same pointer twice.
    void* pointer = event->m_Ptr;
    event->m_Ptr = nullptr;
    GUIEventsDestroy(pointer);
}

void Event::Internal_MakeMasterEventCurrent(int32_t displayIndex)
{
    // The master event is created on first use and then kept for all later passes.
    if (s_MasterEvent == nullptr)
    {
        s_MasterEvent = static_cast<Event*>(VelmirObjectNew(GetIMGUIModuleClasses().event));
        s_MasterEvent->Construct(displayIndex);
    }
    // Construct applied the display index only when the object was new, so a reused master event
    // needs it set on every call. Managed and native sides are then both pointed at the same
    // native event.
    s_MasterEvent->set_displayIndex(displayIndex);
    s_Current = s_MasterEvent;
    GUIEventsSetNative(s_MasterEvent->m_Ptr);
}

int32_t Event::get_rawType()
{
    static Binding<int32_t(Event*)> s_Binding("KorvaEngine.Event::get_rawType()");
    return s_Binding(this);
}

int32_t Event::get_type()
{
    static Binding<int32_t(Event*)> s_Binding("KorvaEngine.Event::get_type()");
    return s_Binding(this);
}

Vector2 Event::get_mousePosition()
{
    // The vector comes back through a pointer and not as a return value, so the binding's
    // signature must keep the void result and the extra argument.
    static Binding<void(Event*, Vector2*)> s_Binding("KorvaEngine.Event::get_mousePosition_Injected(KorvaEngine.Vector2&)");
    Vector2 position{};
    s_Binding(this, &position);
    return position;
}

int32_t Event::get_modifiers()
{
    static Binding<int32_t(Event*)> s_Binding("KorvaEngine.Event::get_modifiers()");
    return s_Binding(this);
}

char16_t Event::get_character()
{
    static Binding<char16_t(Event*)> s_Binding("KorvaEngine.Event::get_character()");
    return s_Binding(this);
}

int32_t Event::get_keyCode()
{
    static Binding<int32_t(Event*)> s_Binding("KorvaEngine.Event::get_keyCode()");
    return s_Binding(this);
}

VelmirString* Event::get_commandName()
{
    static Binding<VelmirString*(Event*)> s_Binding("KorvaEngine.Event::get_commandName()");
    return s_Binding(this);
}

void Event::set_displayIndex(int32_t value)
{
    static Binding<void(Event*, int32_t)> s_Binding("KorvaEngine.Event::set_displayIndex(System.Int32)");
    s_Binding(this, value);
}

bool Event::get_isKey()
{
    const int32_t type = get_type();
    return type == kGUIEventKindKeyDown || type == kGUIEventKindKeyUp;
}

bool Event::get_isMouse()
{
    const int32_t type = get_type();
    // The range test relies on MouseDown, MouseUp, MouseMove and MouseDrag having consecutive
    // values, 0 to 3 in the name table. The remaining three lie apart and are tested singly.
    // ScrollWheel is not counted as a mouse event.
    return (type >= kGUIEventKindMouseDown && type <= kGUIEventKindMouseDrag) || type == kGUIEventKindMouseContext ||
           type == kGUIEventKindMouseEnterView || type == kGUIEventKindMouseLeaveView;
}

bool Event::PopEvent(Event* outEvent)
{
    static Binding<bool(Event*)> s_Binding("KorvaEngine.Event::PopEvent(KorvaEngine.Event)");
    return s_Binding(outEvent);
}

// Key events contribute the low 16 bits of the key code, mouse events their position, and others a
// constant 1. Key code 97 without modifiers gives 97 * 37 = 3589; a Repaint without modifiers
// gives 37.
int32_t Event::GetHashCode()
{
    int32_t hash = 1;
    if (get_isKey())
        hash = get_keyCode() & 0xFFFF;
    if (get_isMouse())
        hash = get_mousePosition().GetHashCode();
    // The multiplication is done unsigned because a position hash can be large, and signed
    // overflow would be undefined; unsigned arithmetic simply wraps.
    return static_cast<int32_t>(static_cast<uint32_t>(hash) * 37u) | get_modifiers();
}

bool Event::Equals(VelmirObject* other)
{
    if (other == nullptr)
        return false;
    if (other == this)
        return true;
    // The classes must match exactly, which also makes the cast below valid.
    if (VelmirObjectGetClass(other) != VelmirObjectGetClass(this))
        return false;
    Event* event = static_cast<Event*>(other);
    if (get_type() != event->get_type())
        return false;
    // The exclusive or leaves the modifier bits in which the two events differ, and the mask drops
    // the one that must not count. Any bit still set makes the events unequal.
    if (((get_modifiers() ^ event->get_modifiers()) & ~kGUIEventIgnoredModifier) != 0)
        return false;
    if (get_isKey())
        return get_keyCode() == event->get_keyCode();
    if (get_isMouse())
        return get_mousePosition().Equals(event->get_mousePosition());
    // Events that are neither key nor mouse events have nothing further to compare. Two separate
    // Repaint events are therefore unequal, and only the same object equals itself.
    return false;
}

VelmirString* Event::ToString()
{
    const int32_t type = get_type();
    const std::string typeText = GUIEventsTypeText(type);
    if (get_isKey())
    {
        const std::string modifiers = GUIEventsModifiersText(get_modifiers());
        const int32_t keyCode = get_keyCode();
        const char16_t character = get_character();
        // A key event without a character uses the short template. With one, the longer text shows
        // the character as its code, so 'a' appears as 97 and control characters stay readable.
        if (character == 0)
            return StringFormatter::Format(GUIEventTexts::kKeyTemplate, {typeText, modifiers, keyCode});
        const std::string text = std::string(GUIEventTexts::kCharacterLabel) + typeText + GUIEventTexts::kCharacterCodeLabel +
                                 std::to_string(static_cast<int32_t>(character)) + GUIEventTexts::kCharacterModifiersLabel +
                                 modifiers + GUIEventTexts::kCharacterKeyLabel + std::to_string(keyCode);
        return VelmirStringNew(text.c_str());
    }
    if (get_isMouse())
    {
        const Vector2 position = get_mousePosition();
        const std::string positionText = VelmirStringToUTF8(position.ToString());
        return StringFormatter::Format(GUIEventTexts::kMouseTemplate,
                                       {typeText, positionText, GUIEventsModifiersText(get_modifiers())});
    }
    if (type == kGUIEventKindCommandValidate || type == kGUIEventKindCommandExecute)
    {
        VelmirString* command = get_commandName();
        // A missing command name is shown as empty text, so the string conversion is not given
        // null.
        const std::string commandText = command != nullptr ? VelmirStringToUTF8(command) : std::string();
        return StringFormatter::Format(GUIEventTexts::kCommandTemplate, {typeText, commandText});
    }
    // Remaining types, such as Repaint or Layout, are described by their name or number alone.
    return VelmirStringNew(typeText.c_str());
}

// Returns the display mask from the attribute on the named method, or -1 when the type, the name,
// the method or the attribute is missing. Callers have to treat -1 as "no mask given".
int32_t GUITargetAttribute::GetGUITargetAttrValue(VelmirObject* type, VelmirString* methodName)
{
    const VelmirType* descriptor = VelmirTypeFromObject(type);
    const VelmirClass* klass = descriptor != nullptr ? VelmirClassFromType(descriptor) : nullptr;
    if (klass == nullptr || methodName == nullptr)
        return -1;
    const std::string name = VelmirStringToUTF8(methodName);
    const VelmirMethod* found = nullptr;
    // The search goes from the class itself up through its parents and stops at the first hit, so
    // a method in a derived class hides one of the same name in a base class.
    for (const VelmirClass* current = klass; current != nullptr && found == nullptr; current = VelmirClassGetParent(current))
    {
        void* iterator = nullptr;
        while (const VelmirMethod* method = VelmirClassGetMethods(current, &iterator))
        {
            // Static methods are passed over. Parameters are not compared, so among overloads in
            // one class the first one listed is taken.
            if (VelmirMethodIsInstance(method) && name == VelmirMethodGetName(method))
            {
                found = method;
                break;
            }
        }
    }
    if (found == nullptr)
        return -1;
    const VelmirClass* attributeClass = GetIMGUIModuleClasses().guiTargetAttribute;
    VelmirArray* attributes = VelmirReflectionMethodAttributes(found, nullptr, true);
    const uintptr_t count = VelmirArrayGetLength(attributes);
    for (uintptr_t i = 0; i < count; ++i)
    {
        VelmirObject* attribute = *static_cast<VelmirObject**>(VelmirArrayAddressAt(attributes, sizeof(VelmirObject*), i));
        if (attribute != nullptr && VelmirObjectGetClass(attribute) == attributeClass)
            return static_cast<GUITargetAttribute*>(attribute)->displayMask;
    }
    return -1;
}

int32_t GUIUtility::s_SkinMode = 0;
// Remembers the id given to BeginGUI so that EndGUI can select the same layout list again.
int32_t GUIUtility::s_OriginalID = 0;
// These four slots hold callbacks and may be empty. The capture calls then do nothing, and the
// event and container calls answer false.
VelmirDelegate* GUIUtility::s_TakeCapture = nullptr;
VelmirDelegate* GUIUtility::s_ReleaseCapture = nullptr;
VelmirDelegate* GUIUtility::s_ProcessEvent = nullptr;
VelmirDelegate* GUIUtility::s_EndContainer = nullptr;
bool GUIUtility::s_GUIIsExiting = false;

void GUIUtility::BeginGUI(int32_t skinMode, int32_t instanceID, int32_t useGUILayout)
{
    // The skin mode has to be stored before the reset, because the reset looks up the default skin
    // with it.
    s_SkinMode = skinMode;
    s_OriginalID = instanceID;
    ResetGlobalState();
    if (useGUILayout != 0)
        GUILayoutUtility::BeginLayout(instanceID);
}

void GUIUtility::EndGUI(int32_t layoutType)
{
    // The native pass closes whatever the layout or the clean-up raises.
    try
    {
        // Layout is worked out only during the Layout event. A layout type of 0 skips the step
        // without touching the current event, while any other type needs one to exist. A type
        // matching neither constant does nothing.
        if (layoutType != 0 && NullCheck(Event::get_current())->get_type() == kGUIEventKindLayout)
        {
            if (layoutType == kGUILayoutPerform)
                GUILayoutUtility::PerformLayout();
            else if (layoutType == kGUILayoutToScreen)
                GUILayoutUtility::LayoutToScreen();
        }
        // Windows drawn during the pass select their own lists in CallWindowDelegate, so the list
        // belonging to this pass is selected again before it ends.
        GUILayoutUtility::SelectIDList(s_OriginalID, false);
        GUIContent::ClearStaticCache();
    }
    catch (...)
    {
        GUIEventsExitGUI();
        throw;
    }
    GUIEventsExitGUI();
}

// The native pass is closed first, whatever was raised. The result then tells whether the
// exception was a deliberate abort, possibly wrapped, or some other one.
bool GUIUtility::EndGUIFromException(VelmirException* exception)
{
    GUIEventsExitGUI();
    return IsGUIAbort(exception);
}

bool GUIUtility::EndContainerGUIFromException(VelmirException* exception)
{
    // An exception is an object reference and goes in as it is; ProcessEvent passes the addresses
    // of its id and pointer because those are plain values.
    void* arguments[] = {exception};
    return GUIEventsAskCallback(s_EndContainer, arguments);
}

bool GUIUtility::ProcessEvent(int32_t instanceID, void* nativeEventPtr)
{
    void* arguments[] = {&instanceID, &nativeEventPtr};
    return GUIEventsAskCallback(s_ProcessEvent, arguments);
}

void GUIUtility::TakeCapture()
{
    GUIEventsRunCallback(s_TakeCapture);
}

void GUIUtility::RemoveCapture()
{
    GUIEventsRunCallback(s_ReleaseCapture);
}

// Every pass starts with the default skin (the built-in one unless the skin mode asks for another); a missing one
// is reported by the lookup and the pass runs without a skin.
void GUIUtility::ResetGlobalState()
{
    // Uses DoSetSkin and not set_skin, since the latter raises when the GUI depth is 0 or less.
    // Null asks for the default skin.
    GUI::DoSetSkin(nullptr);
    s_GUIIsExiting = false;
    GUI::set_changed(false);
}

void GUIUtility::CheckOnGUI()
{
    if (get_guiDepth() <= 0)
        VelmirBaseRaise(VelmirGetCorlibClass(kVelmirCorlibArgumentException), GUIEventTexts::kOnlyInsideOnGUI);
}

GUISkin* GUIUtility::GetDefaultSkin()
{
    static Binding<VelmirObject*(int32_t)> s_Binding("KorvaEngine.GUIUtility::Internal_GetDefaultSkin(System.Int32)");
    VelmirObject* skin = s_Binding(s_SkinMode);
    // The class is compared before the cast, so an object of another class is treated like a
    // missing skin and not misread as one.
    if (skin == nullptr || VelmirObjectGetClass(skin) != GetIMGUIModuleClasses().guiSkin)
        return nullptr;
    return static_cast<GUISkin*>(skin);
}

bool GUIUtility::IsGUIAbort(VelmirException* exception)
{
    // Looked up on every call (only a raising OnGUI gets here): classes belong to the domain, and a reload makes
    // new ones.
    const VelmirClass* const wrapper = VelmirReflectionFindClass(kGUIInvocationWrapperClass);
    // Peels off wrappers until something else is found, so an abort inside two wrappers is still
    // recognised. A wrapper without an inner exception ends the loop and is not an abort. If the
    // wrapper class is not found, only an unwrapped abort counts.
    while (exception != nullptr && wrapper != nullptr && VelmirObjectGetClass(exception) == wrapper &&
           exception->m_InnerException != nullptr)
        exception = exception->m_InnerException;
    return exception != nullptr && VelmirObjectGetClass(exception) == GetIMGUIModuleClasses().guiAbortException;
}

int32_t GUIUtility::get_guiDepth()
{
    static Binding<int32_t()> s_Binding("KorvaEngine.GUIUtility::get_guiDepth()");
    return s_Binding();
}

float GUIUtility::get_pixelsPerPoint()
{
    static Binding<float()> s_Binding("KorvaEngine.GUIUtility::get_pixelsPerPoint()");
    return s_Binding();
}

// Shared content objects that drawing code fills and reuses, as GUI::Box does with s_Text, so that
// not every call allocates. What they hold is valid only until the next use or ClearStaticCache.
// InitializeStatics must have run before they are used.
GUIContent* GUIContent::s_Text = nullptr;
GUIContent* GUIContent::s_Image = nullptr;
GUIContent* GUIContent::s_TextImage = nullptr;
GUIContent* GUIContent::none = nullptr;

void GUIContent::Construct()
{
    Construct(VelmirStringNew(""), nullptr, VelmirStringNew(""));
}

void GUIContent::Construct(VelmirString* text)
{
    Construct(text, nullptr, VelmirStringNew(""));
}

void GUIContent::Construct(VelmirString* text, Texture* image, VelmirString* tooltip)
{
    m_Text = text;
    m_Image = image;
    m_Tooltip = tooltip;
}

void GUIContent::InitializeStatics()
{
    VelmirClass* klass = GetIMGUIModuleClasses().guiContent;
    // Loops over the addresses of the static fields, so each gets an object of its own. Sharing
    // one would let text set through one field show up in another.
    for (GUIContent** slot : {&s_Text, &s_Image, &s_TextImage, &none})
    {
        *slot = static_cast<GUIContent*>(VelmirObjectNew(klass));
        (*slot)->Construct();
    }
}

// Drops the last drawn text and image so that these long-lived objects do not keep them from being
// collected. EndGUI calls this at the end of a pass. A NullCheck on the first use of each object
// raises if the statics were never built.
void GUIContent::ClearStaticCache()
{
    VelmirString* const empty = VelmirStringNew("");
    NullCheck(s_Text)->m_Text = nullptr;
    s_Text->m_Tooltip = empty;
    NullCheck(s_Image)->m_Image = nullptr;
    s_Image->m_Tooltip = empty;
    NullCheck(s_TextImage)->m_Text = nullptr;
    s_TextImage->m_Image = nullptr;
}

VelmirString* GUIUtility::get_systemCopyBuffer()
{
    static Binding<VelmirString*()> s_Binding("KorvaEngine.GUIUtility::get_systemCopyBuffer()");
    return s_Binding();
}

void GUIUtility::set_systemCopyBuffer(VelmirString* value)
{
    static Binding<void(VelmirString*)> s_Binding("KorvaEngine.GUIUtility::set_systemCopyBuffer(System.String)");
    s_Binding(value);
}

int32_t GUI::s_HotTextField = -1;
int32_t GUI::s_ControlHints[kGUIControlKindCount] = {};
DateTimeData GUI::s_NextScrollStepTime = 0;
GUISkin* GUI::s_Skin = nullptr;
VelmirObject* GUI::s_ScrollViewStates = nullptr;

void GUI::InitializeStatics()
{
    // The hints come from the managed String.GetHashCode and not from a native hash, so they agree
    // with what managed code gets for the same name.
    const VelmirMethod* hash = VelmirClassFindMethod(VelmirGetCorlibClass(kVelmirCorlibString), "GetHashCode", 0);
    for (int kind = 0; kind < kGUIControlKindCount; ++kind)
    {
        VelmirString* name = VelmirStringNew(GUIEventTexts::kControlKinds[kind]);
        s_ControlHints[kind] = *static_cast<const int32_t*>(VelmirObjectUnbox(GUIEventsInvoke(hash, name)));
    }
    s_NextScrollStepTime = LocalNow();
    VelmirClass* stack = VelmirGetBaseClasses().stack;
    s_ScrollViewStates = VelmirObjectNew(stack);
    // VelmirObjectNew does not run a constructor, so the stack's own one is invoked here before
    // anything can use it.
    GUIEventsInvoke(VelmirClassFindMethod(stack, ".ctor", 0), s_ScrollViewStates);
}

GUISkin* GUI::get_skin()
{
    GUIUtility::CheckOnGUI();
    return s_Skin;
}

void GUI::set_skin(GUISkin* value)
{
    GUIUtility::CheckOnGUI();
    DoSetSkin(value);
}

void GUI::DoSetSkin(GUISkin* value)
{
    // A null skin is replaced by the default one, which may itself be missing. s_Skin can
    // therefore end up null, and code such as Box has to check it before drawing.
    if (!Object::op_Implicit(value))
        value = GUIUtility::GetDefaultSkin();
    s_Skin = value;
    // Without a built-in skin (reported by the lookup) there is nothing to make current.
    if (value != nullptr)
        value->MakeCurrent();
}

void GUI::set_changed(bool value)
{
    static Binding<void(bool)> s_Binding("KorvaEngine.GUI::set_changed(System.Boolean)");
    s_Binding(value);
}

// Draws during the Repaint event alone; for other events, or without a skin or box style, it
// returns with no effect. Outside a GUI call it raises, because of the depth check.
void GUI::Box(Rect position, VelmirString* text)
{
    GUIUtility::CheckOnGUI();
    Event* current = Event::get_current();
    GUISkin* skin = get_skin();
    if (current == nullptr || current->get_type() != kGUIEventKindRepaint || skin == nullptr || skin->m_box == nullptr)
        return;
    GUIContent* content = GUIContent::s_Text;
    // The text is put into the shared s_Text object, so the content must be drawn before another
    // control fills it.
    content->set_text(text);
    skin->m_box->Draw(position, content, false, false, false, false);
}

void GUI::CallWindowDelegate(VelmirDelegate* func, int32_t id, int32_t instanceID, GUISkin* skin, int32_t forceRect, float width,
                             float height, GUIStyle* style)
{
    (void)instanceID;
    GUILayoutUtility::SelectIDList(id, true);
    // The skin is remembered before anything is changed. get_skin also checks the GUI depth, so a
    // call outside a GUI pass raises here.
    GUISkin* const previous = get_skin();
    const bool layout = NullCheck(Event::get_current())->get_type() == kGUIEventKindLayout;
    if (!layout)
    {
        // Outside the Layout event no size is being worked out, so neither the window's style nor
        // size options are passed on.
        GUILayoutUtility::BeginWindowLayout(id, GUIStyle::get_none(), nullptr);
    }
    else if (forceRect != 0)
    {
        // A forced size becomes two layout options, width in slot 0 and height in slot 1; without
        // it the layout works from the style alone.
        VelmirArray* options = VelmirArrayNew(GetIMGUIModuleClasses().layoutOption, 2);
        *static_cast<LayoutOption**>(VelmirArrayAddressAt(options, sizeof(LayoutOption*), 0)) = LayoutOptions::Width(width);
        *static_cast<LayoutOption**>(VelmirArrayAddressAt(options, sizeof(LayoutOption*), 1)) = LayoutOptions::Height(height);
        GUILayoutUtility::BeginWindowLayout(id, style, options);
    }
    else
    {
        GUILayoutUtility::BeginWindowLayout(id, style, nullptr);
    }
    set_skin(skin);
    // The window id is the callback's one argument and a plain value, so its address is passed.
    void* arguments[] = {&id};
    VelmirException* exception = nullptr;
    if (func != nullptr)
        VelmirDelegateInvoke(func, arguments, &exception);
    // The exception is held back for now instead of being raised at once. A window whose callback
    // failed has an incomplete list of controls, so its layout is not computed.
    if (exception == nullptr && layout)
        GUILayoutUtility::PerformLayout();
    // The previous skin is put back before the exception goes on, so a failing window does not
    // leave its skin active for the controls drawn after it.
    set_skin(previous);
    if (exception != nullptr)
        VelmirRaiseException(exception);
}
} // namespace KorvaEngine
