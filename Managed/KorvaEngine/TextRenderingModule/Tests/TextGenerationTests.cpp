// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The script text generation API over stand-in bindings that count the native work: the cached generation and
// what takes part in the settings comparison, preferred sizes, the settings validation for fonts that are not
// dynamic, destroyed fonts, the lazy lists, and the font texture-rebuilt event and callback.
#include "Managed/KorvaEngine/TextRenderingModule/TextGeneration.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Managed/KorvaEngine/CoreModule/CoreModule.h"
#include "Managed/KorvaEngine/CoreModule/DebugLog.h"
#include "Managed/KorvaEngine/CoreModule/Tests/CoreModuleTestWorld.h"
#include "Managed/KorvaEngine/TextRenderingModule/TextRenderingModule.h"
#include "Platform/Velmir/BaseLibrary/VelmirCollections.h"
#include "Platform/Velmir/BaseLibrary/VelmirDelegate.h"
#include "Platform/Velmir/VelmirArray.h"
#include "Platform/Velmir/VelmirCorlib.h"
#include "Platform/Velmir/VelmirInternalCall.h"
#include "Platform/Velmir/VelmirMetadata.h"
#include "Platform/Velmir/VelmirObject.h"
#include "Platform/Velmir/VelmirRegistration.h"
#include "Platform/Velmir/VelmirRuntime.h"
#include "Platform/Velmir/VelmirString.h"

using KorvaEngine::Font;
using KorvaEngine::TextGenerationSettings;
using KorvaEngine::TextGenerator;

