// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The script Font and TextGenerator over the engine's real bindings and a DejaVu dynamic font: generation through
// the native generator, the font queries, the list bindings' argument errors, and the texture-rebuilt call into
// script code. A world of its own: the scripting runtime starts with the text assembly and bindings registered.
#include "Modules/TextRendering/ScriptBindings/TextRenderingBindings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Managed/KorvaEngine/CoreModule/CoreModule.h"
#include "Managed/KorvaEngine/TextRenderingModule/TextGeneration.h"
#include "Managed/KorvaEngine/TextRenderingModule/TextRenderingModule.h"
#include "Modules/TextRendering/Public/FreeTypeFaces.h"
#include "Modules/TextRendering/Tests/TextTestSupport.h"
#include "Modules/TextRendering/TextRenderingModule.h"
#include "Platform/Velmir/BaseLibrary/VelmirCollections.h"
#include "Platform/Velmir/BaseLibrary/VelmirDelegate.h"
#include "Platform/Velmir/VelmirCorlib.h"
#include "Platform/Velmir/VelmirException.h"
#include "Platform/Velmir/VelmirMetadata.h"
#include "Platform/Velmir/VelmirObject.h"
#include "Platform/Velmir/VelmirRegistration.h"
#include "Platform/Velmir/VelmirRuntime.h"
#include "Platform/Velmir/VelmirString.h"
#include "Runtime/BaseClasses/GameManagerTable.h"
#include "Runtime/BaseClasses/ObjectModelRegistration.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/ShaderKeywords.h"
#include "Runtime/GfxDevice/ShaderPropertyNames.h"
#include "Runtime/GfxDevice/ShaderTags.h"
#include "Runtime/Graphics/Textures/Texture.h"
#include "Runtime/Graphics/Textures/Texture2D.h"
#include "Runtime/ScriptComponents/ModuleScriptingClasses.h"
#include "Runtime/ScriptComponents/ScriptAssemblyManager.h"
#include "Runtime/ScriptComponents/ScriptingRootDomain.h"
#include "Runtime/Scripting/ScriptingClassRegistration.h"
#include "Runtime/Scripting/ScriptingWrapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Utilities/RuntimeInitCleanup.h"

using KorvaEngine::TextGenerationSettings;
using KorvaEngine::TextGenerator;

