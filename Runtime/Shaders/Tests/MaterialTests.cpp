// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/GameManagerTable.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/ShaderKeywords.h"
#include "Runtime/GfxDevice/ShaderPropertyNames.h"
#include "Runtime/Graphics/Textures/Texture.h"
#include "Runtime/Graphics/Textures/TextureStreaming.h"
#include "Runtime/Serialize/Transfer/BinaryReadTransfer.h"
#include "Runtime/Serialize/Transfer/Tests/TypeTreeReadTestSupport.h"
#include "Runtime/Serialize/Transfer/TypeTreeBuildTransfer.h"
#include "Runtime/Serialize/Transfer/TypeTreeReadTransfer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderBindings.h"
#include "Runtime/Shaders/Tests/ShaderRuntimeTestSupport.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Utilities/CRC32.h"

namespace
{
// Appends one property, so the call order is the order in m_Props. The one value fills every
// component of the default: a colour added with 1.0 is white with alpha 1.
void AddProperty(SerializedShader& parsed, const char* name, int type, float value)
{
    SerializedProperty property;
    property.m_Name = name;
    property.m_Type = type;
    property.m_Flags = 16; // HDR: stored as given
    for (float& v : property.m_DefValue)
        v = value;
    parsed.m_PropInfo.m_Props.push_back(property);
}

// A shader with a float, a colour and a texture property, and a per-material buffer holding the first two.
SerializedShader MaterialShader(const char* name)
{
    SerializedShader parsed;
    parsed.m_Name = name;
    AddProperty(parsed, "_Glossiness", kSerializedPropFloat, 0.5f);
    AddProperty(parsed, "_Color", kSerializedPropColor, 1.0f);
    AddProperty(parsed, "_MainTex", kSerializedPropTexture, 0.0f);
    SerializedPass pass = MakeNormalPass("FORWARD", "ForwardBase");
    SerializedSubProgram& vertex = pass.m_Programs[1].m_SubPrograms[0];
    // The 32 bytes hold the float at offset 0 and the four colour components at 16 to 31. The
    // vector parameters added next belong to the buffer added just before them, so the order of
    // these calls matters. The layout and copy-on-write tests check these offsets and the size, so
    // a change here must be carried over to them.
    vertex.AddConstantBuffer(core::string("KorvaPerMaterial"), 32);
    vertex.AddVectorParam(core::string("_Glossiness"), 0, 0, 0, 1);
    vertex.AddVectorParam(core::string("_Color"), 16, 0, 0, 4);
    vertex.AddTextureParam(core::string("_MainTex"), 0, 0, false, 2);
    parsed.m_SubShaders.push_back(MakeSubShader({pass}));
    return parsed;
}

int32_t InternedName(const char* text)
{
    return InternPropertyName(text);
}

// A texture with fixed answers and no image behind it. Its texture ID, 77, is what tests look for
// in a property sheet's entry or a record's texture slot to see that this texture arrived there.
class MaterialTestTexture : public Texture
{
public:
    MaterialTestTexture() : Texture(kMemTexture) { m_TexID.m_ID = 77; }
    int GetDimension() const override { return 2; }
    int GetGPUWidth() const override { return 4; }
    int GetGPUHeight() const override { return 4; }
    int GetDataWidth() const override { return 4; }
    int GetDataHeight() const override { return 4; }
};

// Serialises through the object's own Transfer and returns the raw bytes. The stream is finished
// before the bytes are collected. The flags go to the writer, so a Transfer that looks at them can
// leave fields out, as the script mapper does with its shader map.
template <class T> std::vector<uint8_t> WriteObject(T& object, TransferFlags flags = kNoTransferFlags)
{
    BlockMemoryCacheWriter memory(kMemSerialization);
    BinaryWriteTransfer writer(flags);
    writer.GetStream().Init(memory);
    object.Transfer(writer);
    writer.GetStream().Finish();
    return WrittenBytes(memory);
}

// Reads the bytes back through the object's Transfer, handing them over in blocks of 64 so that a
// longer object is read across block boundaries. It does not awaken the object: a test that needs
// the awakened state calls AwakeAfterLoad itself afterwards.
template <class T> void ReadObject(const std::vector<uint8_t>& bytes, T& object)
{
    BlockedBytes source(bytes, 64);
    BinaryReadTransfer reader;
    reader.GetStream().Init(source.Provider(), 0, bytes.size());
    object.Transfer(reader);
    reader.GetStream().End();
}

// Holds a device, one built shader and the materials made from it. The device is a member, so it
// exists before SetUp builds the shader and outlives TearDown. Materials go before the shader they
// use. A test that destroys the shader itself must set the pointer to null, or TearDown would
// destroy it a second time.
struct MaterialFixture : testing::Test
{
    void SetUp() override { shader = CreateBuiltShader(MaterialShader("Test/Material")); }
    void TearDown() override
    {
        for (Material* material : materials)
            DestroyTestObject(material);
        if (shader != nullptr)
            DestroyTestObject(shader);
    }
    // Makes a material on the fixture's shader and records it for TearDown. A material made in
    // another way must either be added to the list or be destroyed by its test, but not both.
    Material* Create()
    {
        materials.push_back(Material::CreateMaterial(*shader, 0));
        return materials.back();
    }

    ScopedShaderTestDevice device;
    Shader* shader = nullptr;
    std::vector<Material*> materials;
};
} // namespace

TEST_F(MaterialFixture, CreatedFromAShaderWithItsDefaults)
{
    Material* material = Create();
    EXPECT_STREQ(material->GetName(), "Test/Material");
    EXPECT_EQ(material->GetShader(), shader);
    EXPECT_EQ(material->GetPassCount(), 1);
    EXPECT_FLOAT_EQ(material->GetFloat(InternedName("_Glossiness")), 0.5f);
    EXPECT_TRUE(material->HasProperty(InternedName("_MainTex")));
    // Building adds the shader's properties to the saved ones.
    EXPECT_EQ(material->GetSavedProperties().m_Floats.count(InternedName("_Glossiness")), 1u);
    EXPECT_EQ(material->GetSavedProperties().m_TexEnvs.count(InternedName("_MainTex")), 1u);
    // Comparing with the mask itself, not with zero, asks for every bit of it to be set.
    EXPECT_EQ(material->GetSharedMaterialData()->m_Flags & kMaterialPropertiesBuilt, kMaterialPropertiesBuilt);
}