namespace
{
// What the stand-in native generator received, and what it answers.
struct NativePopulate
{
    int32_t fontSize;
    int32_t fontStyle;
    bool bestFit;
    int32_t verticalOverflow;
    int32_t horizontalOverflow;
    float pivotY;
};
// One entry per native generation. Its size is how the tests distinguish a cached answer from new
// work.
std::vector<NativePopulate> s_Populated;
// Error bits that the fake generator reports. While it is 0, any error a test sees was added by
// the script side.
uint32_t s_NativeErrors = 0;
// One answer for all fonts, returned by FakeDynamic.
bool s_FontDynamic = true;
int32_t s_CharacterCount = 0;
int s_VertexFills = 0;
int s_Destroyed = 0;
// Log type and text of each message, in order.
std::vector<std::pair<int32_t, std::string>> s_TextLog;
std::vector<std::string> s_TextCalls;
// Only the address is used: it gives the generator a non-null native handle, which Dispose needs
// before it will destroy anything.
int s_NativeGenerator = 0;

void* FakeCreate()
{
    return &s_NativeGenerator;
}
void FakeDestroy(void*)
{
    ++s_Destroyed;
}
// Parameters are matched by position with the binding in TextGenerator::PopulateInternal, so the
// unnamed ones must stay in place. Vertical overflow comes before horizontal; swapping the two
// would still compile, as both are int32_t.
bool FakePopulate(TextGenerator*, VelmirString*, Font*, KorvaEngine::Color*, int32_t fontSize, float, float, int32_t fontStyle,
                  bool, bool bestFit, int32_t, int32_t, int32_t verticalOverflow, int32_t horizontalOverflow, bool, int32_t,
                  float, float, float, float pivotY, bool, bool, uint32_t* errors)
{
    s_Populated.push_back({fontSize, fontStyle, bestFit, verticalOverflow, horizontalOverflow, pivotY});
    *errors = s_NativeErrors;
    // PopulateInternal ignores this result and goes by the error bits alone.
    return true;
}
void FakeRectExtents(TextGenerator*, KorvaEngine::Rect* out)
{
    // Width and height differ, so a preferred-size query that read the wrong one would fail.
    out->m_Width = 120.0f;
    out->m_Height = 30.0f;
}
int32_t FakeCharacterCount(TextGenerator*)
{
    return s_CharacterCount;
}
// Counts the request and leaves the list as it is; the tests look at how often it is filled, not
// at its content.
void FakeGetVertices(TextGenerator*, VelmirObject*)
{
    ++s_VertexFills;
}
bool FakeDynamic(Font*)
{
    return s_FontDynamic;
}
// Takes the default logger's place during a test, recording what script code logs.
struct TextLogRecorder : VelmirObject
{
    // The logger hands a message over as the format "{0}" with the message as its one argument.
    void LogFormat(int32_t type, KorvaEngine::Object*, VelmirString* format, VelmirArray* arguments)
    {
        // Format and argument are joined, so a message is stored as "{0} text". The tests
        // therefore search for a part of the text instead of comparing all of it.
        std::string text = VelmirStringToUTF8(format);
        if (arguments != nullptr && VelmirArrayGetLength(arguments) > 0)
            text +=
                " " + VelmirStringToUTF8(*static_cast<VelmirString**>(VelmirArrayAddressAt(arguments, sizeof(VelmirObject*), 0)));
        s_TextLog.emplace_back(type, text);
    }
    void LogException(VelmirException*, KorvaEngine::Object*) {}
};
VelmirClass* s_TextLogRecorderClass = nullptr;

// Listeners of the texture-rebuilt event and callback, as script code would subscribe them.
struct TextListener : VelmirObject
{
    // Records a different word for a null or destroyed font, so the expected "first" also proves
    // that a live font was passed through the delegate.
    static void First(Font* font)
    {
        s_TextCalls.push_back(font != nullptr && font->m_CachedPtr != nullptr ? "first" : "first, no font");
    }
    static void Second(Font*) { s_TextCalls.push_back("second"); }
    // Takes no argument, unlike the two event listeners, because it is bound to the font's own
    // callback type.
    static void Own() { s_TextCalls.push_back("own"); }
};
VelmirClass* s_TextListenerClass = nullptr;

// Declares the listener and recorder classes when the test assembly is loaded. It uses classes of
// the text and core modules, so those have to be available by then.
void LoadTextTestTypes(VelmirImage* image)
{
    const KorvaEngine::TextRenderingModuleClasses& text = KorvaEngine::GetTextRenderingModuleClasses();
    const VelmirType* voidType = VelmirCorlibType(kVelmirCorlibVoid);
    const VelmirType* fontType = VelmirClassGetType(text.font);
    s_TextListenerClass =
        VelmirImageAddClass(image, {.nameSpace = "Tests", .name = "TextListener", .size = sizeof(TextListener)});
    // TextMethodOf finds these methods by the names given here, and the declared parameters must
    // agree with the C++ functions.
    VelmirClassBuilder(s_TextListenerClass)
        .Method<&TextListener::First>("First", voidType, {{fontType, "font"}})
        .Method<&TextListener::Second>("Second", voidType, {{fontType, "font"}})
        .Method<&TextListener::Own>("Own", voidType, {});
    const KorvaEngine::CoreModuleClasses& core = KorvaEngine::GetCoreModuleClasses();
    const VelmirType* objectType = VelmirClassGetType(core.object);
    s_TextLogRecorderClass =
        VelmirImageAddClass(image, {.nameSpace = "Tests", .name = "TextLogRecorder", .size = sizeof(TextLogRecorder)});
    // The parameters are declared in the order of the C++ method: type, context, format,
    // arguments. Implementing the log handler interface is what lets an instance take the logger's
    // handler slot.
    VelmirClassBuilder(s_TextLogRecorderClass)
        .Method<&TextLogRecorder::LogFormat>(
            "LogFormat", voidType,
            {{VelmirClassGetType(core.logType), "logType"},
             {objectType, "context"},
             {VelmirCorlibType(kVelmirCorlibString), "format"},
             {VelmirClassGetType(VelmirArrayClassGet(VelmirGetCorlibClass(kVelmirCorlibObject), 1)), "args"}})
        .Method<&TextLogRecorder::LogException>(
            "LogException", voidType, {{VelmirCorlibType(kVelmirCorlibException), "exception"}, {objectType, "context"}})
        .Implements(core.iLogHandler);
}

// Returns the first method with the given name, without regard to parameters, or null if there is
// none. Names in the test classes must therefore be unique within a class.
const VelmirMethod* TextMethodOf(VelmirClass* klass, const char* name)
{
    // The runtime keeps its position in this pointer between calls; null starts from the first
    // method.
    void* iterator = nullptr;
    while (const VelmirMethod* method = VelmirClassGetMethods(klass, &iterator))
        if (std::strcmp(VelmirMethodGetName(method), name) == 0)
            return method;
    return nullptr;
}

class TextGenerationTest : public CoreModuleTests::CoreModuleTest
{
protected:
    // Loads the text module, then the test types that refer to it, installs the fakes and the log
    // recorder, and only then builds a generator.
    void SetUp() override
    {
        KorvaEngine::RegisterTextRenderingModuleAssembly();
        CoreModuleTest::SetUp();
        ASSERT_NE(VelmirDomainAssemblyOpen(VelmirDomainGet(), KorvaEngine::kTextRenderingModuleAssembly), nullptr);
        // The flag is static because the registration outlasts a single test, whereas the assembly
        // is opened again for each one.
        static bool registered = false;
        if (!registered)
        {
            VelmirRegisterAssembly("TextGenerationTests.dll", &LoadTextTestTypes);
            registered = true;
        }
        ASSERT_NE(VelmirDomainAssemblyOpen(VelmirDomainGet(), "TextGenerationTests.dll"), nullptr);
        // Has to come before _ctor below, which calls Internal_Create.
        VelmirAddInternalCall("KorvaEngine.TextGenerator::Internal_Create", reinterpret_cast<const void*>(&FakeCreate));
        VelmirAddInternalCall("KorvaEngine.TextGenerator::Internal_Destroy", reinterpret_cast<const void*>(&FakeDestroy));
        VelmirAddInternalCall("KorvaEngine.TextGenerator::Populate_Internal_Injected",
                              reinterpret_cast<const void*>(&FakePopulate));
        VelmirAddInternalCall("KorvaEngine.TextGenerator::get_rectExtents_Injected",
                              reinterpret_cast<const void*>(&FakeRectExtents));
        VelmirAddInternalCall("KorvaEngine.TextGenerator::get_characterCount",
                              reinterpret_cast<const void*>(&FakeCharacterCount));
        VelmirAddInternalCall("KorvaEngine.TextGenerator::GetVerticesInternal", reinterpret_cast<const void*>(&FakeGetVertices));
        VelmirAddInternalCall("KorvaEngine.Font::get_dynamic", reinterpret_cast<const void*>(&FakeDynamic));
        m_Logger = KorvaEngine::DebugLog::get_logger();
        // Kept for TearDown, so that later tests log through the original handler again.
        m_PreviousHandler = m_Logger->m_LogHandler;
        m_Logger->m_LogHandler = VelmirObjectNew(s_TextLogRecorderClass);
        s_Populated.clear();
        s_NativeErrors = 0;
        s_FontDynamic = true;
        s_CharacterCount = 0;
        s_VertexFills = 0;
        s_Destroyed = 0;
        s_TextLog.clear();
        s_TextCalls.clear();
        // The event is a static field, so a listener left by an earlier test would otherwise still
        // be called.
        Font::textureRebuilt = nullptr;
        m_Font = static_cast<Font*>(NewLiveWrapper(Classes().font));
        m_Generator = static_cast<TextGenerator*>(VelmirObjectNew(Classes().textGenerator));
        // Run by hand, because VelmirObjectNew is used here only to obtain the object; this call
        // creates the native handle and the three lists.
        m_Generator->_ctor();
        m_Text = VelmirStringNew("Score 12");
    }
    // Puts back the logger's handler and empties the static event before the base class takes down
    // its world, so neither keeps pointing at objects of this test.
    void TearDown() override
    {
        m_Logger->m_LogHandler = m_PreviousHandler;
        Font::textureRebuilt = nullptr;
        CoreModuleTest::TearDown();
    }
    const KorvaEngine::TextRenderingModuleClasses& Classes() { return KorvaEngine::GetTextRenderingModuleClasses(); }
    // A request that is valid for a dynamic font. Fields not set here are zero, so both overflow
    // modes and the style are 0 and best fit is off; several tests rely on that.
    TextGenerationSettings Settings() const
    {
        TextGenerationSettings settings{};
        settings.font = m_Font;
        settings.color = KorvaEngine::Color(0.5f, 0.25f, 1.0f, 1.0f);
        settings.fontSize = 14;
        settings.lineSpacing = 1.0f;
        settings.scaleFactor = 1.0f;
        settings.generationExtents = KorvaEngine::Vector2(400.0f, 80.0f);
        settings.pivot = KorvaEngine::Vector2(0.5f, 0.5f);
        return settings;
    }
    // Makes a new delegate on each call, with no target because the listeners are static. Two
    // calls with one name give separate but equal delegates.
    VelmirDelegate* FontAction(const char* method)
    {
        return VelmirDelegateCreate(Classes().fontAction, nullptr, TextMethodOf(s_TextListenerClass, method));
    }

