// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Graphics/Textures/RenderTextureBindings.h"

#include <gtest/gtest.h>

#include <string>

#include "Platform/Velmir/VelmirCorlib.h"
#include "Platform/Velmir/VelmirInternalCall.h"
#include "Platform/Velmir/VelmirMetadata.h"
#include "Platform/Velmir/VelmirObject.h"
#include "Platform/Velmir/VelmirRegistration.h"
#include "Platform/Velmir/VelmirRuntime.h"
#include "Runtime/BaseClasses/ScriptingObjectHandle.h"
#include "Runtime/Graphics/Textures/RenderBufferManager.h"
#include "Runtime/Graphics/Textures/RenderTexture.h"
#include "Runtime/Graphics/Textures/Tests/RenderTextureTestSupport.h"
#include "Runtime/Scripting/ScriptingBackend.h"
#include "Runtime/Scripting/ScriptingManagerHooks.h"
#include "Runtime/Scripting/ScriptingRuntime.h"
#include "Runtime/Shaders/GraphicsBindings.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// Registration and opening must use the same name, since the runtime finds the loader below by it.
// SetUp therefore passes this constant to both calls.
constexpr const char* kTestAssembly = "KorvaTexturesTests.dll";

// The script class as the bindings see it: an engine object whose native pointer sits in m_CachedPtr.
struct TexturesTestEngineObject : VelmirObject
{
    // The field's offset is registered from this member in LoadTexturesTestAssembly, so the
    // metadata and the C++ layout stay in step when the struct changes.
    void* m_CachedPtr;
};

// Null until LoadTexturesTestAssembly has run. CreateFromScript instantiates from it, and the pool
// test hands it out as the class for new wrappers.
VelmirClass* s_RenderTextureClass = nullptr;

// Builds the metadata the bindings need in place of a real managed assembly. The base class comes
// first because RenderTexture names it as its parent and inherits m_CachedPtr from it.
// RenderTexture adds no field of its own, which is why both classes have the same size.
void LoadTexturesTestAssembly(VelmirImage* image)
{
    const VelmirType* intPtrType = VelmirCorlibType(kVelmirCorlibIntPtr);
    VelmirClass* object =
        VelmirImageAddClass(image, {.nameSpace = "KorvaEngine", .name = "Object", .size = sizeof(TexturesTestEngineObject)});
    VelmirClassBuilder(object).Field("m_CachedPtr", intPtrType, &TexturesTestEngineObject::m_CachedPtr);
    s_RenderTextureClass = VelmirImageAddClass(
        image, {.nameSpace = "KorvaEngine", .name = "RenderTexture", .parent = object, .size = sizeof(TexturesTestEngineObject)});
}

// Starts a scripting runtime for each test and stops it afterwards. The tests reach the bindings
// through their registered internal call names, as script code would, so a renamed or unregistered
// binding shows up as a failed look-up.
class RenderTextureBindingsTest : public RenderTextureTestBase
{
protected:
    // The order matters: the assembly has to be registered before it can be opened by name, and
    // opening it needs the domain that the initialization returns. A failed assertion leaves SetUp
    // before any bindings are registered.
    void SetUp() override
    {
        // SetUp runs once per test but the registration must happen once per process, so it sits
        // in the initializer of a function-local static. The comma operator discards the call's
        // result and yields true.
        static const bool registered = (VelmirRegisterAssembly(kTestAssembly, &LoadTexturesTestAssembly), true);
        (void)registered;
        const char* arguments[] = {""};
        VelmirDomain* domain = ScriptingRuntimeInitialize("Data/Managed", "Data/Managed", 1, arguments);
        ASSERT_NE(domain, nullptr);
        ASSERT_NE(VelmirDomainAssemblyOpen(domain, kTestAssembly), nullptr);
        RegisterRenderTextureBindings();
        RegisterGraphicsBindings();
    }
    void TearDown() override { ScriptingRuntimeShutdown(); }

    // The pointer is cast without a check, so Function must match the signature of the registered
    // binding exactly. A missing name is reported with EXPECT because ASSERT cannot be used in a
    // function that returns a value.
    template <typename Function> static Function Find(const char* name)
    {
        void* function = VelmirLookupInternalCall(name);
        EXPECT_NE(function, nullptr) << name;
        return reinterpret_cast<Function>(function);
    }