TEST_F(MaterialFixture, GettersOfAbsentPropertiesLogUnlessTheShaderIsUnsupported)
{
    Material* material = Create();
    LogCapture log;
    EXPECT_EQ(material->GetFloat(InternedName("_Absent")), 0.0f);
    EXPECT_TRUE(log.Contains("Material doesn't have a float or range property '_Absent'"));
    const ColorRGBAf color = material->GetColor(InternedName("_Absent"));
    EXPECT_EQ(color.a, 0.0f);
    EXPECT_TRUE(log.Contains("Material doesn't have a color property '_Absent'"));
    EXPECT_EQ(material->GetTexture(InternedName("_AbsentTex")), nullptr);
    EXPECT_TRUE(log.Contains("Material doesn't have a texture property '_AbsentTex'"));

    // A material whose shader fell back to the error shader answers silently.
    Shader* error = CreateErrorShader();
    SerializedShader parsed = MaterialShader("Test/Unsupported");
    // Bit 1 alone leaves the pass with just the program at index 1, the vertex one. That is what
    // makes the shader unsupported, which the assertion below confirms before the silent case is
    // tried.
    parsed.m_SubShaders[0].m_Passes[0].m_ProgramMask = 1u << 1;
    Shader* unsupported = CreateBuiltShader(parsed);
    ASSERT_FALSE(unsupported->IsSupported());
    Material* silent = Material::CreateMaterial(*unsupported, 0);
    // The messages logged above would match the search below, so they are dropped first. The
    // search is for the part that the float, colour and texture messages share, so none of the
    // three may appear.
    log.Clear();
    EXPECT_EQ(silent->GetFloat(InternedName("_Absent")), 0.0f);
    EXPECT_EQ(log.Text().find("Material doesn't have"), std::string::npos);
    // The material goes first, then its shader, then the error shader it fell back to, so nothing
    // is destroyed while another object here still uses it.
    DestroyTestObject(silent);
    DestroyTestObject(unsupported);
    DestroyTestObject(error);
}

TEST_F(MaterialFixture, ValuesForNamesTheSavedPropertiesLackReachOnlyTheSheet)
{
    Material* material = Create();
    const int32_t extraFloat = InternedName("_ExtraFloat");
    const int32_t extraTex = InternedName("_ExtraTex");
    MaterialTestTexture texture;
    material->SetFloat(extraFloat, 0.75f);
    material->SetTexture(extraTex, &texture);
    EXPECT_EQ(material->GetSavedProperties().m_Floats.count(extraFloat), 0u);
    EXPECT_EQ(material->GetSavedProperties().m_TexEnvs.count(extraTex), 0u);
    // The sheet is fetched after both setters, because a setter may give the material a new shared
    // record when the old one is held elsewhere. The reference is not used again after the rebuild
    // below.
    const ShaderPropertySheet& sheet = material->GetSharedMaterialData()->m_Properties;
    const int floatIndex = sheet.FindPropertyIndex(kShaderPropFloat, extraFloat);
    ASSERT_GE(floatIndex, 0);
    EXPECT_EQ(sheet.GetFloat(floatIndex), 0.75f);
    ASSERT_NE(sheet.FindTextureEntry(extraTex), nullptr);
    EXPECT_EQ(sheet.FindTextureEntry(extraTex)->texEnv.textureID, 77u);
    // The getter answers from the saved values.
    LogCapture log;
    EXPECT_EQ(material->GetTexture(extraTex), nullptr);
    EXPECT_TRUE(log.Contains("Material doesn't have a texture property '_ExtraTex'"));
    // A rebuild loses what only the sheet held.
    material->InvalidateProperties();
    // The rebuild fills the sheet from the shader and the saved values. _ExtraFloat is in neither,
    // so it is gone, while _Glossiness comes back as 0.5.
    EXPECT_FALSE(material->HasProperty(extraFloat));
    EXPECT_FLOAT_EQ(material->GetFloat(InternedName("_Glossiness")), 0.5f);
}

namespace
{
// The hooks below capture nothing, so what they record has to live at namespace scope. It outlasts
// a single test, which is why the test clears it before use.
std::vector<Object*> s_StreamingAsked;
// The third hook returns the address of this value, so it must outlive the call.
int32_t s_StreamingIndex = -1;
// The entries are matched by position, so their order must follow the hook structure. The third is
// the one under test: it notes which renderer was asked about and answers with an index of -1.
const TextureStreamingRendererHooks kMaterialStreamingHooks = {
    [](Object&) { return true; },
    [](Object&) { return AABB(); },
    [](Object& renderer)
    {
        s_StreamingAsked.push_back(&renderer);
        return &s_StreamingIndex;
    },
    nullptr,
    nullptr,
    nullptr,
};
} // namespace

TEST_F(MaterialFixture, ATextureChangeTellsStreamingAboutTheOwnerRenderer)
{
    // The manager is global and may already exist. The test creates one only if there is none, and
    // at the end cleans up only one that it created itself.
    const bool ownManager = GetTextureStreamingManager() == nullptr;
    if (ownManager)
        InitializeTextureStreamingManager();
    GetTextureStreamingManager()->SetActive(true);
    SetTextureStreamingRendererHooks(&kMaterialStreamingHooks);
    s_StreamingAsked.clear();
    Material* material = Create();
    MaterialTestTexture texture;
    material->SetTexture(InternedName("_MainTex"), &texture);
    EXPECT_TRUE(s_StreamingAsked.empty()); // no owner renderer
    Material* owner = Create();            // any live object stands in for the renderer
    material->SetOwnerRenderer(owner->GetInstanceID());
    // Clearing a texture counts as a change too. The list was still empty after the first
    // SetTexture, so the single entry expected below comes from this call, made after the owner
    // was set.
    material->SetTexture(InternedName("_MainTex"), nullptr);
    EXPECT_EQ(s_StreamingAsked, (std::vector<Object*>{owner}));
    // The hooks are global as well, so they are taken out again; otherwise later texture changes
    // in other tests would still be recorded here.
    SetTextureStreamingRendererHooks(nullptr);
    GetTextureStreamingManager()->SetActive(false);
    if (ownManager)
        CleanupTextureStreamingManager();
}

