// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Graphics/Textures/Texture2DBindings.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "Platform/Velmir/VelmirCorlib.h"
#include "Platform/Velmir/VelmirException.h"
#include "Platform/Velmir/VelmirInternalCall.h"
#include "Platform/Velmir/VelmirMetadata.h"
#include "Platform/Velmir/VelmirObject.h"
#include "Platform/Velmir/VelmirRegistration.h"
#include "Platform/Velmir/VelmirRuntime.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/BaseClasses/ScriptingObjectHandle.h"
#include "Runtime/GfxDevice/GfxDeviceNull.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/GraphicsFormat.h"
#include "Runtime/GfxDevice/TextureFormat.h"
#include "Runtime/Graphics/Textures/Cubemap.h"
#include "Runtime/Graphics/Textures/SharedTextureData.h"
#include "Runtime/Graphics/Textures/Texture2D.h"
#include "Runtime/Graphics/Textures/VolumeTextures.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Scripting/CoreScriptingClasses.h"
#include "Runtime/Scripting/ScriptingBackend.h"
#include "Runtime/Scripting/ScriptingManagerHooks.h"
#include "Runtime/Scripting/ScriptingRuntime.h"
#include "Runtime/Scripting/ScriptingWrapper.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// KorvaEngine.Object as wrappers need it (the native pointer at byte 16) and the Color value type of pixel arrays.
struct TextureBindingsObjectMirror : VelmirObject
{
    void* m_CachedPtr;
};
// Both classes are filled in by LoadTextureBindingsModule, so they may be used only after SetUp
// has opened the test assembly.
VelmirClass* s_TextureObjectClass = nullptr;
VelmirClass* s_TextureColorClass = nullptr;

void LoadTextureBindingsModule(VelmirImage* image)
{
    // The instance size comes from the mirror struct, which leaves room for the native pointer
    // behind the object header.
    s_TextureObjectClass =
        VelmirImageAddClass(image, {.nameSpace = "KorvaEngine", .name = "Object", .size = sizeof(TextureBindingsObjectMirror)});
    VelmirClassBuilder(s_TextureObjectClass)
        .Field("m_CachedPtr", VelmirCorlibType(kVelmirCorlibIntPtr), &TextureBindingsObjectMirror::m_CachedPtr);
    // The value type has exactly the size of ColorRGBAf, so elements of a managed colour array can
    // be read in place as native colours, as PixelsInAndOut does.
    s_TextureColorClass = VelmirImageAddClass(
        image, {.nameSpace = "KorvaEngine", .name = "Color", .kind = kVelmirClassKindValueType, .size = sizeof(ColorRGBAf)});
}

// The type index is ignored: whatever native type asks for its script class gets the one Object
// class of this module.
ScriptingClassPtr TextureBindingsClassForType(uint32_t)
{
    return s_TextureObjectClass;
}

// Runs the call and returns the full name of the managed exception it raised, such as
// "System.NullReferenceException", or nullopt if it returned normally. Only VelmirRaisedException
// is caught; other C++ exceptions pass through to the test runner.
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