    // A script-created render texture: the managed object and its native texture.
    RenderTexture* CreateFromScript(ScriptingObjectPtr* outManaged)
    {
        // The wrapper has to exist first: Internal_Create attaches a native texture to it, and the
        // native pointer is then read back from the same wrapper.
        ScriptingObjectPtr managed = ScriptingInstantiateObject(s_RenderTextureClass);
        Find<void (*)(ScriptingObjectPtr)>("KorvaEngine.RenderTexture::Internal_Create")(managed);
        *outManaged = managed;
        return static_cast<RenderTexture*>(GetCachedPtrFromScriptingWrapper(managed));
    }
};
} // namespace

TEST_F(RenderTextureBindingsTest, InternalCreateBindsAnAwokenScriptTexture)
{
    // The count is compared with this starting value rather than with a fixed number, so textures
    // that are already awake do not disturb the test.
    const int before = RenderTexture::GetAwokenCount();
    ScriptingObjectPtr managed = nullptr;
    RenderTexture* texture = CreateFromScript(&managed);
    ASSERT_NE(texture, nullptr);
    EXPECT_NE(texture->GetInstanceID(), 0);
    EXPECT_NE(texture->GetCreationFlags() & kRTFlagCreatedFromScript, 0u);
    EXPECT_EQ(RenderTexture::GetAwokenCount(), before + 1);
    EXPECT_FALSE(texture->IsCreated()); // surfaces wait for their first use
    EXPECT_TRUE(texture->GetScriptWrapperHandle().HasHandle());

    auto getWidth = Find<int32_t (*)(ScriptingObjectPtr)>("KorvaEngine.RenderTexture::get_width");
    auto setWidth = Find<void (*)(ScriptingObjectPtr, int32_t)>("KorvaEngine.RenderTexture::set_width");
    setWidth(managed, 128);
    EXPECT_EQ(getWidth(managed), 128);
}

TEST_F(RenderTextureBindingsTest, DescriptorRoundTripsAndIsRefusedOnceCreated)
{
    ScriptingObjectPtr managed = nullptr;
    RenderTexture* texture = CreateFromScript(&managed);
    auto setDesc = Find<void (*)(ScriptingObjectPtr, const RenderTextureDesc*)>(
        "KorvaEngine.RenderTexture::INTERNAL_CALL_SetRenderTextureDescriptor");
    auto getDesc =
        Find<void (*)(ScriptingObjectPtr, RenderTextureDesc*)>("KorvaEngine.RenderTexture::INTERNAL_CALL_GetDescriptor");
    // Distinct width and height, 320 and 200, would expose swapped fields. The tenth value, 0x82,
    // is the flags word that is compared below.
    const RenderTextureDesc desc{320, 200, 1, 1, 0, 1, 2, 2, 0, 0x82, 0};
    setDesc(managed, &desc);
    RenderTextureDesc read{};
    getDesc(managed, &read);
    EXPECT_EQ(read.width, 320);
    EXPECT_EQ(read.height, 200);
    EXPECT_EQ(read.depthBufferBits, 1);
    // The flag that marks script creation is expected on top of the 0x82 that was passed in, so
    // writing a descriptor does not strip it.
    EXPECT_EQ(read.flags, 0x82u | kRTFlagCreatedFromScript);

    ASSERT_TRUE(texture->Create());
    // Capturing starts only after Create has succeeded, so the message can come from nothing but
    // the second setDesc.
    LogCapture log;
    setDesc(managed, &desc);
    EXPECT_TRUE(log.Contains("Setting render texture desc of already created render texture is not supported!"));
}

TEST_F(RenderTextureBindingsTest, SetDepthMapsBitsToDepthFormats)
{
    ScriptingObjectPtr managed = nullptr;
    RenderTexture* texture = CreateFromScript(&managed);
    auto setDepth = Find<void (*)(ScriptingObjectPtr, int32_t)>("KorvaEngine.RenderTexture::set_depth");
    // Bit counts between the usual ones pick the next larger format: 15 gives the same format 1 as
    // 16, while 17 already gives format 2 like 24 and 32. Zero and negative counts give format 0,
    // which means -5 is accepted and not rejected.
    const struct
    {
        int bits;
        int format;
    } kCases[] = {{24, 2}, {32, 2}, {16, 1}, {0, 0}, {-5, 0}, {15, 1}, {17, 2}};
    for (const auto& c : kCases)
    {
        setDepth(managed, c.bits);
        EXPECT_EQ(texture->GetDepthFormat(), c.format) << c.bits;
    }
}