// A scene's materials awaken one by one while loading: one whose shader is not integrated yet is built on the error
// shader, and is built on its own shader once that one is live under its instance ID.
TEST_F(MaterialFixture, AMaterialBuiltOnTheErrorShaderWhileItsShaderWasAwayIsRebuiltOnItsOwn)
{
    // An error shader with properties, as the built-in one has a property sheet: a material is built on it.
    Shader* error = CreateBuiltShader(MaterialShader("Test/Error"));
    Shader::SetErrorShader(error);
    Material* material = Create();
    // The ID is read while the shader still exists. The new shader below takes the same one, and
    // that is how the material finds it again.
    const InstanceID shaderID = shader->GetInstanceID();
    DestroyTestObject(shader);
    shader = nullptr;
    // What drawing does: the material's shared record, built if needed.
    SharedMaterialData* held = material->AcquireSharedMaterialData();
    EXPECT_EQ(held->m_Shader, error);
    EXPECT_NE(held->m_Flags & kMaterialPropertiesBuilt, 0);
    // Acquiring adds a reference, so each acquire in this test is paired with a release. Letting
    // go here also means that the later acquire is not looking at a record kept alive by the test.
    held->Release();

    // The shader comes back under the same instance ID, as a loaded asset does.
    shader = KORVA_NEW(Shader, kMemShader)(kMemShader);
    // The ID is set before registration, since registering makes the object findable under the ID
    // it has then. Registration runs under the registry lock. The parsed form has to be in place
    // before the two awakening steps, which build the shader from it: first the threaded one, then
    // PostLoad.
    shader->SetInstanceID(shaderID);
    LockObjectRegistry();
    Object::RegisterInstanceWithType(shader);
    UnlockObjectRegistry();
    *shader->GetParsedForm() = MaterialShader("Test/Material");
    shader->m_ShaderIsBaked = false;
    shader->AwakeAfterLoadThreaded();
    shader->PostLoad();
    held = material->AcquireSharedMaterialData();
    EXPECT_EQ(held->m_Shader, shader);
    held->Release();
    EXPECT_EQ(material->GetShader(), shader);
    // By now the material is back on its own shader, so the error shader can go before TearDown
    // destroys the material.
    DestroyTestObject(error);
}

// FOG_EXP is enabled first and DIRECTIONAL second, yet the text reads "DIRECTIONAL FOG_EXP": it is
// ordered by name, not by when a keyword was enabled.
TEST_F(MaterialFixture, KeywordsKeepTheirTextSortedAndUnchangedWhenAlreadySet)
{
    Material* material = Create();
    material->EnableKeyword("FOG_EXP");
    material->EnableKeyword("DIRECTIONAL");
    EXPECT_EQ(material->GetShaderKeywords(), "DIRECTIONAL FOG_EXP");
    EXPECT_TRUE(material->IsKeywordEnabled("FOG_EXP"));
    EXPECT_NE(material->GetSharedMaterialData()->m_Flags & kMaterialHashesStale, 0);
    // Enabling a keyword marked the hashes stale, and this clears the mark. If enabling FOG_EXP
    // again sets it, the material treated an unchanged keyword as a change and would recompute its
    // hashes for nothing.
    material->UpdateHashes();
    material->EnableKeyword("FOG_EXP");
    EXPECT_EQ(material->GetSharedMaterialData()->m_Flags & kMaterialHashesStale, 0);
    material->DisableKeyword("FOG_EXP");
    EXPECT_EQ(material->GetShaderKeywords(), "DIRECTIONAL");
    EXPECT_FALSE(material->IsKeywordEnabled("FOG_EXP"));
}

// The material has DIRECTIONAL and the context has SPOT. SetPass may combine the two for choosing
// a variant, but the context is the caller's and must come back with SPOT alone, or one material's
// keywords would leak into the next draw.
TEST_F(MaterialFixture, SetPassLeavesTheContextsKeywords)
{
    Material* material = Create();
    material->EnableKeyword("DIRECTIONAL");
    ShaderGlobalContext context;
    context.keywords.Enable(ShaderKeywordMap::Create("SPOT"));
    const ShaderKeywordSet before = context.keywords;
    // Drops the calls made so far, so that the count below covers this SetPass alone.
    device->ClearLog();
    EXPECT_EQ(material->SetPass(0, context, 0), 0);
    EXPECT_TRUE(context.keywords == before);
    EXPECT_EQ(device->CountCalls("SetShadersThreadable"), 1);
    // The material has one pass, so index 3 is out of range and is answered with -1.
    EXPECT_EQ(material->SetPass(3, context, 0), -1);
}