// Gives each test a fresh scripting runtime, graphics caps and recording device. Tests look up the
// bindings by their script names with Find, call them as a script would, and check the result on
// the native texture or in the device's call record.
class Texture2DBindingsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The assembly is registered once per process, whereas the domain is started and the
        // assembly opened again for each test.
        static bool s_Registered = false;
        if (!s_Registered)
            VelmirRegisterAssembly("Texture2DBindingsTests.dll", &LoadTextureBindingsModule);
        s_Registered = true;
        RegisterTexture2DBindings();
        // The engine's runtime start: wrappers and their objects hold each other through handles.
        const char* arguments[] = {""};
        VelmirDomain* domain = ScriptingRuntimeInitialize("Data/Managed", "Data/Managed", 1, arguments);
        // A failed ASSERT leaves SetUp at once, and the test body is then skipped.
        ASSERT_NE(domain, nullptr);
        ASSERT_NE(VelmirDomainAssemblyOpen(domain, "Texture2DBindingsTests.dll"), nullptr);
        // Static storage keeps the table valid after SetUp returns, for as long as the hooks stay
        // installed; TearDown removes them.
        static constexpr ScriptingManagerHooks kHooks = {.getClassForRuntimeTypeIndex = &TextureBindingsClassForType};
        SetScriptingManagerHooks(&kHooks);
        // This has to follow the opening of the assembly, which supplies the colour class.
        GetCoreScriptingClasses().color = s_TextureColorClass;
        ResetGraphicsCaps();
        // Set after the reset, which would otherwise overwrite it.
        GetGraphicsCaps().npotSupport = 2;
        m_Device = KORVA_NEW(GfxDeviceRecording, kMemGfxDevice)();
        // The same recording device serves as the current and the real one, so uploads are counted
        // whichever of the two the code goes through.
        SetGfxDevice(m_Device);
        SetRealGfxDevice(m_Device);
    }
    // Takes things down in order of dependence: textures go while the device and the runtime still
    // exist, the device is freed once neither global points to it, and the runtime stops last.
    void TearDown() override
    {
        dynamic_array<Object*> textures(kMemTempAlloc);
        // The textures are gathered into a list before any is deleted, so the search is over when
        // objects start to disappear. Only Texture2D objects are swept up here; a test that makes
        // other kinds must delete them itself.
        FindAllObjectsOfType(TypeOf<Texture2D>(), textures, false);
        for (Object* texture : textures)
            DeleteObjectInstance(texture);
        SetGfxDevice(nullptr);
        SetRealGfxDevice(nullptr);
        KORVA_DELETE(m_Device, kMemGfxDevice);
        GetCoreScriptingClasses().color = nullptr;
        SetScriptingManagerHooks(nullptr);
        ResetGraphicsCaps();
        ScriptingRuntimeShutdown();
    }
    // Looks up a binding by its script name and casts it to the signature the caller spells out.
    // Nothing checks that cast, so Function must match the registered function exactly. An unknown
    // name records a test failure and still returns null.
    template <typename Function> static Function Find(const char* name)
    {
        void* function = VelmirLookupInternalCall(name);
        EXPECT_NE(function, nullptr) << name;
        return reinterpret_cast<Function>(function);
    }
    // A script-made 4 x 2 RGBA32 texture and its managed object.
    ScriptingObjectPtr CreateFromScript(int32_t flags = 0)
    {
        ScriptingObjectPtr managed = ScriptingInstantiateObject(s_TextureObjectClass);
        auto create = Find<bool (*)(ScriptingObjectPtr, int32_t, int32_t, int32_t, int32_t, void*)>(
            "KorvaEngine.Texture2D::Internal_CreateImpl");
        // Passing true to GetGraphicsFormat asks for the sRGB variant, which the colour space
        // check in the first test depends on.
        EXPECT_TRUE(create(managed, 4, 2, GetGraphicsFormat(kTexFormatRGBA32, true), flags, nullptr));
        return managed;
    }
    // Goes through the instance ID and the object table, not the pointer cached in the wrapper, so
    // an object that is no longer registered gives null. The type is checked before the downcast.
    static Texture2D* Native(ScriptingObjectPtr managed)
    {
        Object* object = FindObjectInInstanceIDMap(GetInstanceIDFromScriptingWrapper(managed));
        return object != nullptr && object->Is<Texture2D>() ? static_cast<Texture2D*>(object) : nullptr;
    }
    // Owned by the fixture: allocated in SetUp and freed in TearDown.
    GfxDeviceRecording* m_Device = nullptr;
};

TEST_F(Texture2DBindingsTest, ScriptCreationBindsAnInitialisedTexture)
{
    ScriptingObjectPtr managed = CreateFromScript(1);
    Texture2D* texture = Native(managed);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->GetDataWidth(), 4);
    EXPECT_EQ(texture->GetTextureFormat(), kTexFormatRGBA32);
    EXPECT_EQ(texture->m_ColorSpace, 1); // an sRGB graphics format
    // Flag 1 asks for a mip chain, and 4 x 2 shrinks to 2 x 1 and then 1 x 1, which makes three
    // levels.
    EXPECT_EQ(texture->CountMipmaps(), 3);
    EXPECT_EQ(Find<int32_t (*)(ScriptingObjectPtr)>("KorvaEngine.Texture::GetDataHeight")(managed), 2);

    auto create = Find<bool (*)(ScriptingObjectPtr, int32_t, int32_t, int32_t, int32_t, void*)>(
        "KorvaEngine.Texture2D::Internal_CreateImpl");
    // Taken before the failing call, so a native texture left behind would show as a higher count.
    const size_t before = GetLoadedObjectCount();
    LogCapture log;
    // Only the width is out of range; the height of 2 is fine, so one bad side is enough for a
    // refusal.
    EXPECT_FALSE(create(ScriptingInstantiateObject(s_TextureObjectClass), 20000, 2, GetGraphicsFormat(kTexFormatRGBA32, false), 0,
                        nullptr));
    EXPECT_TRUE(log.Contains("Texture has out of range width / height"));
    EXPECT_EQ(GetLoadedObjectCount(), before); // the failed texture is gone again
}

