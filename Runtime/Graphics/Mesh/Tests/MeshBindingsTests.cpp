// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The native side of KorvaEngine.Mesh, called as script code calls it: creation, channel arrays in and out, indices,
// refused arrays and channels, and a destroyed self.
#include "Runtime/Graphics/Mesh/MeshBindings.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "Managed/KorvaEngine/CoreModule/CoreModule.h"
#include "Platform/Velmir/VelmirException.h"
#include "Platform/Velmir/VelmirInternalCall.h"
#include "Platform/Velmir/VelmirMetadata.h"
#include "Platform/Velmir/VelmirRuntime.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Scripting/ScriptingBackend.h"
#include "Runtime/Scripting/ScriptingBindingConventions.h"
#include "Runtime/Scripting/ScriptingClassLookup.h"
#include "Runtime/Scripting/ScriptingManagerHooks.h"
#include "Runtime/Scripting/ScriptingRuntime.h"
#include "Runtime/Scripting/ScriptingWrapper.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// Runs the call and returns the full class name of the managed exception it raised, such as
// "System.ArgumentException", or nothing if it returned normally. An empty result never equals a
// name, so a call that fails to raise also fails the comparison. Other C++ exceptions pass
// through.
template <typename F> std::optional<std::string> CatchManaged(F&& call)
{
    try
    {
        call();
    }
    catch (const VelmirRaisedException& raised)
    {
        VelmirClass* klass = VelmirObjectGetClass(raised.GetException());
        return std::string(VelmirClassGetNamespace(klass)) + "." + VelmirClassGetName(klass);
    }
    return std::nullopt;
}

using SetChannel = void (*)(ScriptingObjectPtr, int32_t, int32_t, int32_t, ScriptingArrayPtr, int32_t);
using GetChannel = ScriptingArrayPtr (*)(ScriptingObjectPtr, int32_t, int32_t, int32_t);
using SetIndices = void (*)(ScriptingObjectPtr, int32_t, int32_t, ScriptingArrayPtr, int32_t, bool, int32_t);
using GetIndices = ScriptingArrayPtr (*)(ScriptingObjectPtr, int32_t, bool);

class MeshBindingsTest : public testing::Test
{
protected:
    // The order matters: the assembly is registered before the domain opens it, and the bindings
    // are registered before the first lookup of an internal call. If an assertion stops this
    // early, the test body is skipped and m_Mesh stays null.
    void SetUp() override
    {
        KorvaEngine::RegisterCoreModuleAssembly();
        const char* arguments[] = {""};
        VelmirDomain* domain = ScriptingRuntimeInitialize("Data/Managed", "Data/Managed", 1, arguments);
        ASSERT_NE(domain, nullptr);
        ASSERT_NE(VelmirDomainAssemblyOpen(domain, KorvaEngine::kCoreModuleAssembly), nullptr);
        SetScriptingManagerHooks(Hooks());
        RegisterMeshBindings();
        // The engine-object base class stands in for the managed mesh class.
        m_Wrapper = ScriptingInstantiateObject(KorvaEngine::GetCoreModuleClasses().object);
        Find<void (*)(ScriptingObjectPtr)>("Internal_Create")(m_Wrapper);
        // Internal_Create returns nothing; it binds the new native mesh to the wrapper, from which
        // the pointer is read back here.
        m_Mesh = static_cast<Mesh*>(GetCachedPtrFromScriptingWrapper(m_Wrapper));
    }
    void TearDown() override
    {
        // The mesh goes while the runtime that owns its wrapper is still up. The pointer is null
        // if setup stopped early or the test destroyed the mesh itself.
        if (m_Mesh != nullptr)
            DeleteObjectInstance(m_Mesh);
        SetScriptingManagerHooks(nullptr);
        ScriptingRuntimeShutdown();
    }

    static ScriptingImagePtr FindLoadedAssemblyImage(const char* name)
    {
        // One assembly is known here. Any other name gives null, which FindClass passes on as a
        // class that was not found.
        return std::string(name) == KorvaEngine::kCoreModuleAssembly ? KorvaEngine::GetCoreModuleClasses().image : nullptr;
    }
    static ScriptingClassPtr FindClass(const char* assembly, const char* nameSpace, const char* className)
    {
        ScriptingImagePtr image = FindLoadedAssemblyImage(assembly);
        return image != nullptr ? VelmirClassFromName(image, nameSpace, className) : nullptr;
    }
    static const ScriptingManagerHooks* Hooks()
    {
        // The table is static because the scripting layer is given a pointer to it, which has to
        // outlive this call. Hooks not named here stay null.
        static const ScriptingManagerHooks hooks = []
        {
            ScriptingManagerHooks made{};
            made.findClass = &FindClass;
            made.findLoadedAssemblyImage = &FindLoadedAssemblyImage;
            return made;
        }();
        return &hooks;
    }

