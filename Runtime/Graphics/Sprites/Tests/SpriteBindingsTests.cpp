// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The native side of KorvaEngine.Sprite's queries, called as script code calls them on a sprite's wrapper.
#include "Runtime/Graphics/Sprites/SpriteBindings.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "Managed/KorvaEngine/CoreModule/CoreModule.h"
#include "Platform/Velmir/VelmirException.h"
#include "Platform/Velmir/VelmirInternalCall.h"
#include "Platform/Velmir/VelmirMetadata.h"
#include "Platform/Velmir/VelmirRuntime.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Graphics/Sprites/Sprite.h"
#include "Runtime/Graphics/Sprites/SpriteRenderData.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Scripting/ScriptingBackend.h"
#include "Runtime/Scripting/ScriptingRuntime.h"
#include "Runtime/Scripting/ScriptingWrapper.h"

namespace
{
using SpriteRectQuery = void (*)(ScriptingObjectPtr, Rectf*);
using SpriteVectorQuery = void (*)(ScriptingObjectPtr, Vector4f*);

// Each test starts the scripting runtime, binds one native sprite to a managed wrapper and calls
// the registered functions through pointers found by name. The sprite is set up through its native
// interface and read back through the wrapper, so both sides must reach the same object.
class SpriteBindingsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        KorvaEngine::RegisterCoreModuleAssembly();
        const char* arguments[] = {""};
        VelmirDomain* domain = ScriptingRuntimeInitialize("Data/Managed", "Data/Managed", 1, arguments);
        // A fatal failure in SetUp skips the test body but still runs TearDown, which then meets a
        // null m_Sprite.
        ASSERT_NE(domain, nullptr);
        ASSERT_NE(VelmirDomainAssemblyOpen(domain, KorvaEngine::kCoreModuleAssembly), nullptr);
        RegisterSpriteBindings();
        m_Sprite = static_cast<Sprite*>(
            Object::CreateByType(TypeOf<Sprite>(), TypeOf<Sprite>(), kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
        // The engine-object base class stands in for the managed sprite class.
        m_Wrapper = CreateScriptingWrapper(KorvaEngine::GetCoreModuleClasses().object, m_Sprite);
    }
    void TearDown() override
    {
        // Null when SetUp stopped early or when the test has deleted the sprite itself.
        if (m_Sprite != nullptr)
            DeleteObjectInstance(m_Sprite);
        ScriptingRuntimeShutdown();
    }
    // The lookup knows only the name, so the cast is unchecked: Function must match the registered
    // function's signature exactly, and a wrong one still compiles. A missing name is reported
    // here, but null is still returned to the caller.
    template <typename Function> static Function Find(const char* name)
    {
        const std::string full = std::string("KorvaEngine.Sprite::") + name;
        void* function = VelmirLookupInternalCall(full.c_str());
        EXPECT_NE(function, nullptr) << full;
        return reinterpret_cast<Function>(function);
    }
    // These functions return their struct through a pointer, so the caller supplies the storage.
    Vector4f Vector(const char* name) const
    {
        Vector4f result(0, 0, 0, 0);
        Find<SpriteVectorQuery>(name)(m_Wrapper, &result);
        return result;
    }
    Rectf RectOf(const char* name) const
    {
        Rectf result(0, 0, 0, 0);
        Find<SpriteRectQuery>(name)(m_Wrapper, &result);
        return result;
    }

    Sprite* m_Sprite = nullptr;
    ScriptingObjectPtr m_Wrapper = nullptr;
};

TEST_F(SpriteBindingsTest, QueriesReadTheSpritesRectBorderPaddingAndTextureCoordinates)
{
    m_Sprite->SetRect(Rectf(0, 0, 16, 20));
    m_Sprite->SetBorder(Vector4f(1, 2, 3, 4));
    m_Sprite->SetPixelsToUnits(32.0f);
    m_Sprite->GetRenderData().textureRect = Rectf(0, 0, 10, 10);
    m_Sprite->GetRenderData().textureRectOffset = Vector2f(2, 3);

    const Rectf rect = RectOf("get_rect_Injected");
    EXPECT_EQ(rect.width, 16.0f);
    EXPECT_EQ(rect.height, 20.0f);
    EXPECT_EQ(Vector("get_border_Injected"), Vector4f(1, 2, 3, 4));
    EXPECT_EQ(Find<float (*)(ScriptingObjectPtr)>("get_pixelsPerUnit")(m_Wrapper), 32.0f);
    // The border around the 10 by 10 texture rectangle inside the 16 by 20 sprite: the offset
    // gives 2 and 3 on the near sides, and the far sides keep 16 - 2 - 10 = 4 and 20 - 3 - 10 = 7.
    EXPECT_EQ(Vector("GetPadding_Injected"), Vector4f(2, 3, 4, 7));
    // No texture: the whole texture, as the native sprite answers.
    EXPECT_EQ(Vector("GetOuterUVs_Injected"), m_Sprite->GetOuterUVs());
    // Compared with the native answer and not with literals, so the test pins the forwarding and
    // leaves the values to the sprite.
    EXPECT_EQ(Vector("GetInnerUVs_Injected"), m_Sprite->GetInnerUVs());
    // A missing texture comes back as a null managed reference; nothing is raised.
    EXPECT_EQ(Find<ScriptingObjectPtr (*)(ScriptingObjectPtr)>("get_texture")(m_Wrapper), nullptr);
    EXPECT_EQ(Find<ScriptingObjectPtr (*)(ScriptingObjectPtr)>("get_associatedAlphaSplitTexture")(m_Wrapper), nullptr);
}

TEST_F(SpriteBindingsTest, ATightlyPackedSpriteHasAZeroTextureRect)
{
    // One row holds the settings bits and the answers expected for them.
    struct PackingCase
    {
        uint32_t settings;
        int32_t packed;
        int32_t mode;
        float textureRectWidth;
    };
    // The packing mode sits in bit 1 but is reported as 0 or 1, not as 0 or 2. Only packed with
    // mode 0 empties the rectangle; the unpacked row has mode 0 too and keeps its width of 10.
    const PackingCase cases[] = {
        {0, 0, 0, 10.0f},                                                // not packed
        {kSpriteSettingPacked, 1, 0, 0.0f},                              // packed tightly
        {kSpriteSettingPacked | kSpriteSettingPackingMode, 1, 1, 10.0f}, // packed as a rectangle
    };
    // Set once for all rows, so the settings bits alone decide between width 10 and width 0.
    m_Sprite->GetRenderData().textureRect = Rectf(4, 4, 10, 10);
    for (const PackingCase& row : cases)
    {
        // Written straight into the field with no change flag raised; the queries read the bits on
        // each call.
        m_Sprite->GetRenderData().settingsRaw = row.settings;
        EXPECT_EQ(Find<int32_t (*)(ScriptingObjectPtr)>("GetPacked")(m_Wrapper), row.packed) << row.settings;
        EXPECT_EQ(Find<int32_t (*)(ScriptingObjectPtr)>("GetPackingMode")(m_Wrapper), row.mode) << row.settings;
        EXPECT_EQ(RectOf("GetTextureRect_Injected").width, row.textureRectWidth) << row.settings;
    }
}

TEST_F(SpriteBindingsTest, ADestroyedSpriteRaisesNullReference)
{
    // Without the script assembly manager destruction keeps the wrapper bound: the test detaches it as destruction does.
    m_Sprite->SetScriptWrapper(nullptr);
    // Comes after the detaching above, which needs the sprite alive. The managed wrapper itself
    // stays and is what the call below receives.
    DeleteObjectInstance(m_Sprite);
    // Keeps TearDown from deleting the sprite a second time.
    m_Sprite = nullptr;
    // Stays empty when nothing is raised, so the comparison at the end then fails with a readable
    // message.
    std::optional<std::string> raised;
    try
    {
        // The managed exception crosses native code as a C++ exception, which is why a plain try
        // block can catch it.
        Find<float (*)(ScriptingObjectPtr)>("get_pixelsPerUnit")(m_Wrapper);
    }
    catch (const VelmirRaisedException& exception)
    {
        raised = VelmirClassGetName(VelmirObjectGetClass(exception.GetException()));
    }
    EXPECT_EQ(raised, std::optional<std::string>("NullReferenceException"));
}
} // namespace