TEST_F(Texture2DBindingsTest, SamplerSettingsAndTexelSize)
{
    ScriptingObjectPtr managed = CreateFromScript();
    Find<void (*)(ScriptingObjectPtr, int32_t)>("KorvaEngine.Texture::set_wrapMode")(managed, 1);
    EXPECT_EQ(Find<int32_t (*)(ScriptingObjectPtr)>("KorvaEngine.Texture::get_wrapMode")(managed), 1);
    // The script sets a single wrap mode, and this checks that it reaches the W axis as well.
    EXPECT_EQ(Native(managed)->GetSettings().m_WrapW, 1);
    Find<void (*)(ScriptingObjectPtr, int32_t)>("KorvaEngine.Texture::set_filterMode")(managed, 0);
    EXPECT_EQ(Native(managed)->GetSettings().m_FilterMode, 0);
    Find<void (*)(ScriptingObjectPtr, int32_t)>("KorvaEngine.Texture::set_anisoLevel")(managed, 5);
    EXPECT_EQ(Native(managed)->GetSettings().m_Aniso, 5);
    Vector2f texel;
    Find<void (*)(ScriptingObjectPtr, Vector2f*)>("KorvaEngine.Texture::get_texelSize_Injected")(managed, &texel);
    // Texel size is one over the texture size: 1/4 across and 1/2 down for the 4 x 2 texture.
    EXPECT_FLOAT_EQ(texel.x, 0.25f);
    EXPECT_FLOAT_EQ(texel.y, 0.5f);
}

TEST_F(Texture2DBindingsTest, PixelsInAndOut)
{
    ScriptingObjectPtr managed = CreateFromScript();
    const ColorRGBAf red(1, 0, 0, 1);
    Find<void (*)(ScriptingObjectPtr, int32_t, int32_t, int32_t, const ColorRGBAf*)>(
        "KorvaEngine.Texture2D::SetPixelImpl_Injected")(managed, 0, 1, 0, &red);
    auto getPixels = Find<ScriptingArrayPtr (*)(ScriptingObjectPtr, int32_t, int32_t, int32_t, int32_t, int32_t)>(
        "KorvaEngine.Texture2D::GetPixels");
    ScriptingArrayPtr pixels = getPixels(managed, 0, 0, 2, 1, 0);
    ASSERT_NE(pixels, nullptr);
    ASSERT_EQ(ScriptingArrayLength(pixels), 2u);
    // The block starts at 0, 0 and is two pixels wide and one high, so element 1 is the pixel at x
    // 1, y 0 that was just written.
    EXPECT_EQ(*static_cast<ColorRGBAf*>(ScriptingArrayElementAddress(pixels, 1, sizeof(ColorRGBAf))), red);
    ColorRGBAf sampled;
    Find<void (*)(ScriptingObjectPtr, int32_t, float, float, ColorRGBAf*)>(
        "KorvaEngine.Texture2D::GetPixelBilinearImpl_Injected")(managed, 0, 0.25f, 0.0f, &sampled);
    // A u of 0.25 times the width of 4 is exactly 1.0, so the sample falls on pixel 1 with no
    // share of its neighbours. A half-texel shift would blend in pixel 0 and break the equality.
    EXPECT_EQ(sampled, red);
    // 65536 x 65536 is 2^32 pixels, which wraps to 0 in 32 bits. The binding answers with null,
    // not with an empty array.
    EXPECT_EQ(getPixels(managed, 0, 0, 65536, 65536, 0), nullptr); // the block's size overflows
    const int uploads = m_Device->CountCalls("UploadTexture2D");   // creation uploaded the new pixels once
    Find<void (*)(ScriptingObjectPtr, bool, bool)>("KorvaEngine.Texture2D::ApplyImpl")(managed, false, false);
    // Counted against the earlier value, so the upload made at creation does not hide a missing
    // one here.
    EXPECT_EQ(m_Device->CountCalls("UploadTexture2D"), uploads + 1);
    // The last argument of ApplyImpl was false, so the pixels stay readable after the upload.
    EXPECT_TRUE(Find<bool (*)(ScriptingObjectPtr)>("KorvaEngine.Texture2D::IsReadable")(managed));
}