    template <typename Function> static Function Find(const char* name)
    {
        const std::string full = std::string("KorvaEngine.Mesh::") + name;
        void* function = VelmirLookupInternalCall(full.c_str());
        EXPECT_NE(function, nullptr) << full;
        // The cast cannot check the signature, so the type a caller names must match the
        // registered function exactly.
        return reinterpret_cast<Function>(function);
    }
    template <typename T> static ScriptingArrayPtr Array(const char* className, const std::vector<T>& values)
    {
        // The element size comes from T, so the managed class named must have the same layout, as
        // Color32 has with the four bytes of ColorRGBA32.
        return ScriptingArrayFromValues(KorvaEngine::kCoreModuleAssembly, "KorvaEngine", className, values.data(),
                                        static_cast<uint32_t>(values.size()), sizeof(T));
    }
    template <typename T> static std::vector<T> Values(ScriptingArrayPtr array)
    {
        std::vector<T> out(ScriptingArrayLength(array));
        // An empty array has no element 0 whose address could be taken.
        if (!out.empty())
            std::memcpy(out.data(), ScriptingArrayElementAddress(array, 0, sizeof(T)), out.size() * sizeof(T));
        return out;
    }

    ScriptingObjectPtr m_Wrapper = nullptr;
    Mesh* m_Mesh = nullptr;
};
} // namespace

TEST_F(MeshBindingsTest, ScriptCreationGivesAReadableMeshWithOneSubmesh)
{
    ASSERT_NE(m_Mesh, nullptr);
    EXPECT_TRUE(m_Mesh->Is<Mesh>());
    EXPECT_TRUE(Find<bool (*)(ScriptingObjectPtr)>("get_canAccess")(m_Wrapper));
    EXPECT_EQ(Find<int32_t (*)(ScriptingObjectPtr)>("get_subMeshCount")(m_Wrapper), 1);
    // A channel number below zero is answered with false rather than used as an index.
    EXPECT_FALSE(Find<bool (*)(ScriptingObjectPtr, int32_t)>("HasChannel")(m_Wrapper, -1));
    EXPECT_NE(m_Mesh->GetMeshID(), 0u);
}

TEST_F(MeshBindingsTest, ChannelArraysGoInAndComeBackConverted)
{
    // After the channel come the element format, the number of components, the array and the
    // vertex count. In these calls format 0 goes with floats and format 1 with byte colours.
    auto set = Find<SetChannel>("SetArrayForChannelImpl");
    auto get = Find<GetChannel>("GetAllocArrayFromChannelImpl");
    const std::vector<Vector3f> positions = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(1, 1, 0)};
    set(m_Wrapper, kShaderChannelVertex, 0, 3, Array("Vector3", positions), 4);
    EXPECT_EQ(Values<Vector3f>(get(m_Wrapper, kShaderChannelVertex, 0, 3)), positions);
    EXPECT_TRUE(Find<bool (*)(ScriptingObjectPtr, int32_t)>("HasChannel")(m_Wrapper, kShaderChannelVertex));

    const std::vector<Vector2f> uvs = {Vector2f(0, 0), Vector2f(1, 0), Vector2f(0, 1), Vector2f(1, 1)};
    set(m_Wrapper, kShaderChannelTexCoord1, 0, 2, Array("Vector2", uvs), 4);
    // The channel stores two components and is read as three, so the stored (1, 1) of the last
    // vertex comes back as (1, 1, 0).
    const std::vector<Vector3f> wide = Values<Vector3f>(get(m_Wrapper, kShaderChannelTexCoord1, 0, 3));
    ASSERT_EQ(wide.size(), 4u);
    EXPECT_EQ(wide[3], Vector3f(1, 1, 0)) << "fewer stored components widen with zeros";
    // Five components are more than a channel can give; the getter answers with null and raises
    // nothing.
    EXPECT_EQ(get(m_Wrapper, kShaderChannelTexCoord1, 0, 5), nullptr);

    const std::vector<ColorRGBA32> colors(4, ColorRGBA32(255, 0, 51, 255));
    set(m_Wrapper, kShaderChannelColor, 1, 4, Array("Color32", colors), 4);
    const std::vector<ColorRGBAf> floats = Values<ColorRGBAf>(get(m_Wrapper, kShaderChannelColor, 0, 4));
    ASSERT_EQ(floats.size(), 4u);
    // Bytes are normalized when read as floats: 51 / 255 = 0.2. The next read takes the same
    // channel as bytes and gets 255 back unchanged.
    EXPECT_NEAR(floats[2].b, 0.2f, 1e-6f);
    EXPECT_EQ(Values<ColorRGBA32>(get(m_Wrapper, kShaderChannelColor, 1, 4))[1].r, 255);

    // A null array removes the channel.
    set(m_Wrapper, kShaderChannelTexCoord1, 0, 2, nullptr, 4);
    EXPECT_FALSE(m_Mesh->GetVertexData().HasChannel(kShaderChannelTexCoord1));

    // Blend weights cannot be set this way. The call logs an error and returns without a managed
    // exception, hence a log capture instead of CatchManaged.
    LogCapture log;
    set(m_Wrapper, kShaderChannelBlendWeights, 0, 4, Array("Vector4", std::vector<Vector4f>(4)), 4);
    EXPECT_TRUE(log.Contains("Mesh component setting not implemented"));
}