namespace
{
// Calls the script-side Font and TextGenerator and checks what comes back from the native objects
// behind them. TextBindingsEnvironment brings up the type registry, the assemblies and the
// scripting runtime once for the whole program; the fixture then builds a native font, its
// texture, a script wrapper and a generator for each test. Rebuild notifications travel from the
// native font to a script delegate, whose listener appends to this list. SetUp empties the list,
// so a test sees only its own calls.
std::vector<std::string> s_BindingCalls;

// A script listener of the texture-rebuilt event.
struct TextBindingListener : VelmirObject
{
    // Static, so the delegate needs no target object. The two strings tell a proper notification
    // from one whose font is null or whose wrapper has no cached pointer.
    static void OnRebuilt(KorvaEngine::Font* font)
    {
        s_BindingCalls.push_back(font != nullptr && font->m_CachedPtr != nullptr ? "rebuilt" : "rebuilt without a font");
    }
};
VelmirClass* s_TextBindingListenerClass = nullptr;

void LoadTextBindingTestTypes(VelmirImage* image)
{
    // The listener's method takes a Font, so the text module's classes must be loaded before the
    // signature below asks for that class.
    VelmirDomainAssemblyOpen(VelmirDomainGet(), KorvaEngine::kTextRenderingModuleAssembly);
    s_TextBindingListenerClass =
        VelmirImageAddClass(image, {.nameSpace = "Tests", .name = "TextBindingListener", .size = sizeof(TextBindingListener)});
    VelmirClassBuilder(s_TextBindingListenerClass)
        .Method<&TextBindingListener::OnRebuilt>(
            "OnRebuilt", VelmirCorlibType(kVelmirCorlibVoid),
            {{VelmirClassGetType(KorvaEngine::GetTextRenderingModuleClasses().font), "font"}});
}

// Set-up that is too heavy to repeat and works on process-wide state. The order matters: native
// types are registered before the registry is initialised, and assemblies and bindings before the
// runtime starts.
class TextBindingsEnvironment : public testing::Environment
{
public:
    void SetUp() override
    {
        ExecuteInitializations();
        InitializeFastPropertyNames();
        ShaderKeywordMap::Initialize();
        InitShaderTagIDs();
        RegisterNonObjectTypes();
        RegisterObjectModelClasses();
        RegisterTextureClasses();
        RegisterShaderClasses();
        RegisterTextRenderingClasses();
        RegisterScriptingClasses();
        GetTypeRegistry().Initialize();
        FillManagerTypes();
        // Runs once the registry is initialised and the manager types are filled in, since it
        // calls into the classes registered above.
        GetTypeRegistry().CallInitializeClass();
        KorvaEngine::RegisterCoreModuleAssembly();
        KorvaEngine::RegisterTextRenderingModuleAssembly();
        // Registers only the loader function; the test image gets its types from
        // LoadTextBindingTestTypes.
        VelmirRegisterAssembly("TextBindingTests.dll", &LoadTextBindingTestTypes);
        RegisterTextRenderingBindings();
        const char* const arguments[] = {""};
        ASSERT_TRUE(StartScriptingRootDomain("Data/Managed", "Data/Managed", 1, arguments));
        // Opening both assemblies here makes a failed registration stop the set-up, not surface
        // later as a null class in some test.
        ASSERT_NE(VelmirDomainAssemblyOpen(VelmirDomainGet(), KorvaEngine::kTextRenderingModuleAssembly), nullptr);
        ASSERT_NE(VelmirDomainAssemblyOpen(VelmirDomainGet(), "TextBindingTests.dll"), nullptr);
        // The engine's assemblies, as the player lists them, so that engine code finds the text classes.
        m_Scripts = static_cast<ScriptAssemblyManager*>(Object::CreateByType(
            TypeOf<ScriptAssemblyManager>(), TypeOf<ScriptAssemblyManager>(), 0, kMemBaseObject, kCreateObjectDefault));
        // Two parallel lists: the entry at an index in types belongs to the name at the same
        // index, so they must grow together.
        dynamic_array<core::string> names(kMemTempAlloc);
        dynamic_array<int32_t> types(kMemTempAlloc);
        for (const char* name :
             {KorvaEngine::kEngineFacadeAssembly, KorvaEngine::kCoreModuleAssembly, KorvaEngine::kTextRenderingModuleAssembly})
        {
            names.push_back(core::string(name));
            types.push_back(2);
        }
        m_Scripts->SetAssemblyList(names, types);
        {
            // The engine's assemblies here lack classes that other subsystems bring; their lookups log.
            LogCapture log;
            m_Scripts->AwakeAfterLoad(0);
        }
    }
    // The script manager, the rebuilt hook and the module's own state go while the scripting
    // runtime still exists; the runtime is shut down last.
    void TearDown() override
    {
        DeleteObjectInstance(m_Scripts);
        SetFontTextureRebuiltHook(nullptr);
        TextRendering::CleanupTextRenderingModule();
        ShutdownScriptingRuntime();
    }

private:
    ScriptAssemblyManager* m_Scripts = nullptr;
};
// The initialiser registers the environment before main runs. GoogleTest takes ownership of the
// object, so nothing here deletes it, and the variable exists only to make the call happen.
[[maybe_unused]] testing::Environment* const s_TextBindingsEnvironment =
    testing::AddGlobalTestEnvironment(new TextBindingsEnvironment);

// "Namespace.Class: message" of the managed exception `call` raised; empty when none.
template <typename F> std::string RaisedMessage(F call)
{
    // Only managed exceptions are turned into text; any other C++ exception passes through and
    // fails the test.
    try
    {
        call();
    }
    catch (const VelmirRaisedException& raised)
    {
        VelmirException* exception = raised.GetException();
        VelmirClass* klass = VelmirObjectGetClass(exception);
        return std::string(VelmirClassGetNamespace(klass)) + "." + VelmirClassGetName(klass) + ": " +
               VelmirStringToUTF8(exception->m_Message);
    }
    // Reached when the call returned normally. A test that expects a message then fails on the
    // comparison with an empty string.
    return std::string();
}

// Builds the native font first, then the wrapper that scripts see, then the generator. m_Wrapper
// and m_Font stand for the same font, so a test can act on one side and check the other.
class TextBindingsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // Set before the font and its texture exist, so texture limits do not depend on a real
        // graphics device. TearDown resets the caps for other tests in the program.
        GetGraphicsCaps().maxTextureSize = 4096;
        s_BindingCalls.clear();
        m_Font = NewDynamicTestFont(kDejaVuSansPath, 16);
        ASSERT_NE(m_Font, nullptr);
        m_Texture = CreateTexture2D(kMemBaseObject, 0);
        m_Font->SetTexture(m_Texture);
        m_Wrapper = reinterpret_cast<KorvaEngine::Font*>(
            CreateScriptingWrapper(KorvaEngine::GetTextRenderingModuleClasses().font, m_Font));
        ASSERT_NE(m_Wrapper, nullptr);
        m_Generator = static_cast<TextGenerator*>(VelmirObjectNew(KorvaEngine::GetTextRenderingModuleClasses().textGenerator));
        // Allocation and construction are separate steps: VelmirObjectNew gives the object, and
        // the constructor has to be called by hand before it is used.
        m_Generator->_ctor();
    }
    void TearDown() override
    {
        // The event is a static field, so a listener left in it would also be called by later
        // tests.
        KorvaEngine::Font::textureRebuilt = nullptr;
        // The generator goes before the font it generated with, and the font before the texture it
        // points to.
        m_Generator->Dispose();
        DestroyTestFont(m_Font);
        DeleteObjectInstance(m_Texture);
        ResetGraphicsCaps();
    }
    // Fields that are not set here stay zero. The size of 32 differs from the font's own 16, so a
    // test can tell that the requested size was used.
    TextGenerationSettings Settings() const
    {
        TextGenerationSettings settings{};
        settings.font = m_Wrapper;
        settings.color = KorvaEngine::Color(1.0f, 1.0f, 1.0f, 1.0f);
        settings.fontSize = 32;
        settings.lineSpacing = 1.0f;
        settings.scaleFactor = 1.0f;
        settings.horizontalOverflow = 1;
        settings.verticalOverflow = 1;
        settings.generationExtents = KorvaEngine::Vector2(400.0f, 80.0f);
        return settings;
    }

    TextRendering::Font* m_Font = nullptr;
    Texture2D* m_Texture = nullptr;
    KorvaEngine::Font* m_Wrapper = nullptr;
    TextGenerator* m_Generator = nullptr;
};
} // namespace