TEST_F(Texture2DBindingsTest, UnreadableTexturesRaiseOnPixelReads)
{
    ScriptingObjectPtr managed = CreateFromScript();
    Native(managed)->SetName("Sealed");
    // The last argument gives up read access, which the read below depends on.
    Find<void (*)(ScriptingObjectPtr, bool, bool)>("KorvaEngine.Texture2D::ApplyImpl")(managed, false, true);
    EXPECT_FALSE(Find<bool (*)(ScriptingObjectPtr)>("KorvaEngine.Texture2D::IsReadable")(managed));
    auto getPixels = Find<ScriptingArrayPtr (*)(ScriptingObjectPtr, int32_t, int32_t, int32_t, int32_t, int32_t)>(
        "KorvaEngine.Texture2D::GetPixels");
    LogCapture log;
    const std::optional<std::string> raised = CatchManaged([&] { getPixels(managed, 0, 0, 1, 1, 0); });
    ASSERT_TRUE(raised.has_value());
    // The test module declares only Object and Color, so System.Exception is accepted beside
    // KorvaException.
    EXPECT_TRUE(*raised == "KorvaEngine.KorvaException" || *raised == "System.Exception") << *raised;
}

TEST_F(Texture2DBindingsTest, NullSelfRaisesNullReference)
{
    auto width = Find<int32_t (*)(ScriptingObjectPtr)>("KorvaEngine.Texture::GetDataWidth");
    // One getter of Texture and one method of Texture2D are tried, so the null check is seen on
    // both classes' bindings.
    EXPECT_EQ(CatchManaged([&] { width(nullptr); }), std::optional<std::string>("System.NullReferenceException"));
    auto apply = Find<void (*)(ScriptingObjectPtr, bool, bool)>("KorvaEngine.Texture2D::ApplyImpl");
    EXPECT_EQ(CatchManaged([&] { apply(nullptr, false, false); }), std::optional<std::string>("System.NullReferenceException"));
}
// Runs without the fixture, so it starts no scripting runtime, passes null for the managed object,
// and must itself restore the global caps, clear the factory and delete its textures.
TEST(TextureScriptFactoryTests, CreatesCubeVolumeAndArrayTexturesAndLeavesNothingOnFailure)
{
    GraphicsCaps& caps = GetGraphicsCaps();
    // The caps are global, so the values changed below are kept here and put back at the end for
    // the tests that follow.
    const int savedNpot = caps.npotSupport, savedSlices = caps.maxTextureArraySlices, savedSize = caps.maxTextureSize;
    const uint8_t savedArrays = caps.has2DArrayTexture;
    caps.npotSupport = 2;
    caps.has2DArrayTexture = 1;
    caps.maxTextureArraySlices = 16;
    caps.maxTextureSize = 1024;
    SetScriptTextureFactory(&GetTextureScriptFactory());
    const GraphicsFormat rgba = GetGraphicsFormat(kTexFormatRGBA32, false);
    // Counts the live objects of a type, to show that a refused creation leaves none behind.
    auto count = [](const Type* type)
    {
        dynamic_array<Object*> objects(kMemTempAlloc);
        FindAllObjectsOfType(type, objects, false);
        return objects.size();
    };
    LogCapture log;
    // One past the limit of 2048. The maxTextureSize of 1024 set above does not appear in the
    // message, so volumes are held to a limit of their own.
    EXPECT_FALSE(CreateScriptTexture(nullptr, kScriptTexture3D, 2049, 1, 1, rgba, 0, nullptr));
    EXPECT_TRUE(log.Contains("Texture3D has out of range width / height / depth (2049x1x1, max allowed 2048)"));
    // One slice more than the 16 allowed by the caps set above.
    EXPECT_FALSE(CreateScriptTexture(nullptr, kScriptTexture2DArray, 4, 4, 17, rgba, 0, nullptr));
    EXPECT_TRUE(log.Contains("Texture2DArray has out of range depth (got 17 max supported 16)"));
    EXPECT_EQ(count(TypeOf<Texture3D>()), 0u);
    EXPECT_EQ(count(TypeOf<Texture2DArray>()), 0u);

    ASSERT_TRUE(CreateScriptTexture(nullptr, kScriptTexture3D, 4, 4, 4, rgba, 1, nullptr));
    ASSERT_TRUE(CreateScriptTexture(nullptr, kScriptTexture2DArray, 4, 4, 3, rgba, 0, nullptr));
    ASSERT_TRUE(CreateScriptTexture(nullptr, kScriptCubemap, 16, 16, 1, rgba, 0, nullptr));
    dynamic_array<Object*> made(kMemTempAlloc);
    FindAllObjectsOfType(TypeOf<Texture3D>(), made, false);
    ASSERT_EQ(made.size(), 1u);
    // Flag 1 asks for mips, and an edge of 4 goes to 2 and then 1, giving three levels.
    EXPECT_EQ(static_cast<Texture3D*>(made[0])->CountMipmaps(), 3);
    GetTextureScriptFactory().ApplyTexture3D(made[0], true, true);
    // The last argument of ApplyTexture3D was true, which ends read access.
    EXPECT_FALSE(static_cast<Texture3D*>(made[0])->IsReadable());
    FindAllObjectsOfType(TypeOf<Texture2DArray>(), made, false);
    dynamic_array<Object*> cubes(kMemTempAlloc);
    FindAllObjectsOfType(TypeOf<Cubemap>(), cubes, false);
    ASSERT_EQ(cubes.size(), 1u);
    // A cubemap keeps one image for each of its six faces.
    EXPECT_EQ(static_cast<Cubemap*>(cubes[0])->GetSharedTextureData()->m_ImageCount, 6);
    made.push_back(cubes[0]);
    for (Object* object : made)
        DeleteObjectInstance(object);
    SetScriptTextureFactory(nullptr);
    caps.npotSupport = savedNpot;
    caps.maxTextureArraySlices = savedSlices;
    caps.maxTextureSize = savedSize;
    caps.has2DArrayTexture = savedArrays;
}