TEST_F(RenderTextureBindingsTest, BuffersCreateTheSurfacesAndSetActiveSwitchesTargets)
{
    ScriptingObjectPtr managed = nullptr;
    RenderTexture* texture = CreateFromScript(&managed);
    auto colorBuffer =
        Find<void (*)(ScriptingObjectPtr, ScriptingRenderBuffer*)>("KorvaEngine.RenderTexture::GetColorBuffer_Injected");
    auto depthBuffer =
        Find<void (*)(ScriptingObjectPtr, ScriptingRenderBuffer*)>("KorvaEngine.RenderTexture::GetDepthBuffer_Injected");
    auto setActive = Find<void (*)(ScriptingObjectPtr)>("KorvaEngine.RenderTexture::SetActive");

    // Both fields start with values that cannot be the expected result, which proves that the call
    // with a null texture overwrites them. The fake surface pointer is compared and not
    // dereferenced.
    ScriptingRenderBuffer none{7, reinterpret_cast<RenderSurfaceBase*>(1)};
    colorBuffer(nullptr, &none);
    EXPECT_EQ(none.renderTextureInstanceID, 0);
    EXPECT_EQ(none.surface, nullptr);

    ScriptingRenderBuffer color{}, depth{};
    // Nothing here calls Create. Asking for the buffers is what brings the surfaces into being, as
    // the IsCreated check after the two calls shows.
    colorBuffer(managed, &color);
    depthBuffer(managed, &depth);
    EXPECT_TRUE(texture->IsCreated());
    EXPECT_EQ(color.renderTextureInstanceID, texture->GetInstanceID());
    EXPECT_EQ(color.surface, texture->GetColorSurface());
    EXPECT_EQ(depth.surface, texture->GetDepthSurface());

    setActive(managed);
    EXPECT_EQ(m_Device->GetActiveRenderColorSurface(0), texture->GetColorSurface());
    EXPECT_EQ(RenderTexture::GetActive(0), texture);
    // A null texture means the back buffer, so the device must return to its own colour surface.
    setActive(nullptr);
    EXPECT_EQ(m_Device->GetActiveRenderColorSurface(0), m_Device->GetBackBufferColorSurface());

    // Graphics.SetRenderTarget with the texture's buffers activates the render texture by its instance ID.
    auto setRT = Find<void (*)(const ScriptingRenderBuffer*, const ScriptingRenderBuffer*, int32_t, int32_t, int32_t)>(
        "KorvaEngine.Graphics::Internal_SetRTSimple_Injected");
    color.surface->loadAction = kSurfaceClear; // a pending clear reaches the device once
    // The SetActive calls above also reach the device. Clearing its log here makes the count below
    // cover the Internal_SetRTSimple_Injected call alone.
    m_Device->ClearLog();
    setRT(&color, &depth, 0, -1, 0);
    EXPECT_EQ(RenderTexture::GetActive(0), texture);
    // The expected text contains the texture's device ID, which is known only at run time, so it
    // is assembled here.
    const std::string binding = "SetRenderTargetsImpl(colors=[" + std::to_string(texture->m_TexID.m_ID) + ":1/0]";
    EXPECT_EQ(m_Device->CountCalls(binding.c_str()), 1);
    // The bind consumes the clear and puts the action back to load, so binding the same surface
    // again would keep its contents.
    EXPECT_EQ(color.surface->loadAction, kSurfaceLoad);
    EXPECT_TRUE(m_Device->IsInvertProjectionMatrix());
    Find<void (*)()>("KorvaEngine.Graphics::Internal_SetNullRT")();
    EXPECT_EQ(RenderTexture::GetActive(0), nullptr);
}