    KorvaEngine::Logger* m_Logger = nullptr;
    VelmirObject* m_PreviousHandler = nullptr;
    Font* m_Font = nullptr;
    TextGenerator* m_Generator = nullptr;
    VelmirString* m_Text = nullptr;
};
} // namespace

TEST_F(TextGenerationTest, RecordsKeepTheEngineLayouts)
{
    EXPECT_EQ(VelmirClassValueSize(Classes().uiVertex), 76u);
    EXPECT_EQ(VelmirClassValueSize(Classes().uiCharInfo), 12u);
    EXPECT_EQ(VelmirClassValueSize(Classes().uiLineInfo), 16u);
    EXPECT_EQ(VelmirClassValueSize(Classes().textGenerationSettings), 96u);
    // The simple vertex must have its normal and tangent set, opaque alpha, and zeros in what
    // get_simpleVert leaves alone, such as uv0.
    const KorvaEngine::UIVertex vertex = KorvaEngine::UIVertex::get_simpleVert();
    EXPECT_EQ(vertex.normal.z, -1.0f);
    EXPECT_EQ(vertex.tangent.x, 1.0f);
    EXPECT_EQ(vertex.tangent.w, -1.0f);
    EXPECT_EQ(vertex.color.a, 255);
    EXPECT_EQ(vertex.uv0.x, 0.0f);
}