// A script factory that records what the bindings ask of it.
class FakeTextureFactory : public ScriptTextureFactory
{
public:
    // Each call returns the address of the same member: a non-null token that the fake itself
    // never treats as a texture. The live count, not the pointer, tells how many are outstanding.
    void* Create(int kind) override
    {
        ++m_Live;
        m_Kinds.push_back(kind);
        return &m_Storage;
    }
    // The request is recorded before the result is chosen, so a test can inspect it even when it
    // makes initialisation fail.
    bool Initialize(void*, const ScriptTextureInit& init) override
    {
        m_LastInit = init;
        return m_InitSucceeds;
    }
    // Balances Create, so m_Live is the number of textures made and not yet destroyed.
    void Destroy(void*) override { --m_Live; }
    void Finish(void*, ScriptingObjectPtr, int colorSpace) override { m_ColorSpace = colorSpace; }
    // Calls are kept in order with their flags, so a test can check each one separately.
    void ApplyTexture3D(void* texture, bool updateMipmaps, bool makeNoLongerReadable) override
    {
        m_Applied.push_back(Applied{texture, updateMipmaps, makeNoLongerReadable});
    }

    struct Applied
    {
        void* texture;
        bool updateMipmaps;
        bool makeNoLongerReadable;
    };
    std::vector<Applied> m_Applied;

    int m_Storage = 0;
    int m_Live = 0;
    std::vector<int> m_Kinds;
    ScriptTextureInit m_LastInit{};
    bool m_InitSucceeds = true;
    // Starts at -1, which differs from the value of 1 the test expects, so the check passes only
    // if Finish has run.
    int m_ColorSpace = -1;
};