TEST_F(MeshBindingsTest, ArraysSmallerThanTheirCountAreRefused)
{
    auto set = Find<SetChannel>("SetArrayForChannelImpl");
    // Three positions need 3 * 12 = 36 bytes. Two Vector3 elements hold 24, and so do the three
    // Vector2 elements further down, so both arrays fall short.
    const std::vector<Vector3f> two(2, Vector3f(1, 2, 3));
    EXPECT_EQ(CatchManaged([&] { set(m_Wrapper, kShaderChannelVertex, 0, 3, Array("Vector3", two), 3); }),
              "System.ArgumentException");
    // Vector2 elements are too small for the positions they are said to hold.
    const std::vector<Vector2f> flat(3, Vector2f(1, 2));
    EXPECT_EQ(CatchManaged([&] { set(m_Wrapper, kShaderChannelVertex, 0, 3, Array("Vector2", flat), 3); }),
              "System.ArgumentException");
    // The refusal comes before the mesh is changed: no vertices were allocated by either call.
    EXPECT_EQ(m_Mesh->GetVertexCount(), 0u);
}

TEST_F(MeshBindingsTest, IndicesOfSubmeshMinusOneReplaceEverySubmesh)
{
    auto set = Find<SetChannel>("SetArrayForChannelImpl");
    const std::vector<Vector3f> positions(4, Vector3f(0, 0, 0));
    set(m_Wrapper, kShaderChannelVertex, 0, 3, Array("Vector3", positions), 4);
    // Three submeshes are set up so that the count of one below can only come from the
    // replacement.
    m_Mesh->SetSubMeshCount(3, false);
    // Int32 lives in the core library rather than in the engine's assembly, where the Array helper
    // looks, so this array is made and filled by hand.
    ScriptingArrayPtr indices = ScriptingArrayNew(RequiredCorlibClass("System", "Int32"), 4, 6);
    const int32_t values[6] = {0, 1, 2, 2, 1, 3};
    std::memcpy(ScriptingArrayElementAddress(indices, 0, 4), values, sizeof(values));
    Find<SetIndices>("SetIndicesImpl")(m_Wrapper, -1, kMeshTopologyTriangles, indices, 6, true, 0);
    EXPECT_EQ(m_Mesh->GetSubMeshCount(), 1u);
    EXPECT_EQ(Values<int32_t>(Find<GetIndices>("GetIndicesImpl")(m_Wrapper, 0, false)), std::vector<int32_t>(values, values + 6));

    Find<void (*)(ScriptingObjectPtr, bool)>("ClearImpl")(m_Wrapper, false);
    EXPECT_EQ(m_Mesh->GetVertexCount(), 0u);
    // With no vertices left there is nothing to enclose, and the bounds must come out with zero
    // extent, not with leftovers of the old mesh.
    Find<void (*)(ScriptingObjectPtr)>("RecalculateBoundsImpl")(m_Wrapper);
    EXPECT_EQ(m_Mesh->GetLocalAABB().GetExtent(), Vector3f(0, 0, 0));
}

TEST_F(MeshBindingsTest, RefusedAccessIsNamedAndADestroyedSelfRaises)
{
    m_Mesh->SetName("Locked");
    LogCapture log;
    // The message uses the script name of the channel, which counts from one: TexCoord1 is uv2.
    Find<void (*)(ScriptingObjectPtr, int32_t)>("PrintErrorCantAccessChannel")(m_Wrapper, kShaderChannelTexCoord1);
    EXPECT_TRUE(log.Contains(
        "Not allowed to access uv2 on mesh 'Locked' (isReadable is false; Read/Write must be enabled in import settings)"))
        << log.Text();

    // Without the script assembly manager destruction keeps the wrapper bound: the test detaches it as destruction does.
    m_Mesh->SetScriptWrapper(nullptr);
    DeleteObjectInstance(m_Mesh);
    // Cleared so that TearDown does not delete the mesh a second time.
    m_Mesh = nullptr;
    // The managed wrapper outlives its mesh. With no native object behind it, the binding raises
    // an exception that script code can catch.
    EXPECT_EQ(CatchManaged([&] { Find<int32_t (*)(ScriptingObjectPtr)>("get_subMeshCount")(m_Wrapper); }),
              "System.NullReferenceException");
}
