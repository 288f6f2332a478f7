// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Managed/KorvaEngine/CoreModule/Screen.h"

#include "Managed/KorvaEngine/CoreModule/Application.h"
#include "Managed/KorvaEngine/CoreModule/Binding.h"
#include "Managed/KorvaEngine/CoreModule/CoreModule.h"
#include "Platform/Velmir/VelmirException.h"
#include "Platform/Velmir/VelmirGC.h"

namespace KorvaEngine
{
// Gives script code the screen's size and density, screenshots and the on-screen keyboard, through
// engine bindings held in function-local statics. A keyboard lives in two halves: the managed
// object, and a native one whose pointer Construct stores in m_Ptr. Open creates both, the
// accessors then work through the managed object, and Destroy releases the native half, either
// when called directly or from Finalize.
bool TouchScreenKeyboard::s_HideInput = false;

int32_t Screen::get_width()
{
    static Binding<int32_t()> s_Binding("KorvaEngine.Screen::get_width()");
    return s_Binding();
}

int32_t Screen::get_height()
{
    static Binding<int32_t()> s_Binding("KorvaEngine.Screen::get_height()");
    return s_Binding();
}

float Screen::get_dpi()
{
    static Binding<float()> s_Binding("KorvaEngine.Screen::get_dpi()");
    return s_Binding();
}

void ScreenCapture::CaptureScreenshot(VelmirString* fileName, int32_t superSize)
{
    static Binding<void(VelmirString*, int32_t, int32_t)> s_Binding(
        "KorvaEngine.ScreenCapture::CaptureScreenshot(System.String,System.Int32,KorvaEngine.ScreenCapture/"
        "StereoScreenCaptureMode)");
    // The stereo mode is fixed here, so callers choose only the file name and the scale.
    s_Binding(fileName, superSize, kStereoLeftEye);
}

void TouchScreenKeyboard::Construct(VelmirString* text, int32_t keyboardType, bool autocorrection, bool multiline, bool secure,
                                    bool alert, VelmirString* textPlaceholder, int32_t characterLimit)
{
    static Binding<void*(TouchScreenKeyboardConstructorArguments*, VelmirString*, VelmirString*)> s_Create(
        "KorvaEngine.TouchScreenKeyboard::TouchScreenKeyboard_InternalConstructorHelper("
        "KorvaEngine.TouchScreenKeyboard_InternalConstructorHelperArguments&,System.String,System.String)");
    // The braces zero the whole block first, so a field not assigned below reaches the engine as
    // 0. The two strings are not part of it and travel as separate arguments.
    TouchScreenKeyboardConstructorArguments arguments{};
    // The block stores the type unsigned, so a negative value would wrap: -1 becomes 4294967295.
    arguments.keyboardType = static_cast<uint32_t>(keyboardType);
    arguments.autocorrection = autocorrection ? 1u : 0u;
    arguments.multiline = multiline ? 1u : 0u;
    arguments.secure = secure ? 1u : 0u;
    arguments.alert = alert ? 1u : 0u;
    arguments.characterLimit = characterLimit;
    m_Ptr = s_Create(&arguments, text, textPlaceholder);
}

TouchScreenKeyboard* TouchScreenKeyboard::Open(VelmirString* text, int32_t keyboardType, bool autocorrection, bool multiline,
                                               bool secure, bool alert, VelmirString* textPlaceholder, int32_t characterLimit)
{
    // Allocation alone leaves the object without a native keyboard, so Construct has to follow
    // before the object is handed out.
    auto* keyboard = static_cast<TouchScreenKeyboard*>(VelmirObjectNew(GetCoreModuleClasses().touchScreenKeyboard));
    keyboard->Construct(text, keyboardType, autocorrection, multiline, secure, alert, textPlaceholder, characterLimit);
    return keyboard;
}

void TouchScreenKeyboard::Destroy()
{
    static Binding<void(void*)> s_Destroy("KorvaEngine.TouchScreenKeyboard::Internal_Destroy(System.IntPtr)");
    // The null check together with the reset below lets Destroy run twice, or run from the
    // finalizer after a direct call, without releasing the native keyboard a second time. The
    // binding takes the raw pointer here, where the accessors pass the managed object.
    if (m_Ptr != nullptr)
    {
        s_Destroy(m_Ptr);
        m_Ptr = nullptr;
    }
    // Reached with or without a native half; once it is released, the collector has no reason left
    // to call Finalize.
    VelmirGCSuppressFinalize(this);
}

void TouchScreenKeyboard::Finalize(VelmirObject* object)
{
    // System.Object's finalizer, which would run after this, does nothing.
    try
    {
        static_cast<TouchScreenKeyboard*>(object)->Destroy();
    }
    catch (const VelmirRaisedException& raised)
    {
        // A finalizer has no script caller to receive the exception, so it is reported as
        // unhandled here and does not unwind into the code that runs finalizers.
        VelmirUnhandledException(raised.GetException());
    }
}

bool TouchScreenKeyboard::get_isSupported()
{
    // Support is decided from the platform number alone: 11 gives true and 19 gives false. A
    // number not listed, such as 5, falls to the default and counts as unsupported, so a new
    // platform with a keyboard needs its own case.
    switch (Application::get_platform())
    {
    case 18:
    case 19:
    case 20:
        return false;
    case 8:
    case 11:
    case 31:
    case 32:
        return true;
    default:
        return false;
    }
}

VelmirString* TouchScreenKeyboard::get_text()
{
    static Binding<VelmirString*(TouchScreenKeyboard*)> s_Binding("KorvaEngine.TouchScreenKeyboard::get_text()");
    return s_Binding(this);
}

void TouchScreenKeyboard::set_text(VelmirString* value)
{
    static Binding<void(TouchScreenKeyboard*, VelmirString*)> s_Binding(
        "KorvaEngine.TouchScreenKeyboard::set_text(System.String)");
    s_Binding(this, value);
}

bool TouchScreenKeyboard::get_active()
{
    static Binding<bool(TouchScreenKeyboard*)> s_Binding("KorvaEngine.TouchScreenKeyboard::get_active()");
    return s_Binding(this);
}

void TouchScreenKeyboard::set_active(bool value)
{
    static Binding<void(TouchScreenKeyboard*, bool)> s_Binding("KorvaEngine.TouchScreenKeyboard::set_active(System.Boolean)");
    s_Binding(this, value);
}

int32_t TouchScreenKeyboard::get_status()
{
    static Binding<int32_t(TouchScreenKeyboard*)> s_Binding("KorvaEngine.TouchScreenKeyboard::get_status()");
    return s_Binding(this);
}

void TouchScreenKeyboard::set_characterLimit(int32_t value)
{
    static Binding<void(TouchScreenKeyboard*, int32_t)> s_Binding(
        "KorvaEngine.TouchScreenKeyboard::set_characterLimit(System.Int32)");
    s_Binding(this, value);
}

RangeInt TouchScreenKeyboard::get_selection()
{
    static Binding<void(int32_t*, int32_t*)> s_Binding(
        "KorvaEngine.TouchScreenKeyboard::GetSelection(System.Int32&,System.Int32&)");
    // The binding returns nothing and fills both ints through pointers. Starting from (0, 0) means
    // a call that writes neither yields an empty range at the start.
    RangeInt range(0, 0);
    s_Binding(&range.start, &range.length);
    return range;
}

void TouchScreenKeyboard::set_selection(RangeInt value)
{
    static Binding<void(int32_t, int32_t)> s_Binding("KorvaEngine.TouchScreenKeyboard::SetSelection(System.Int32,System.Int32)");
    // The second argument is a length, not an end position: a range with start 2 and length 3 is
    // sent as (2, 3), not (2, 5).
    s_Binding(value.start, value.length);
}
} // namespace KorvaEngine