// A texture that reports the volume dimension, standing for a script's Texture3D.
class VolumeStandIn : public Texture
{
public:
    VolumeStandIn() : Texture(kMemTexture) {}
    int GetDimension() const override { return 3; }
    int GetGPUWidth() const override { return 4; }
    int GetGPUHeight() const override { return 4; }
    int GetDataWidth() const override { return 4; }
    int GetDataHeight() const override { return 4; }
};

// Makes a managed object and sets only its cached pointer; the native side is not told about it.
// Because the parameter is void*, the address is stored without any base class adjustment. Passing
// null gives a script object that has no native texture.
ScriptingObjectPtr Wrap(void* native)
{
    ScriptingObjectPtr managed = ScriptingInstantiateObject(s_TextureObjectClass);
    SetCachedPtrOfScriptingWrapper(managed, native);
    return managed;
}

TEST_F(Texture2DBindingsTest, ScriptTextureCreation)
{
    FakeTextureFactory factory;
    // Only the address of a local is installed, so it must be cleared before the test returns.
    SetScriptTextureFactory(&factory);
    auto createCube =
        Find<bool (*)(ScriptingObjectPtr, int32_t, int32_t, int32_t, void*)>("KorvaEngine.Cubemap::Internal_CreateImpl");
    auto create3D = Find<bool (*)(ScriptingObjectPtr, int32_t, int32_t, int32_t, int32_t, int32_t)>(
        "KorvaEngine.Texture3D::Internal_CreateImpl");

    uint32_t srgbFormat = 0;
    // Searches for the first sRGB format instead of naming one. The bound of 147 ends the loop if
    // there is none, and the assertion below then stops the test.
    while (srgbFormat < 147 && !IsSRGBFormat(srgbFormat))
        ++srgbFormat;
    ASSERT_LT(srgbFormat, 147u);
    // Script 2D textures are made by the texture library's own binding; the factory serves the other kinds and
    // makes a 2D texture the same way when asked.
    EXPECT_TRUE(CreateScriptTexture(nullptr, kScriptTexture2D, 64, 32, 1, srgbFormat, 0, nullptr));
    EXPECT_EQ(factory.m_LastInit.imageCount, 1);
    EXPECT_EQ(factory.m_LastInit.awakeKind, 2);
    EXPECT_EQ(factory.m_LastInit.textureFormat, GetTextureFormat(srgbFormat));
    // The colour space of 1 follows from the sRGB format and reaches the factory through Finish,
    // not through the init record.
    EXPECT_EQ(factory.m_ColorSpace, 1);

    // The managed object may be null here because the fake factory ignores it in Finish.
    EXPECT_TRUE(createCube(nullptr, 16, static_cast<int32_t>(srgbFormat), 1, nullptr));
    EXPECT_EQ(factory.m_LastInit.imageCount, 6);
    // The cube binding takes a single edge length, so a height of 16 shows that the edge was used
    // for that side too.
    EXPECT_EQ(factory.m_LastInit.height, 16);
    EXPECT_EQ(factory.m_LastInit.awakeKind, 4);

    EXPECT_TRUE(create3D(nullptr, 8, 8, 4, static_cast<int32_t>(srgbFormat), 1));
    EXPECT_EQ(factory.m_LastInit.depth, 4);
    EXPECT_TRUE(factory.m_LastInit.mipChain);
    // The 2D texture, the cube and the volume were each created, and none was destroyed.
    EXPECT_EQ(factory.m_Live, 3);

    factory.m_InitSucceeds = false;
    EXPECT_FALSE(create3D(nullptr, 8, 8, 4, static_cast<int32_t>(srgbFormat), 0));
    // Create had raised the count to 4 before initialisation failed, and Destroy brought it back
    // to 3.
    EXPECT_EQ(factory.m_Live, 3); // the failed texture was destroyed
    SetScriptTextureFactory(nullptr);
    // With no factory installed the binding reports failure to the script and does not raise.
    EXPECT_FALSE(create3D(nullptr, 8, 8, 4, static_cast<int32_t>(srgbFormat), 0));
}