TEST_F(TextBindingsTest, ADynamicFontGeneratesQuadsLinesAndAPreferredWidth)
{
    VelmirString* text = VelmirStringNew("Korva 1");
    ASSERT_TRUE(m_Generator->PopulateWithErrors(text, Settings(), nullptr));
    EXPECT_EQ(m_Generator->get_characterCount(), 8); // seven characters and the end of the text
    EXPECT_EQ(m_Generator->get_lineCount(), 1);
    VelmirList* vertices = m_Generator->get_verts();
    // Four vertices per character, and the end of the text counts as one: 4 * 8 = 32.
    ASSERT_EQ(vertices->_size, 4 * 8);
    const auto* first = static_cast<const KorvaEngine::UIVertex*>(VelmirListAddressAt(vertices, 0));
    const auto* third = static_cast<const KorvaEngine::UIVertex*>(VelmirListAddressAt(vertices, 2));
    // Vertices 0 and 2 belong to the first character, with 2 lying to the right of 0, so the
    // difference in x is the width of its quad.
    EXPECT_GT(third->position.x - first->position.x, 5.0f); // the 'K' quad has a width at 32 pixels
    // The colour of 1.0 in the settings arrives as the byte 255 in the vertex.
    EXPECT_EQ(first->color.a, 255);
    EXPECT_GT(m_Generator->GetPreferredWidth(text, Settings()), 50.0f);
    // The glyphs are in the font's texture now.
    EXPECT_GT(m_Font->FindGlyph('K', 32, 0, nullptr, 1.0f).vert.width, 0.0f);
}