// Follows the number of native generations: 1 after two matching requests, 2 after a pivot change,
// 3 after a text change and 4 after Invalidate.
TEST_F(TextGenerationTest, EqualSettingsReuseTheLastGeneration)
{
    TextGenerationSettings settings = Settings();
    EXPECT_TRUE(m_Generator->Populate(m_Text, settings));
    settings.color.r += 1e-8f;
    settings.generateOutOfBounds = true; // takes no part in the comparison
    // A separate string object with the same characters, so the reuse must rest on the text and
    // not on the pointer.
    EXPECT_TRUE(m_Generator->Populate(VelmirStringNew("Score 12"), settings));
    EXPECT_EQ(s_Populated.size(), 1u);

    settings.pivot.y = 0.51f;
    EXPECT_TRUE(m_Generator->Populate(m_Text, settings));
    ASSERT_EQ(s_Populated.size(), 2u);
    EXPECT_FLOAT_EQ(s_Populated[1].pivotY, 0.51f);
    EXPECT_TRUE(m_Generator->Populate(VelmirStringNew("Score 13"), settings));
    EXPECT_EQ(s_Populated.size(), 3u);
    // Text and settings stay the same as in the previous request; only the invalidation can cause
    // the fourth generation.
    m_Generator->Invalidate();
    EXPECT_TRUE(m_Generator->Populate(VelmirStringNew("Score 13"), settings));
    EXPECT_EQ(s_Populated.size(), 4u);
}

// Preferred-size queries go through the same one-entry cache as Populate, under modified settings.
// They can reuse their own result but displace that of an ordinary request.
TEST_F(TextGenerationTest, APreferredSizeQueryStoresItsOwnSettings)
{
    const TextGenerationSettings settings = Settings();
    EXPECT_EQ(m_Generator->GetPreferredWidth(m_Text, settings), 120.0f);
    ASSERT_EQ(s_Populated.size(), 1u);
    EXPECT_EQ(s_Populated[0].horizontalOverflow, 1);
    EXPECT_EQ(s_Populated[0].verticalOverflow, 1);
    // Modified in the same way as the first query, so it matches the stored settings and costs no
    // native work.
    EXPECT_EQ(m_Generator->GetPreferredWidth(m_Text, settings), 120.0f);
    EXPECT_EQ(s_Populated.size(), 1u);
    // The caller's overflow modes are 0 while the stored ones are 1, so the text is generated
    // again.
    EXPECT_TRUE(m_Generator->Populate(m_Text, settings));
    ASSERT_EQ(s_Populated.size(), 2u);
    EXPECT_EQ(s_Populated[1].horizontalOverflow, 0);
    // Sets the vertical mode to 1 and asks for updated bounds, which differs from the plain
    // request before it: a third generation.
    EXPECT_EQ(m_Generator->GetPreferredHeight(m_Text, settings), 30.0f);
    EXPECT_EQ(s_Populated.size(), 3u);
}

// Size 14, style 2 and best fit are all refused for such a font, so the native side must receive
// 0, 0 and false. s_NativeErrors is 0, so the failure comes from the corrections alone.
TEST_F(TextGenerationTest, AFontThatIsNotDynamicGeneratesAtItsOwnSizeAndReportsTheOverride)
{
    s_FontDynamic = false;
    TextGenerationSettings settings = Settings();
    settings.fontStyle = 2;
    settings.resizeTextForBestFit = true;
    EXPECT_FALSE(m_Generator->PopulateWithErrors(m_Text, settings, nullptr));
    ASSERT_EQ(s_Populated.size(), 1u);
    EXPECT_EQ(s_Populated[0].fontSize, 0);
    EXPECT_EQ(s_Populated[0].fontStyle, 0);
    EXPECT_FALSE(s_Populated[0].bestFit);
    // Two warnings (size and style, best fit), then both errors.
    ASSERT_EQ(s_TextLog.size(), 4u);
    // In this log 2 is the type of a warning and 0 that of an error. The warnings come first
    // because validation runs before PopulateWithErrors looks at the result.
    EXPECT_EQ(s_TextLog[0].first, 2);
    EXPECT_NE(s_TextLog[0].second.find("only supported for dynamic fonts"), std::string::npos);
    EXPECT_EQ(s_TextLog[2].first, 0);
    EXPECT_NE(s_TextLog[2].second.find("size cannot be changed"), std::string::npos);
    EXPECT_NE(s_TextLog[3].second.find("style cannot be changed"), std::string::npos);
    // The stored settings are the caller's, so the same request is answered from the cache.
    EXPECT_FALSE(m_Generator->PopulateWithErrors(m_Text, settings, nullptr));
    // The errors are remembered together with the generation, so the repeated request still
    // returns false.
    EXPECT_EQ(s_Populated.size(), 1u);
}