TEST_F(Texture2DBindingsTest, Texture3DApplyReachesTheTextureLibrary)
{
    FakeTextureFactory factory;
    SetScriptTextureFactory(&factory);
    // Lives on the stack, so it is destroyed before TearDown stops the runtime, and the sweep
    // there does not see it.
    VolumeStandIn volume;
    auto apply = Find<void (*)(ScriptingObjectPtr, bool, bool)>("KorvaEngine.Texture3D::ApplyImpl");
    apply(Wrap(&volume), true, false);
    // The two calls use opposite flags, so swapped arguments would show up in the record.
    apply(Wrap(&volume), false, true);
    ASSERT_EQ(factory.m_Applied.size(), 2u);
    // The factory receives a void pointer, so it is compared with the address of the Object base.
    EXPECT_EQ(factory.m_Applied[0].texture, static_cast<Object*>(&volume));
    EXPECT_TRUE(factory.m_Applied[0].updateMipmaps);
    EXPECT_FALSE(factory.m_Applied[0].makeNoLongerReadable);
    EXPECT_FALSE(factory.m_Applied[1].updateMipmaps);
    EXPECT_TRUE(factory.m_Applied[1].makeNoLongerReadable);

    // A script object without its native texture is a null reference; nothing reaches the library.
    EXPECT_EQ(CatchManaged([&] { apply(Wrap(nullptr), false, false); }),
              std::optional<std::string>("System.NullReferenceException"));
    EXPECT_EQ(factory.m_Applied.size(), 2u);

    SetScriptTextureFactory(nullptr);
    LogCapture log;
    // Without a factory the call logs an error and returns normally, unlike the null texture
    // above, which raises.
    apply(Wrap(&volume), false, false);
    EXPECT_TRUE(log.Contains("Texture3D.Apply failed: no texture library serves 3D textures."));
}

// Writing a volume's pixels first needs read access, refused with the same text as the 2D pixel access; a null or
// empty colour array then writes nothing.
TEST_F(Texture2DBindingsTest, VolumePixelWritesCheckReadAccessFirstAndAnEmptyArrayWritesNothing)
{
    // Uses the real factory, not the fake, because the check needs a volume with pixel data and a
    // read access state.
    SetScriptTextureFactory(&GetTextureScriptFactory());
    ASSERT_TRUE(CreateScriptTexture(nullptr, kScriptTexture3D, 2, 2, 2, GetGraphicsFormat(kTexFormatRGBA32, false), 0, nullptr));
    dynamic_array<Object*> made(kMemTempAlloc);
    FindAllObjectsOfType(TypeOf<Texture3D>(), made, false);
    ASSERT_EQ(made.size(), 1u);
    // The name is set because the refusal text quotes it.
    made[0]->SetName("Cloud");
    const ScriptingObjectPtr managed = Wrap(made[0]);
    auto setPixels = Find<void (*)(ScriptingObjectPtr, ScriptingArrayPtr, int32_t)>("KorvaEngine.Texture3D::SetPixels");
    {
        LogCapture log;
        EXPECT_EQ(CatchManaged([&] { setPixels(managed, nullptr, 0); }), std::nullopt);
        EXPECT_EQ(CatchManaged([&] { setPixels(managed, ScriptingArrayNew(s_TextureColorClass, 16, 0), 0); }), std::nullopt);
        // The log stays empty, so a null or empty array is accepted quietly while the volume is
        // readable.
        EXPECT_EQ(log.Text(), "");
    }
    // Takes away read access. The null array that was accepted above must now raise, which shows
    // that access is checked before the array is looked at.
    GetTextureScriptFactory().ApplyTexture3D(made[0], false, true);
    std::string message;
    // Written out because CatchManaged returns only the class name, and the message text is needed
    // here. If nothing is raised, message stays empty and the comparison fails.
    try
    {
        setPixels(managed, nullptr, 0);
    }
    catch (const VelmirRaisedException& raised)
    {
        message = ScriptingStringToCoreString(raised.GetException()->m_Message).c_str();
    }
    EXPECT_EQ(message, "Texture 'Cloud' is not readable, the texture memory can not be accessed from scripts. You can make the "
                       "texture readable in the Texture Import Settings.");
    // The fixture's sweep covers Texture2D objects only, so the volume has to be deleted here.
    DeleteObjectInstance(made[0]);
    SetScriptTextureFactory(nullptr);
}
} // namespace
