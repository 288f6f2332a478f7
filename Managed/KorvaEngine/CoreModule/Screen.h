// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// KorvaEngine.Screen (the screen manager's size and density through bindings), KorvaEngine.ScreenCapture (a request
// for a screenshot, taken natively at the end of the frame) and KorvaEngine.TouchScreenKeyboard
// (the platform's on-screen keyboard: one native keyboard object owned through a pointer, freed by Destroy or the
// finalizer; the text, activity, status and selection belong to the shell's one keyboard). Main thread.
#pragma once

#include <cstdint>

#include "Managed/KorvaEngine/CoreModule/RangeInt.h"
#include "Platform/Velmir/VelmirObject.h"

struct VelmirString;

namespace KorvaEngine
{
class Screen
{
public:
    static int32_t get_width();
    static int32_t get_height();
    static float get_dpi();
};

class ScreenCapture
{
public:
    /// KorvaEngine.ScreenCapture/StereoScreenCaptureMode; the left eye, the only mode on a single display.
    static constexpr int32_t kStereoLeftEye = 1;
    /// Asks the engine for a screenshot saved under `fileName` in the documents folder, `superSize` times the
    /// screen's size.
    static void CaptureScreenshot(VelmirString* fileName, int32_t superSize);
};

// TouchScreenKeyboard_InternalConstructorHelperArguments: six 32-bit fields in this order.
struct TouchScreenKeyboardConstructorArguments
{
    uint32_t keyboardType;
    uint32_t autocorrection;
    uint32_t multiline;
    uint32_t secure;
    uint32_t alert;
    int32_t characterLimit;
};
static_assert(sizeof(TouchScreenKeyboardConstructorArguments) == 24);

struct TouchScreenKeyboard : VelmirObject
{
    void* m_Ptr; // the native keyboard; zero once destroyed
    bool m_CanGetSelection;
    bool m_CanSetSelection;

    void Construct(VelmirString* text, int32_t keyboardType, bool autocorrection, bool multiline, bool secure, bool alert,
                   VelmirString* textPlaceholder, int32_t characterLimit);
    static TouchScreenKeyboard* Open(VelmirString* text, int32_t keyboardType, bool autocorrection, bool multiline, bool secure,
                                     bool alert, VelmirString* textPlaceholder, int32_t characterLimit);
    /// Frees the native keyboard once (a second call frees nothing); no finalization afterwards.
    void Destroy();
    /// Destroy; a raising binding is reported as unhandled, never thrown into the collector's pass.
    static void Finalize(VelmirObject* object);

    /// True for the platform values 8, 11, 31 and 32.
    static bool get_isSupported();
    static void set_hideInput(bool value) { s_HideInput = value; }

    VelmirString* get_text();
    void set_text(VelmirString* value);
    bool get_active();
    void set_active(bool value);
    int32_t get_status();
    void set_characterLimit(int32_t value);
    bool get_canGetSelection() { return m_CanGetSelection; }
    bool get_canSetSelection() { return m_CanSetSelection; }
    /// The engine's current selection (not this keyboard's).
    RangeInt get_selection();
    void set_selection(RangeInt value);

    static bool s_HideInput;
};
VELMIR_ASSERT_OFFSET(TouchScreenKeyboard, m_Ptr, 16)
} // namespace KorvaEngine