TEST_F(TextBindingsTest, FontQueriesReachTheFont)
{
    EXPECT_TRUE(m_Wrapper->get_dynamic());
    EXPECT_EQ(m_Wrapper->get_fontSize(), 16);
    EXPECT_EQ(m_Wrapper->get_material(), nullptr);
    EXPECT_TRUE(m_Wrapper->HasCharacter(u'A'));
    EXPECT_FALSE(m_Wrapper->HasCharacter(u'\x1f'));
    // 0x0141 has the low byte 0x41, which is 'A', and so is found. 0x0110 on the next line has
    // 0x10, a control character, and is not.
    EXPECT_TRUE(m_Wrapper->HasCharacter(static_cast<char16_t>(0x0141))); // only the low byte counts
    EXPECT_FALSE(m_Wrapper->HasCharacter(static_cast<char16_t>(0x0110)));
}

TEST_F(TextBindingsTest, ListBindingsRefuseANullList)
{
    // The generator is populated first, so the null list is the only thing wrong with the calls
    // below.
    ASSERT_TRUE(m_Generator->Populate(VelmirStringNew("Hi"), Settings()));
    EXPECT_EQ(RaisedMessage([this] { m_Generator->GetVertices(nullptr); }),
              "System.ArgumentException: The vertices list cannot be null");
    EXPECT_EQ(RaisedMessage([this] { m_Generator->GetCharacters(nullptr); }),
              "System.ArgumentException: The characters list cannot be null");
    EXPECT_EQ(RaisedMessage([this] { m_Generator->GetLines(nullptr); }),
              "System.ArgumentException: The lines list cannot be null");
}

TEST_F(TextBindingsTest, ATextureRebuildReachesScriptListenersOncePerRequest)
{
    void* iterator = nullptr;
    // A null iterator starts at the first method. The listener class has just one, and the name
    // check below confirms that it is the right one.
    const VelmirMethod* onRebuilt = VelmirClassGetMethods(s_TextBindingListenerClass, &iterator);
    ASSERT_STREQ(VelmirMethodGetName(onRebuilt), "OnRebuilt");
    KorvaEngine::Font::add_textureRebuilt(
        VelmirDelegateCreate(KorvaEngine::GetTextRenderingModuleClasses().fontAction, nullptr, onRebuilt));
    // The engine must have found the script method it notifies through. Checking it here separates
    // a failed class lookup from a rebuild that did not happen.
    ASSERT_NE(GetTextRenderingScriptingClasses().fontInvokeTextureRebuiltInternal, nullptr);
    const uint16_t text[] = {'H', 'i'};
    // Two new characters in one request must lead to a single notification, not one per character.
    ASSERT_TRUE(m_Font->CacheCharacters(text, 2, 0, 0, nullptr, 1.0f)); // the first rebuild
    EXPECT_EQ(s_BindingCalls, (std::vector<std::string>{"rebuilt"}));
    // The same characters at the same size and style are already cached, so the count must stay at
    // 1.
    ASSERT_TRUE(m_Font->CacheCharacters(text, 2, 0, 0, nullptr, 1.0f)); // nothing new: no rebuild
    EXPECT_EQ(s_BindingCalls.size(), 1u);
}
