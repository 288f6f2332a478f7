// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The shader asset: the stored form (the parsed record tree, the running device's program blob decompressed from
// the stored container while reading, the referenced shaders and the fixed textures) and, after loading, the
// runtime form built from it, or the built-in error shader's when nothing runs on the device. Also the error
// shader, the repair of shaders whose variants fail while drawing, and the per-material constant-buffer layout.
// Main thread (the loading thread only reads into a new shader); the repair lists may be filled from any thread.
#pragma once

#include <map>
#include <vector>

#include "Runtime/GfxDevice/ShaderTags.h"

#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Utilities/DynamicArray.h"

struct SerializedShader;
class Texture;
namespace Glimstack
{
class Pass;
class RuntimeShader;
} // namespace Glimstack

inline constexpr int kShaderClassID = 48;
inline constexpr int kMaxMaterialTextureSlots = 64;

// A texture a material binds for the shader's per-material buffer mode.
struct ShaderTextureSlot
{
    int32_t name = -1;
    int32_t dimension = 0;
};

// One value of the per-material constant buffer.
struct MaterialBufferProperty
{
    int32_t name;
    int32_t kind; // 0 float, 1 vector, 2 matrix
    int32_t offset;
    int32_t words;
    uint8_t isInteger;
};

class Shader : public NamedObject
{
public:
    explicit Shader(MemLabelId label);
    ~Shader() override;
    const Type* GetType() const override { return TypeOf<Shader>(); }
    /// The parsed form's name while it exists and is not empty, else the shader name.
    const char* GetName() const override { return GetShaderName(); }
    /// Assigns the shader name (the object's stored name stays).
    void SetName(const char* name) override { m_ShaderName = name != nullptr ? name : ""; }
    void AwakeAfterLoad(int32_t awakeMode) override;
    void AwakeAfterLoadThreaded() override;
    void CleanupBeforeDestroy() override;
    void TransferVirtual(BinaryWriteTransfer& transfer) override;
    void TransferVirtual(BinaryReadTransfer& transfer) override;
    void TransferVirtual(PPtrRemapTransfer& transfer) override;
    void TransferVirtual(TypeTreeBuildTransfer& transfer) override;
    void TransferVirtual(TypeTreeReadTransfer& transfer) override;

    /// NamedObject's part, then the parsed form, the five container lists (read into temporaries; the running
    /// device's block fills the program blob), the dependencies, the fixed textures and the baked flag (always
    /// written true). Writing without a parsed form reports the clone error and writes an empty one.
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    const char* GetShaderName() const;

    /// Builds the runtime form from the parsed form and frees the parsed form and the blob; falls back to the
    /// error shader's runtime form when nothing runs on the device.
    void PostLoad();
    /// Runs the post-load of a shader read but not built yet (references between shaders).
    void EnsureRuntimeForm();
    bool NeedsRebuild() const { return m_NeedsRebuild; }
    Glimstack::RuntimeShader* GetGlimstackShader() const { return m_Runtime; }
    const Glimstack::RuntimeShader* GetGlimstackShaderConst() const { return m_Runtime; }
    int GetActiveSubShaderIndex() const;
    /// False while the shader uses the error shader's runtime form (or none).
    bool IsSupported() const;
    Glimstack::Pass* GetShadowCasterPassToUse(int subShaderIndex, int* passIndex) const;
    int FindSubShaderWithTag(ShaderTagID key, ShaderTagID value) const;

    /// The built-in error shader (looked up once among the built-in resources) and its runtime form.
    static Shader* GetErrorShader();
    static Glimstack::RuntimeShader* GetErrorRuntime();
    /// Makes `shader` (built) the error shader; the resource lookup does this, tests call it directly.
    static void SetErrorShader(Shader* shader);
    static Shader* GetClearShader();

    // Per-material constant-buffer layout derived after the build.
    bool IsMaterialBufferCompatible() const { return m_MaterialBufferCompatible; }
    int GetTextureSlotCount() const { return m_TextureSlotCount; }
    const ShaderTextureSlot& GetTextureSlot(int index) const { return m_TextureSlots[index]; }
    const dynamic_array<MaterialBufferProperty>& GetMaterialBufferProperties() const { return m_MaterialBufferProperties; }
    int GetMaterialBufferSize() const { return m_MaterialBufferSize; }

    /// Null once released.
    SerializedShader* GetParsedForm() const { return m_ParsedForm; }
    /// Frees the parsed form and the program blob (after the runtime form was built).
    void ReleaseParsedForm();
    const dynamic_array<uint8_t>& GetProgramBlob() const { return m_ProgramBlob; }
    /// Replaces the program blob (tests and tools that build a shader without reading one).
    void SetProgramBlobForBuild(const std::vector<uint8_t>& blob);
    /// The bytes of a program blob entry; false when there is none.
    bool GetBlobEntry(uint32_t index, const uint8_t** start, uint32_t* length) const;

    std::vector<PPtr<Shader>> m_Dependencies;
    std::map<core::string, PPtr<Texture>> m_NonModifiableTextures;
    bool m_ShaderIsBaked = false;

private:
    friend void ProcessShaderRepairs();
    friend void CleanupErrorShader();
    void DestroyOwnRuntime();
    void FindFallbackShadowCasterPass();
    void DeriveMaterialBufferLayout();

    Glimstack::RuntimeShader* m_Runtime = nullptr;
    Glimstack::Pass* m_FallbackShadowCasterPass = nullptr;
    int32_t m_FallbackShadowCasterIndex = 0;
    core::string m_ShaderName;
    SerializedShader* m_ParsedForm = nullptr;
    dynamic_array<uint8_t> m_ProgramBlob;
    bool m_NeedsRebuild = false;
    bool m_Building = false; // while the runtime form is built (it is null meanwhile)
    bool m_MaterialBufferCompatible = true;
    int32_t m_TextureSlotCount = 0;
    ShaderTextureSlot m_TextureSlots[kMaxMaterialTextureSlots];
    dynamic_array<MaterialBufferProperty> m_MaterialBufferProperties;
    int32_t m_MaterialBufferSize = -1;
};

/// Repair lists filled by pass application when a variant fails (any thread; guarded by a lock).
void ScheduleShaderSwitch(Shader* shader);
void ScheduleShaderRecheck(Shader* shader);
/// Re-checks and switches the scheduled shaders, then lets every material rebuild; main thread.
void ProcessShaderRepairs();
/// Graphics shut-down: shaders on the error runtime are reset first, then the error runtime is destroyed.
void CleanupErrorShader();
/// Registers the classes of korva_shaders with the type registry: Shader (48), Material (21) and ScriptMapper (94).
/// The texture classes (RegisterTextureClasses) are registered by the caller, as every library's classes are. Main
/// thread, at start-up.
void RegisterShaderClasses();