TEST_F(RenderTextureBindingsTest, AFailingCreationLeavesNoSurfaces)
{
    ScriptingObjectPtr managed = nullptr;
    RenderTexture* texture = CreateFromScript(&managed);
    // The setter accepts a width of 0. The size is judged later, when the buffer request below
    // tries to create the surfaces.
    Find<void (*)(ScriptingObjectPtr, int32_t)>("KorvaEngine.RenderTexture::set_width")(managed, 0);
    ScriptingRenderBuffer color{};
    LogCapture log;
    Find<void (*)(ScriptingObjectPtr, ScriptingRenderBuffer*)>("KorvaEngine.RenderTexture::GetColorBuffer_Injected")(managed,
                                                                                                                     &color);
    EXPECT_TRUE(log.Contains("RenderTexture.Create failed: width & height must be larger than 0"));
    // The result still identifies the texture although creation failed, so a valid instance ID
    // does not imply a usable surface; the null surface is the sign of failure.
    EXPECT_EQ(color.renderTextureInstanceID, texture->GetInstanceID());
    EXPECT_EQ(color.surface, nullptr);
    EXPECT_FALSE(texture->IsCreated());
    // The bad size is refused before the device is asked for anything, so there is no half-created
    // surface to undo.
    EXPECT_EQ(m_Device->CountCalls("CreateColorRenderSurfacePlatform("), 0);
}

TEST_F(RenderTextureBindingsTest, TemporariesComeFromAndReturnToThePool)
{
    auto getTemporary =
        Find<ScriptingObjectPtr (*)(const RenderTextureDesc*)>("KorvaEngine.RenderTexture::INTERNAL_CALL_GetTemporary_Internal");
    auto releaseTemporary = Find<void (*)(ScriptingObjectPtr)>("KorvaEngine.RenderTexture::ReleaseTemporary");
    RenderBufferManager& pool = GetRenderBufferManager();
    // New temporaries get wrappers of the script RenderTexture class.
    static constexpr ScriptingManagerHooks kHooks = {.getClassForRuntimeTypeIndex = [](uint32_t)
                                                     { return s_RenderTextureClass; }};
    // The hooks stay installed until they are reset at the end of the test, so kHooks is static
    // and outlives each call that uses it.
    SetScriptingManagerHooks(&kHooks);

    const RenderTextureDesc desc{128, 64, 1, 1, 0, 2, 2, 2, 0, kRTFlagCreatedFromScript | kRTFlagFlipped, 0};
    ScriptingObjectPtr managed = getTemporary(&desc);
    ASSERT_NE(managed, nullptr);
    RenderTexture* texture = static_cast<RenderTexture*>(GetCachedPtrFromScriptingWrapper(managed));
    ASSERT_NE(texture, nullptr);
    EXPECT_NE(texture->GetTemporaryEntry(), nullptr);
    EXPECT_EQ(texture->GetWidth(), 128);
    EXPECT_EQ(texture->GetHeight(), 64);
    EXPECT_EQ(pool.GetUsedTextureCount(), 1);

    releaseTemporary(managed);
    EXPECT_EQ(pool.GetFreeTextureCount(), 1);
    // An equal descriptor gets the pooled native texture back instead of a new one. This also
    // takes it out of the free list again, which is why the free count further down is 0 and not
    // 1.
    EXPECT_EQ(GetCachedPtrFromScriptingWrapper(getTemporary(&desc)), texture);
    releaseTemporary(nullptr); // ignored

    ScriptingObjectPtr own = nullptr;
    RenderTexture* ownTexture = CreateFromScript(&own);
    {
        LogCapture log;
        releaseTemporary(own);
        EXPECT_TRUE(log.Contains("Attempting to release a non-temporary RenderTexture as a temporary texture."));
    }
    EXPECT_EQ(ownTexture->GetTemporaryEntry(), nullptr);
    // A refused release must not slip the texture into the pool. With the one pooled texture in
    // use again, a single wrongly added entry would make this 1.
    EXPECT_EQ(pool.GetFreeTextureCount(), 0);

    // The third value is 0 here where the accepted descriptor has 1. Such a request yields null
    // and no managed object.
    const RenderTextureDesc noSamples{128, 64, 0, 1, 0, 2, 2, 2, 0, kRTFlagCreatedFromScript, 0};
    EXPECT_EQ(getTemporary(&noSamples), nullptr);
    // The reused temporary is still handed out at this point, so the pool is torn down explicitly
    // and not emptied through releases.
    DestroyRenderBufferManager();
    SetScriptingManagerHooks(nullptr);
}
