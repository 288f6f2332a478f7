// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The shader asset's stored form: the parsed record tree, the running device's program blob (decompressed from
// the stored container while reading), the referenced shaders and the fixed textures. The runtime form built
// from them is not part of this class yet. Main thread or the loading thread, one at a time.
#pragma once

#include <map>
#include <vector>

#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Utilities/DynamicArray.h"

struct SerializedShader;
class Texture;

class Shader : public NamedObject
{
public:
    explicit Shader(MemLabelId label);
    ~Shader() override;
    const Type* GetType() const override { return TypeOf<Shader>(); }
    void TransferVirtual(BinaryWriteTransfer& transfer) override;
    void TransferVirtual(BinaryReadTransfer& transfer) override;
    void TransferVirtual(PPtrRemapTransfer& transfer) override;
    void TransferVirtual(TypeTreeBuildTransfer& transfer) override;
    void TransferVirtual(TypeTreeReadTransfer& transfer) override;

    /// NamedObject's part, then the parsed form, the five container lists (read into temporaries; the running
    /// device's block fills the program blob), the dependencies, the fixed textures and the baked flag (always
    /// written true). Writing without a parsed form reports the clone error and writes an empty one.
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    /// Null once released.
    SerializedShader* GetParsedForm() const { return m_ParsedForm; }
    /// Frees the parsed form and the program blob (after the runtime form was built).
    void ReleaseParsedForm();
    const dynamic_array<uint8_t>& GetProgramBlob() const { return m_ProgramBlob; }
    /// The bytes of a program blob entry; false when there is none.
    bool GetBlobEntry(uint32_t index, const uint8_t** start, uint32_t* length) const;

    std::vector<PPtr<Shader>> m_Dependencies;
    std::map<core::string, PPtr<Texture>> m_NonModifiableTextures;
    bool m_ShaderIsBaked = false;

private:
    SerializedShader* m_ParsedForm = nullptr;
    dynamic_array<uint8_t> m_ProgramBlob;
};
