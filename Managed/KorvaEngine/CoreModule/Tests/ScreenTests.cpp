// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Managed/KorvaEngine/CoreModule/Screen.h"

#include <string>
#include <vector>

#include "Managed/KorvaEngine/CoreModule/CoreModule.h"
#include "Managed/KorvaEngine/CoreModule/Tests/CoreModuleTestWorld.h"
#include "Platform/Velmir/VelmirInternalCall.h"
#include "Platform/Velmir/VelmirMetadata.h"
#include "Platform/Velmir/VelmirString.h"

namespace CoreModuleTests
{
namespace
{
using KorvaEngine::TouchScreenKeyboard;
using KorvaEngine::TouchScreenKeyboardConstructorArguments;

struct Created
{
    TouchScreenKeyboardConstructorArguments arguments;
    std::string text;
    std::string placeholder;
};
std::vector<Created> s_Created;
std::vector<void*> s_Destroyed;
int32_t s_Platform = 8;
int32_t s_SelectionStart = 0;
int32_t s_SelectionLength = 0;
// Only its address is used, as the native keyboard handle; the value plays no part.
int s_KeyboardObject = 0;

// Copies the argument block and both strings, so a record stays valid after the managed caller's
// own storage is gone. Every keyboard gets the same handle, so tests tell frees apart by their
// number and not by pointer.
void* CreateKeyboard(TouchScreenKeyboardConstructorArguments* arguments, VelmirString* text, VelmirString* placeholder)
{
    s_Created.push_back({*arguments, VelmirStringToUTF8(text), VelmirStringToUTF8(placeholder)});
    return &s_KeyboardObject;
}
void DestroyKeyboard(void* keyboard)
{
    s_Destroyed.push_back(keyboard);
}
int32_t GetPlatform()
{
    return s_Platform;
}
void GetSelection(int32_t* start, int32_t* length)
{
    *start = s_SelectionStart;
    *length = s_SelectionLength;
}
// Writes the variables that GetSelection reads, so a selection set through the managed class can
// be read back through it.
void SetSelection(int32_t start, int32_t length)
{
    s_SelectionStart = start;
    s_SelectionLength = length;
}
int32_t ScreenWidth()
{
    return 1334;
}
int32_t ScreenHeight()
{
    return 750;
}
float ScreenDpi()
{
    return 326.0f;
}
struct CaptureRequest
{
    std::string fileName;
    int32_t superSize;
    int32_t stereoMode;
};
std::vector<CaptureRequest> s_Captures;
// Takes three values although the managed method has two; the stereo mode is supplied on the
// managed side.
void CaptureScreenshot(VelmirString* fileName, int32_t superSize, int32_t stereoMode)
{
    s_Captures.push_back({VelmirStringToUTF8(fileName), superSize, stereoMode});
}

// Returns the first method with that name and does not tell overloads apart; null when the class
// has none.
const VelmirMethod* FindMethodNamed(const VelmirClass* klass, const char* name)
{
    // The iterator starts at null and is advanced by each VelmirClassGetMethods call, which
    // answers null at the end of the list.
    void* iterator = nullptr;
    while (const VelmirMethod* method = VelmirClassGetMethods(klass, &iterator))
        if (std::string(VelmirMethodGetName(method)) == name)
            return method;
    return nullptr;
}

class ScreenTest : public CoreModuleTest
{
protected:
    void SetUp() override
    {
        CoreModuleTest::SetUp();
        s_Created.clear();
        s_Destroyed.clear();
        s_Captures.clear();
        s_Platform = 8;
        VelmirAddInternalCall("KorvaEngine.TouchScreenKeyboard::TouchScreenKeyboard_InternalConstructorHelper",
                              reinterpret_cast<const void*>(&CreateKeyboard));
        VelmirAddInternalCall("KorvaEngine.TouchScreenKeyboard::Internal_Destroy",
                              reinterpret_cast<const void*>(&DestroyKeyboard));
        VelmirAddInternalCall("KorvaEngine.TouchScreenKeyboard::GetSelection", reinterpret_cast<const void*>(&GetSelection));
        VelmirAddInternalCall("KorvaEngine.TouchScreenKeyboard::SetSelection", reinterpret_cast<const void*>(&SetSelection));
        // get_isSupported asks for the platform through this call, which lets a test steer it by
        // changing s_Platform.
        VelmirAddInternalCall("KorvaEngine.Application::get_platform", reinterpret_cast<const void*>(&GetPlatform));
        VelmirAddInternalCall("KorvaEngine.Screen::get_width", reinterpret_cast<const void*>(&ScreenWidth));
        VelmirAddInternalCall("KorvaEngine.Screen::get_height", reinterpret_cast<const void*>(&ScreenHeight));
        VelmirAddInternalCall("KorvaEngine.Screen::get_dpi", reinterpret_cast<const void*>(&ScreenDpi));
        VelmirAddInternalCall("KorvaEngine.ScreenCapture::CaptureScreenshot", reinterpret_cast<const void*>(&CaptureScreenshot));
    }
};

TEST_F(ScreenTest, ScreenSizeAndDensityComeFromTheBindings)
{
    EXPECT_EQ(KorvaEngine::Screen::get_width(), 1334);
    EXPECT_EQ(KorvaEngine::Screen::get_height(), 750);
    EXPECT_EQ(KorvaEngine::Screen::get_dpi(), 326.0f);
}

TEST_F(ScreenTest, ACaptureRequestPassesNameAndSizeWithTheLeftEyeMode)
{
    VelmirClass* capture = KorvaEngine::GetCoreModuleClasses().screenCapture;
    ASSERT_NE(capture, nullptr);
    const VelmirMethod* method = FindMethodNamed(capture, "CaptureScreenshot");
    ASSERT_NE(method, nullptr);
    // Looks at the metadata as well: the managed method must show two parameters, even though the
    // binding receives three.
    EXPECT_EQ(VelmirMethodGetParamCount(method), 2);

    KorvaEngine::ScreenCapture::CaptureScreenshot(VelmirStringNew("shot.png"), 2);
    ASSERT_EQ(s_Captures.size(), 1u);
    EXPECT_EQ(s_Captures[0].fileName, "shot.png");
    EXPECT_EQ(s_Captures[0].superSize, 2);
    // The test never passes this value, so the 1 must come from the managed method itself.
    EXPECT_EQ(s_Captures[0].stereoMode, 1);
}

TEST_F(ScreenTest, TheConstructorPassesTypeAndFlagsAsThirtyTwoBitNumbersInOrder)
{
    // The flags alternate between true and false, so swapping two neighbours would show up as a 1
    // where a 0 is expected.
    TouchScreenKeyboard* keyboard =
        TouchScreenKeyboard::Open(VelmirStringNew("name"), 7, true, false, true, false, VelmirStringNew("your name"), 12);
    ASSERT_EQ(s_Created.size(), 1u);
    const TouchScreenKeyboardConstructorArguments& a = s_Created[0].arguments;
    EXPECT_EQ(a.keyboardType, 7u);
    EXPECT_EQ(a.autocorrection, 1u);
    EXPECT_EQ(a.multiline, 0u);
    EXPECT_EQ(a.secure, 1u);
    EXPECT_EQ(a.alert, 0u);
    EXPECT_EQ(a.characterLimit, 12);
    EXPECT_EQ(s_Created[0].text, "name");
    EXPECT_EQ(s_Created[0].placeholder, "your name");
    // The pointer returned by the constructor binding is what the keyboard keeps as its handle.
    EXPECT_EQ(keyboard->m_Ptr, &s_KeyboardObject);
    // Nothing sets the selection capabilities.
    EXPECT_FALSE(keyboard->get_canGetSelection());
    EXPECT_FALSE(keyboard->get_canSetSelection());
}

TEST_F(ScreenTest, DestroyingTwiceFreesOnceAndTheFinalizerFreesNothingMore)
{
    TouchScreenKeyboard* keyboard = TouchScreenKeyboard::Open(VelmirStringNew(""), 0, false, false, false, false, nullptr, 0);
    keyboard->Destroy();
    keyboard->Destroy();
    TouchScreenKeyboard::Finalize(keyboard);
    // Two Destroy calls and a finalizer leave a single entry. The first Destroy clears m_Ptr, and
    // the later calls find nothing to free.
    EXPECT_EQ(s_Destroyed, (std::vector<void*>{&s_KeyboardObject}));
    EXPECT_EQ(keyboard->m_Ptr, nullptr);

    // A keyboard that was never destroyed is freed by its finalizer.
    TouchScreenKeyboard* forgotten = TouchScreenKeyboard::Open(VelmirStringNew(""), 0, false, false, false, false, nullptr, 0);
    TouchScreenKeyboard::Finalize(forgotten);
    // One entry from the first keyboard plus one from this finalizer.
    EXPECT_EQ(s_Destroyed.size(), 2u);
}

TEST_F(ScreenTest, IsSupportedOnlyForItsPlatformValues)
{
    const struct
    {
        int32_t platform;
        bool supported;
    } kCases[] = {{8, true},   {11, true},  {31, true}, {32, true}, {18, false},
                  {19, false}, {20, false}, {0, false}, {7, false}, {-1, false}};
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.platform);
        // Changed between calls on purpose: the expected answers hold only if the platform is read
        // anew each time. SetUp puts 8 back for the next test.
        s_Platform = c.platform;
        EXPECT_EQ(TouchScreenKeyboard::get_isSupported(), c.supported);
    }
}

TEST_F(ScreenTest, TheSelectionIsTheEnginesCurrentOne)
{
    TouchScreenKeyboard* keyboard =
        TouchScreenKeyboard::Open(VelmirStringNew("abcdef"), 0, false, false, false, false, nullptr, 0);
    // Start 2 with length 3 covers "cde" and ends at 5, inside the six characters of the text.
    keyboard->set_selection(KorvaEngine::RangeInt(2, 3));
    EXPECT_EQ(s_SelectionStart, 2);
    EXPECT_EQ(s_SelectionLength, 3);
    const KorvaEngine::RangeInt selection = keyboard->get_selection();
    EXPECT_EQ(selection.start, 2);
    EXPECT_EQ(selection.length, 3);
}
} // namespace
} // namespace CoreModuleTests