// The per-material buffer layout comes from the shader's variants: the first "KorvaPerMaterial" size stays, its
// members become the property list sorted by offset, and a variant that reads a material property outside that
// buffer, or built-in textures in two stages, makes the shader unfit for per-material buffers.
TEST(MaterialBufferLayout, TheFirstSizeStaysAndVariantsReadingPropertiesElsewhereMakeTheShaderUnfit)
{
    ScopedShaderTestDevice device;
    enum Change
    {
        kNone,
        kLargerSecondBuffer,
        kPropertyInAnotherBuffer,
        kPropertyAsBuffer,
        kBuiltinTexturesInTwoStages,
    };
    struct Case
    {
        const char* name;
        Change change;
        bool compatible;
    };
    const Case cases[] = {
        {"as built", kNone, true},
        {"a second variant's larger buffer", kLargerSecondBuffer, true},
        {"a property in another buffer", kPropertyInAnotherBuffer, false},
        {"a property as a compute buffer", kPropertyAsBuffer, false},
        {"built-in textures in two stages", kBuiltinTexturesInTwoStages, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        SerializedShader parsed = MaterialShader("Test/Layout");
        SerializedPass& pass = parsed.m_SubShaders[0].m_Passes[0];
        // A second variant in both stages, so that every stage has one at index 1.
        pass.m_Programs[1].m_SubPrograms.push_back(MakeVariant({"SECOND"}));
        pass.m_Programs[2].m_SubPrograms.push_back(MakeVariant({"SECOND"}));
        // These references are taken after both push_back calls, because growing a vector can move
        // its elements and leave an earlier reference dangling.
        SerializedSubProgram& second = pass.m_Programs[1].m_SubPrograms[1];
        SerializedSubProgram& fragment = pass.m_Programs[2].m_SubPrograms[1];
        switch (c.change)
        {
        case kNone:
            break;
        // The second variant declares 48 bytes where the first has 32. The shader stays compatible
        // and its size stays 32. _Color appears again at the same offset and must not produce a
        // second entry in the property list.
        case kLargerSecondBuffer:
            second.AddConstantBuffer(core::string("KorvaPerMaterial"), 48);
            second.AddVectorParam(core::string("_Color"), 16, 0, 0, 4);
            break;
        // _Glossiness is a material property, but this variant reads it from OtherValues, where a
        // per-material buffer would not supply it.
        case kPropertyInAnotherBuffer:
            second.AddConstantBuffer(core::string("OtherValues"), 16);
            second.AddVectorParam(core::string("_Glossiness"), 0, 0, 0, 1);
            break;
        case kPropertyAsBuffer:
            fragment.AddBufferParam(core::string("_Color"), 0);
            break;
        // One built-in texture is read in the vertex stage and the other in the fragment stage. It
        // is the use in two stages that rules the shader out.
        case kBuiltinTexturesInTwoStages:
            second.AddTextureParam(core::string("korva_Lightmap"), 1, 1, false, 2);
            fragment.AddTextureParam(core::string("korva_SpecCube0"), 0, 0, false, 4);
            break;
        }
        Shader* shader = CreateBuiltShader(parsed);
        EXPECT_EQ(shader->IsMaterialBufferCompatible(), c.compatible);
        EXPECT_EQ(shader->GetMaterialBufferSize(), 32) << "the first variant's size";
        const dynamic_array<MaterialBufferProperty>& properties = shader->GetMaterialBufferProperties();
        // Two entries, although the shader has three properties: _MainTex is a texture and takes
        // no room in the buffer. The assertion must stop the test here on a wrong size, as the
        // entries are indexed below.
        ASSERT_EQ(properties.size(), 2u);
        EXPECT_EQ(properties[0].name, InternedName("_Glossiness"));
        EXPECT_EQ(properties[0].kind, 0);
        EXPECT_EQ(properties[0].words, 1);
        EXPECT_EQ(properties[1].name, InternedName("_Color"));
        // The float has kind 0 and one word, the colour kind 1 and four words. Four words of 4
        // bytes from offset 16 end at 32, the size of the buffer.
        EXPECT_EQ(properties[1].kind, 1);
        EXPECT_EQ(properties[1].offset, 16);
        EXPECT_EQ(properties[1].words, 4);
        DestroyTestObject(shader);
    }
}

// Follows one shared record through a write while someone else holds it. The material must move to
// a new record, and the holder must go on seeing the old values, buffer and texture slots until it
// releases them.
TEST_F(MaterialFixture, CopyOnWriteLeavesAHeldRecordAlone)
{
    // This switch is global. It is turned on before the record is acquired, since that is when the
    // constant buffer is made, and turned off again at the end for the tests that follow.
    SetPerMaterialConstantBuffersEnabled(true);
    Material* material = Create();
    MaterialTestTexture texture;
    material->SetTexture(InternedName("_MainTex"), &texture);
    ASSERT_TRUE(shader->IsMaterialBufferCompatible());
    ASSERT_EQ(shader->GetTextureSlotCount(), 1);
    ASSERT_EQ(shader->GetMaterialBufferSize(), 32);
    SharedMaterialData* held = material->AcquireSharedMaterialData();
    ASSERT_NE(held->m_ConstantBuffer, nullptr);
    EXPECT_EQ(device->GetLiveBufferCount(), 1);
    // The buffer holds the float at 0 and the colour at 16.
    const std::vector<uint8_t>& bytes = static_cast<GfxBufferNull*>(held->m_ConstantBuffer)->m_Data;
    ASSERT_EQ(bytes.size(), 32u);
    float glossiness = 0.0f;
    float red = 0.0f;
    // The buffer is raw bytes, so the floats are copied out instead of being read through a cast
    // pointer. The vector belongs to the held record's buffer and must not be touched after the
    // release below.
    std::memcpy(&glossiness, bytes.data(), 4);
    std::memcpy(&red, bytes.data() + 16, 4);
    EXPECT_FLOAT_EQ(glossiness, 0.5f);
    EXPECT_FLOAT_EQ(red, 1.0f);
    EXPECT_EQ(held->m_TextureSlots[0].m_ID, 77u);

    material->SetColor(InternedName("_Color"), ColorRGBAf(0.25f, 0.0f, 0.0f, 1.0f));
    SharedMaterialData* current = material->GetSharedMaterialData();
    // Two owners shared the record, the material and this test, so the write made a copy. The copy
    // takes the property values but not the constant buffer or texture slots, which are filled
    // again on the next acquire. Its single reference is the material's own.
    ASSERT_NE(current, held);
    EXPECT_EQ(current->GetRefCount(), 1);
    EXPECT_EQ(current->m_ConstantBuffer, nullptr);
    EXPECT_EQ(current->m_TextureSlots[0].m_ID, 0u);
    float heldValue[4];
    held->m_Properties.GetVector(held->m_Properties.FindVectorPropertyIndex(InternedName("_Color")), heldValue);
    EXPECT_FLOAT_EQ(heldValue[0], 1.0f);
    // The old buffer stays with the held record until its holder lets go.
    EXPECT_EQ(device->GetLiveBufferCount(), 1);
    // This is the last reference to the old record, so its buffer goes with it and the live count
    // drops from 1 to 0.
    held->Release();
    EXPECT_EQ(device->GetLiveBufferCount(), 0);
    EXPECT_EQ(material->TryAcquireSharedMaterialData(), nullptr); // dirty: needs the main thread
    SharedMaterialData* again = material->AcquireSharedMaterialData();
    EXPECT_EQ(device->GetLiveBufferCount(), 1);
    again->Release();
    SetPerMaterialConstantBuffersEnabled(false);
}

TEST_F(MaterialFixture, AssigningAShaderResetsQueueAndRenderTypeButKeepsSavedValues)
{
    Material* material = Create();
    material->SetCustomRenderQueue(3000);
    material->SetOverrideTag(kShaderTagRenderType, ShaderTagID::Init("Opaque"));
    material->SetColor(InternedName("_Color"), ColorRGBAf(0.5f, 0.5f, 0.5f, 1.0f));
    SerializedShader otherParsed;
    otherParsed.m_Name = "Test/Other";
    // This shader has no properties at all. While the material is on it _Color is absent from the
    // sheet, though its saved value is kept and returns as 0.5 once the first shader is assigned
    // again.
    otherParsed.m_SubShaders.push_back(MakeSubShader({MakeNormalPass("A", nullptr)}));
    Shader* other = CreateBuiltShader(otherParsed);
    material->SetShader(other);
    EXPECT_EQ(material->GetCustomRenderQueue(), -1);
    EXPECT_EQ(material->GetSharedMaterialData()->m_TagOverrides.size(), 0u);
    EXPECT_FALSE(material->HasProperty(InternedName("_Color")));
    material->SetShader(shader);
    EXPECT_FLOAT_EQ(material->GetColor(InternedName("_Color")).r, 0.5f);
    DestroyTestObject(other);
}

TEST_F(MaterialFixture, DestroyingTheShaderSendsMaterialsBackToUnbuilt)
{
    Material* material = Create();
    DestroyTestObject(shader);
    shader = nullptr;
    // Looks at the record without acquiring it. Acquiring would build the record if needed, and
    // the unbuilt state checked here would be lost.
    const SharedMaterialData* data = material->GetSharedMaterialData();
    EXPECT_EQ(data->m_Flags & kMaterialPropertiesBuilt, 0);
    EXPECT_EQ(data->m_Shader, nullptr);
}

TEST_F(MaterialFixture, BinaryFormRoundTripsAndTurnsTagTablesIntoNames)
{
    Material* material = Create();
    material->EnableKeyword("FOG_EXP");
    material->SetCustomRenderQueue(2450);
    // The fields are given distinctive values, so that one left out of the transfer, or read in
    // the wrong order, shows up in the copy.
    material->m_LightmapFlags = 2;
    material->m_DoubleSidedGI = true;
    material->SetOverrideTag(ShaderTagID::Init("RenderType"), ShaderTagID::Init("Cutout"));
    material->SetFloat(InternedName("_Glossiness"), 0.75f);
    const std::vector<uint8_t> bytes = WriteObject(*material);

    Material* copy = KORVA_NEW(Material, kMemBaseObject)(kMemBaseObject);
    // The copy needs an instance ID before it is read, and AwakeAfterLoad after it, since reading
    // alone just fills the fields. Being in the materials list, it is destroyed by TearDown.
    Object::AllocateAndRegisterInstanceID(copy);
    materials.push_back(copy);
    ReadObject(bytes, *copy);
    copy->AwakeAfterLoad(0);
    EXPECT_EQ(copy->GetShader(), shader);
    EXPECT_EQ(copy->GetShaderKeywords(), "FOG_EXP");
    EXPECT_EQ(copy->GetCustomRenderQueue(), 2450);
    EXPECT_EQ(copy->m_LightmapFlags, 2u);
    EXPECT_TRUE(copy->m_DoubleSidedGI);
    EXPECT_TRUE(copy->IsKeywordEnabled("FOG_EXP"));
    const TagOverrideMap& tags = copy->GetSharedMaterialData()->m_TagOverrides;
    ASSERT_EQ(tags.size(), 1u);
    // The map stores tags as numbers, so the expected tag is compared by its id.
    EXPECT_EQ(tags.GetPairs()[0].second, ShaderTagID::Init("Cutout").id);
    EXPECT_FLOAT_EQ(copy->GetFloat(InternedName("_Glossiness")), 0.75f);
    // Writing the copy must give the same bytes again, which also covers fields that have no check
    // of their own above.
    EXPECT_EQ(WriteObject(*copy), bytes);
}

TEST_F(MaterialFixture, CRCCoversShaderKeywordsAndSavedValuesInOrder)
{
    Material* material = Create();
    // The maps are emptied so that a single float is left to feed the checksum, and the expected
    // value can be put together by hand.
    material->GetSavedProperties().m_TexEnvs.clear();
    material->GetSavedProperties().m_Colors.clear();
    material->GetSavedProperties().m_Floats.clear();
    material->GetSavedProperties().m_Floats[InternedName("_Glossiness")] = 0.25f;
    // The input is 44 bytes in this order: 4 of the shader's instance ID, 32 of keyword bits, here
    // all clear, 4 of the interned name and 4 of the value. Feeding the same parts in another
    // order would give another checksum.
    uint32_t expected = CRCBegin();
    const InstanceID shaderID = shader->GetInstanceID();
    expected = CRCFeed(expected, &shaderID, 4);
    const ShaderKeywordSet none;
    expected = CRCFeed(expected, none.words, 32);
    const int32_t name = InternedName("_Glossiness");
    const float value = 0.25f;
    expected = CRCFeed(expected, &name, 4);
    expected = CRCFeed(expected, &value, 4);
    EXPECT_EQ(material->ComputeCRC(), CRCDone(expected));
    material->GetSavedProperties().m_Floats[name] = 0.5f;
    EXPECT_NE(material->ComputeCRC(), CRCDone(expected));
}

// ---- Script mapper

namespace
{
// Installs an otherwise empty script mapper in the manager table, so that code reaching it through
// the table, not just through the pointer here, finds the shaders a test adds. The shaders are
// destroyed before the mapper.
struct MapperFixture : testing::Test
{
    void SetUp() override
    {
        mapper = KORVA_NEW(ScriptMapper, kMemManager)(kMemManager);
        Object::AllocateAndRegisterInstanceID(mapper);
        SetManagerInTable(kManagerScriptMapper, mapper);
    }
    void TearDown() override
    {
        for (Shader* shader : shaders)
            DestroyTestObject(shader);
        DestroyTestObject(mapper);
    }
    Shader* Add(const char* name, uint32_t hideFlags = 0)
    {
        SerializedShader parsed;
        parsed.m_Name = name;
        parsed.m_SubShaders.push_back(MakeSubShader({MakeNormalPass("A", nullptr)}));
        Shader* shader = CreateBuiltShader(parsed);
        shader->SetHideFlags(hideFlags);
        shaders.push_back(shader);
        // The map is keyed by the shader reference, so two shaders may carry the same name.
        // Lookups go through the name index, which has to be rebuilt after a change to the map.
        // Entries that a test wrote into the map beforehand are indexed by this rebuild too.
        mapper->m_Shaders.m_ObjectToName[PPtr<Shader>(shader)] = name;
        mapper->m_Shaders.RebuildNameIndex();
        return shader;
    }

    ScopedShaderTestDevice device;
    ScriptMapper* mapper = nullptr;
    std::vector<Shader*> shaders;
};
} // namespace

TEST_F(MapperFixture, LegacyNamesFindTheirCurrentShaders)
{
    Shader* diffuse = Add("Legacy Shaders/Diffuse");
    Shader* specular = Add("Legacy Shaders/Specular");
    Shader* skybox = Add("Skybox/6 Sided");
    EXPECT_EQ(mapper->FindShader("Diffuse"), diffuse);
    // The space belongs to the legacy name: " Glossy" is found and "Glossy" is not, so names must
    // not be trimmed before the lookup.
    EXPECT_EQ(mapper->FindShader(" Glossy"), specular);
    EXPECT_EQ(mapper->FindShader("Glossy"), nullptr);
    EXPECT_EQ(mapper->FindShader("RenderFX/Skybox"), skybox);
    EXPECT_STREQ(FindLegacyShaderName("Hidden/TerrainEngine/Splatmap/Lightmap-AddPass"),
                 "Hidden/TerrainEngine/Splatmap/Diffuse-AddPass");
    // A current name has no legacy entry and gives null, which is different from returning the
    // name unchanged.
    EXPECT_EQ(FindLegacyShaderName("Legacy Shaders/Diffuse"), nullptr);
}

TEST_F(MapperFixture, EqualNamesPreferAShaderWithoutHiddenFlags)
{
    // Later run-time shaders get lower instance IDs, so they come first in the index.
    Add("Test/Same", 61);
    Shader* visible = Add("Test/Same", 0);
    EXPECT_EQ(mapper->FindShader("Test/Same"), visible);
    // The reverse of the first pair. The hidden shader added next has the lower ID and so stands
    // first in the index, and the lookup has to pass over it to reach this one.
    Shader* visibleFirst = Add("Test/Other", 0);
    Add("Test/Other", 61);
    EXPECT_EQ(mapper->FindShader("Test/Other"), visibleFirst);
    Add("Test/Hidden", 61);
    Shader* lowerID = Add("Test/Hidden", 61);
    EXPECT_EQ(mapper->FindShader("Test/Hidden"), lowerID); // all hidden: the first, the lower instance ID
}

TEST_F(MapperFixture, UnresolvableReferencesAreSkipped)
{
    // An instance ID that no object or file provides.
    const PPtr<Shader> dangling(InstanceID{0x7FFFFF01});
    mapper->m_Shaders.m_ObjectToName[dangling] = "Test/Gone";
    mapper->m_Shaders.m_ObjectToName[PPtr<Shader>(InstanceID{0x7FFFFF03})] = "Diffuse";
    // Two entries are now called Test/Gone, one of them dangling. The lookup must go on to the
    // next entry with that name instead of giving up at the first.
    Shader* kept = Add("Test/Gone");
    EXPECT_EQ(mapper->FindShader("Test/Gone"), kept);
    // The only "Diffuse" entry no longer resolves: the legacy name is tried next.
    Shader* legacy = Add("Legacy Shaders/Diffuse");
    EXPECT_EQ(mapper->FindShader("Diffuse"), legacy);
    // Leaves the dangling entry alone in the map. No Add follows, so the index is rebuilt by hand.
    // The shaders made above are still destroyed, because the fixture keeps its own list of them.
    mapper->m_Shaders.m_ObjectToName.clear();
    mapper->m_Shaders.m_ObjectToName[dangling] = "Test/Alone";
    mapper->m_Shaders.RebuildNameIndex();
    EXPECT_EQ(mapper->FindShader("Test/Alone"), nullptr);
}

TEST_F(MapperFixture, AShaderStoredTwiceKeepsItsFirstName)
{
    Add("One!");
    Add("Two!");
    // Entries are written in instance-ID order, each 12 reference bytes and an unpadded 4-byte name: point the
    // second entry at the first entry's shader.
    const bool oneFirst = shaders[0]->GetInstanceID() < shaders[1]->GetInstanceID();
    Shader* lower = oneFirst ? shaders[0] : shaders[1];
    const core::string firstName = oneFirst ? "One!" : "Two!";
    const core::string secondName = oneFirst ? "Two!" : "One!";
    std::vector<uint8_t> bytes = WriteObject(*mapper);
    // A 4-byte count, two entries of 12 reference, 4 length and 4 text bytes, and one byte for the
    // preload flag make 45. The names have four characters so that no padding comes in. The copy
    // below relies on this layout.
    ASSERT_EQ(bytes.size(), 4u + 2 * (12 + 4 + 4) + 1);
    // Bytes 4 to 15, the first entry's reference, replace bytes 24 to 35, the second entry's. Both
    // names now point at the shader with the lower ID.
    std::copy_n(bytes.begin() + 4, 12, bytes.begin() + 4 + 20);
    ScriptMapper* read = KORVA_NEW(ScriptMapper, kMemManager)(kMemManager);
    Object::AllocateAndRegisterInstanceID(read);
    ReadObject(bytes, *read);
    ASSERT_EQ(read->m_Shaders.m_ObjectToName.size(), 1u);
    EXPECT_EQ(read->m_Shaders.m_ObjectToName.begin()->second, firstName);
    EXPECT_EQ(read->FindShader(firstName), lower);
    EXPECT_EQ(read->FindShader(secondName), nullptr);
    DestroyTestObject(read);
}

TEST_F(MapperFixture, ATreeWithoutTheShaderMapLeavesTheMapsAsTheyWere)
{
    Shader* stored = Add("Test/Kept");
    TypeTree tree(kMemTypeTree);
    TypeTreeBuildTransfer build(tree, kTransferSkipScriptMapperShaders, mapper, static_cast<int32_t>(sizeof(ScriptMapper)));
    build.TransferWithTypeString(*mapper, "Base", "ScriptMapper");
    ASSERT_EQ(std::string(tree.Root().FirstChild().Name()), "m_PreloadShaders");
    ASSERT_TRUE(tree.Root().FirstChild().Next().IsNull());
    // Written with the same flags as the tree was built with. The tree describes these bytes, so
    // differing flags would make the reader misread them.
    const std::vector<uint8_t> bytes = WriteObject(*mapper, kTransferSkipScriptMapperShaders);
    {
        StoredReader reader(tree.Root(), bytes);
        mapper->TransferVirtual(*reader);
    }
    // The mapper was read over itself while it held one shader. A field that the tree does not
    // have must leave the member alone, not empty it.
    EXPECT_EQ(mapper->m_Shaders.m_ObjectToName.size(), 1u);
    EXPECT_EQ(mapper->FindShader("Test/Kept"), stored);
}

TEST_F(MapperFixture, ShaderReferencesAreRecordedOnce)
{
    Shader* base = Add("Test/Base");
    std::vector<PPtr<Shader>> list;
    // With true as the last argument only the list is searched, so a shader that the mapper knows
    // is still not found. With false the mapper is asked too, and the shader found is added to the
    // list unless it is already there.
    EXPECT_EQ(FindShaderReference("Test/Base", list, true), nullptr); // list only, empty list
    EXPECT_EQ(FindShaderReference("Test/Base", list, false), base);
    EXPECT_EQ(FindShaderReference("Test/Base", list, false), base);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(FindShaderReference("Test/Base", list, true), base);
    EXPECT_EQ(list.size(), 1u);
}

TEST_F(MapperFixture, TheShaderMapIsLeftOutUnderTheTransferOption)
{
    Add("Test/Stored");
    const std::vector<uint8_t> full = WriteObject(*mapper);
    const std::vector<uint8_t> skipped = WriteObject(*mapper, kTransferSkipScriptMapperShaders);
    EXPECT_EQ(skipped.size(), 1u); // only the preload flag
    mapper->m_PreloadShaders = true;
    // With the preload flag set the map is written in spite of the option. The full form was taken
    // with the flag off, but a bool takes one byte either way, so the sizes can be compared.
    EXPECT_EQ(WriteObject(*mapper, kTransferSkipScriptMapperShaders).size(), full.size());

    ScriptMapper* read = KORVA_NEW(ScriptMapper, kMemManager)(kMemManager);
    Object::AllocateAndRegisterInstanceID(read);
    ReadObject(full, *read);
    EXPECT_EQ(read->m_Shaders.m_ObjectToName.size(), 1u);
    // Asks the map itself, not the mapper, so the legacy names play no part in the result.
    EXPECT_EQ(read->m_Shaders.FindShader("Test/Stored"), shaders[0]);
    DestroyTestObject(read);
}

TEST_F(MaterialFixture, ScriptSetPassChecksThePassIndex)
{
    Material* material = Create();
    LogCapture log;
    EXPECT_TRUE(MaterialSetPassFromScript(*material, 0));
    // The index equals the number of passes, the first value that must be refused.
    EXPECT_FALSE(MaterialSetPassFromScript(*material, 1));
    EXPECT_TRUE(log.Contains("Trying to access pass 1, but material 'Test/Material' subshader (0) has only 1 valid passes."));
    // Has to exist before the next call, since a material made from a string gets the error
    // shader.
    Shader* error = CreateErrorShader();
    Material* fromString = CreateMaterialFromString();
    EXPECT_TRUE(log.Contains("Trying to create a material from string - this is no longer supported."));
    ASSERT_NE(fromString, nullptr);
    EXPECT_EQ(fromString->GetShader(), error);
    DestroyTestObject(fromString);
    DestroyTestObject(error);
}

TEST_F(MaterialFixture, TypeTreeListsTheFieldsAndReadsThemBack)
{
    Material* material = Create();
    material->EnableKeyword("SPOT");
    material->SetCustomRenderQueue(2100);
    TypeTree tree(kMemTypeTree);
    TypeTreeBuildTransfer build(tree, kNoTransferFlags, material, static_cast<int32_t>(sizeof(Material)));
    build.TransferWithTypeString(*material, "Base", "Material");
    std::vector<std::string> fields;
    for (TypeTreeIterator child = tree.Root().FirstChild(); !child.IsNull(); child = child.Next())
        fields.push_back(std::string(child.Name()) + " " + child.Type());
    // The order counts as much as the names and types: it is the order in which the fields are
    // stored.
    const std::vector<std::string> expected = {
        "m_Name string",
        "m_Shader PPtr<Shader>",
        "m_ShaderKeywords string",
        "m_LightmapFlags unsigned int",
        "m_EnableInstancingVariants bool",
        "m_DoubleSidedGI bool",
        "m_CustomRenderQueue int",
        "stringTagMap map",
        "disabledShaderPasses vector",
        "m_SavedProperties KorvaPropertySheet",
    };
    EXPECT_EQ(fields, expected);

    Material* copy = KORVA_NEW(Material, kMemBaseObject)(kMemBaseObject);
    Object::AllocateAndRegisterInstanceID(copy);
    materials.push_back(copy);
    {
        StoredReader reader(tree.Root(), WriteObject(*material));
        copy->TransferVirtual(*reader);
    }
    EXPECT_EQ(copy->GetShaderKeywords(), "SPOT");
    EXPECT_EQ(copy->GetCustomRenderQueue(), 2100);
    // The copy was read but not awakened, so the stored reference is compared by instance ID.
    EXPECT_EQ(copy->GetShaderInstanceID(), shader->GetInstanceID());
}

TEST_F(MapperFixture, TypeTreeOfTheMapper)
{
    Add("Test/Tree");
    TypeTree tree(kMemTypeTree);
    TypeTreeBuildTransfer build(tree, kNoTransferFlags, mapper, static_cast<int32_t>(sizeof(ScriptMapper)));
    build.TransferWithTypeString(*mapper, "Base", "ScriptMapper");
    std::vector<std::string> fields;
    for (TypeTreeIterator child = tree.Root().FirstChild(); !child.IsNull(); child = child.Next())
        fields.push_back(std::string(child.Name()) + " " + child.Type());
    EXPECT_EQ(fields, (std::vector<std::string>{"m_Shaders NameToObjectMap", "m_PreloadShaders bool"}));
    ScriptMapper* read = KORVA_NEW(ScriptMapper, kMemManager)(kMemManager);
    Object::AllocateAndRegisterInstanceID(read);
    {
        StoredReader reader(tree.Root(), WriteObject(*mapper));
        read->TransferVirtual(*reader);
    }
    EXPECT_EQ(read->FindShader("Test/Tree"), shaders[0]);
    DestroyTestObject(read);
}

TEST_F(MaterialFixture, ShadowCasterHashFollowsTheValuesTheCasterReads)
{
    SerializedShader parsed = MaterialShader("Test/Caster");
    SerializedPass caster = MakeNormalPass("CASTER", "ShadowCaster");
    // Makes the caster read _Glossiness. _Color is still read by the forward pass alone, and the
    // two halves of this test rest on that difference.
    caster.m_Programs[1].m_SubPrograms[0].AddVectorParam(core::string("_Glossiness"), 0, 0, 0, 1);
    parsed.m_SubShaders[0].m_Passes.push_back(caster);
    SetTag(parsed.m_SubShaders[0].m_Tags, "Queue", "Geometry");
    Shader* casterShader = CreateBuiltShader(parsed);
    ASSERT_EQ(casterShader->FindSubShaderWithTag(kShaderTagQueue, ShaderTagID::Init("Geometry")), 0);
    EXPECT_EQ(casterShader->FindSubShaderWithTag(kShaderTagQueue, ShaderTagID::Init("Overlay")), -1);
    Material* a = Material::CreateMaterial(*casterShader, 0);
    Material* b = Material::CreateMaterial(*casterShader, 0);
    // Nothing here called UpdateHashes, so creating the material already computed the hash. Two
    // materials with equal values must get equal hashes.
    EXPECT_NE(a->GetSharedMaterialData()->m_ShadowCasterHash, 0u);
    EXPECT_EQ(a->GetSharedMaterialData()->m_ShadowCasterHash, b->GetSharedMaterialData()->m_ShadowCasterHash);
    b->SetFloat(InternedName("_Glossiness"), 0.9f);
    EXPECT_NE(b->GetSharedMaterialData()->m_Flags & kMaterialHashesStale, 0); // the caster reads it
    // Setting the value only marked the hashes stale; the new hash is computed here, so the
    // comparison has to come after this call.
    b->UpdateHashes();
    EXPECT_NE(a->GetSharedMaterialData()->m_ShadowCasterHash, b->GetSharedMaterialData()->m_ShadowCasterHash);
    a->SetColor(InternedName("_Color"), ColorRGBAf(0.1f, 0.1f, 0.1f, 1.0f));
    EXPECT_EQ(a->GetSharedMaterialData()->m_Flags & kMaterialHashesStale, 0); // only the forward pass reads it
    // These were not made through Create, so the fixture does not know them. They are destroyed
    // before their shader.
    DestroyTestObject(a);
    DestroyTestObject(b);
    DestroyTestObject(casterShader);
}

TEST_F(MapperFixture, BuiltinMaterialsUseTheMappersShadersOrTheErrorShader)
{
    Shader* error = CreateErrorShader();
    Material* stencil = Material::GetStencilWriteMaterial(); // no such shader: the error shader
    ASSERT_NE(stencil, nullptr);
    EXPECT_EQ(stencil->GetShader(), error);
    EXPECT_EQ(stencil->GetHideFlags(), 61u);
    // Added before the default material is first asked for, because the result is cached and would
    // otherwise stay on the error shader.
    Shader* standard = Add("Standard");
    Material* standardMaterial = Material::GetDefaultMaterial();
    EXPECT_EQ(standardMaterial->GetShader(), standard);
    EXPECT_EQ(Material::GetDefaultPipelineMaterial(), standardMaterial);
    EXPECT_EQ(Material::GetDefaultMaterial(), standardMaterial); // cached
    // Empties the cache before the materials are destroyed, so that a later request cannot be
    // given a destroyed one.
    Material::ClearBuiltinMaterials();
    DestroyTestObject(standardMaterial);
    DestroyTestObject(stencil);
    DestroyTestObject(error);
    // Only the ASCII letters change. The bytes of "ä" pass through as they are, so text in UTF-8
    // is not damaged.
    EXPECT_EQ(ToUpperCopy("Queue+1 ä"), "QUEUE+1 ä");
}