// The wrapper pointer remains valid while its native pointer is null. Size 14 would normally draw
// a warning for a font that is not dynamic, but without a live font there must be neither a
// warning nor a native call.
TEST_F(TextGenerationTest, ADestroyedFontFailsSilentlyWithoutNativeWork)
{
    m_Font->m_CachedPtr = nullptr;
    s_FontDynamic = false;
    EXPECT_FALSE(m_Generator->PopulateWithErrors(m_Text, Settings(), nullptr));
    EXPECT_TRUE(s_Populated.empty());
    EXPECT_TRUE(s_TextLog.empty());
    EXPECT_EQ(m_Generator->m_LastValid, static_cast<uint32_t>(KorvaEngine::kTextGenerationNoFont));
}

TEST_F(TextGenerationTest, ListsFillLazilyAndEmptyGenerationsHaveNoVisibleCharacter)
{
    // Nothing has been generated, so the native count is 0 and the visible count is 0 - 1.
    EXPECT_EQ(m_Generator->get_characterCountVisible(), -1);
    EXPECT_TRUE(m_Generator->Populate(m_Text, Settings()));
    VelmirList* vertices = m_Generator->get_verts();
    // The second read returns the same list and must not fill it again.
    EXPECT_EQ(m_Generator->get_verts(), vertices);
    EXPECT_EQ(s_VertexFills, 1);
    // Four vertices for each character of the initial capacity plus one more character; the
    // backing array may be larger.
    EXPECT_GE(VelmirArrayGetLength(vertices->_items), static_cast<uintptr_t>((TextGenerator::kDefaultInitialCapacity + 1) * 4));
    // Without this the identical request would be served from the cache, and the vertex list would
    // keep its filled mark.
    m_Generator->Invalidate();
    EXPECT_TRUE(m_Generator->Populate(m_Text, Settings()));
    m_Generator->get_verts();
    EXPECT_EQ(s_VertexFills, 2);
    m_Generator->Dispose();
    // The second call finds a null handle and does nothing, so the native generator is destroyed
    // once.
    m_Generator->Dispose();
    EXPECT_EQ(s_Destroyed, 1);
}

// Expects event listeners in the order they were added, then the font's callback. It also covers
// removing a listener and passing a null font.
TEST_F(TextGenerationTest, TextureRebuiltCallsTheStaticEventBeforeTheFontsOwnCallback)
{
    Font::add_textureRebuilt(FontAction("First"));
    Font::add_textureRebuilt(FontAction("Second"));
    m_Font->m_FontTextureRebuildCallback =
        VelmirDelegateCreate(Classes().fontTextureRebuildCallback, nullptr, TextMethodOf(s_TextListenerClass, "Own"));
    Font::InvokeTextureRebuilt_Internal(m_Font);
    EXPECT_EQ(s_TextCalls, (std::vector<std::string>{"first", "second", "own"}));

    s_TextCalls.clear();
    // The delegate passed here is not the object that was added, so removal works by equal target
    // and method.
    Font::remove_textureRebuilt(FontAction("First"));
    Font::InvokeTextureRebuilt_Internal(m_Font);
    EXPECT_EQ(s_TextCalls, (std::vector<std::string>{"second", "own"}));

    s_TextCalls.clear();
    // The event still runs for a null font, so "second" is recorded before the exception. The
    // font's own callback cannot be reached.
    const std::optional<CoreModuleTests::Raised> raised =
        CoreModuleTests::CatchManaged([] { Font::InvokeTextureRebuilt_Internal(nullptr); });
    ASSERT_TRUE(raised.has_value());
    EXPECT_EQ(raised->className, "System.NullReferenceException");
    EXPECT_EQ(s_TextCalls, (std::vector<std::string>{"second"}));
}
