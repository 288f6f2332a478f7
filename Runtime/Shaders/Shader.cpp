// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Shaders/Shader.h"

#include "Runtime/Graphics/Texture.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/Transfer/BinaryReadTransfer.h"
#include "Runtime/Serialize/Transfer/BinaryWriteTransfer.h"
#include "Runtime/Serialize/Transfer/PPtrRemapTransfer.h"
#include "Runtime/Serialize/Transfer/SerializeEngineTypes.h"
#include "Runtime/Serialize/Transfer/TypeTreeBuildTransfer.h"
#include "Runtime/Serialize/Transfer/TypeTreeReadTransfer.h"
#include "Runtime/Shaders/SerializedShader.h"
#include "Runtime/Shaders/ShaderBlob.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Utilities/RuntimeInitCleanup.h"

namespace
{
// Sheets convert colours by the player settings' colour space.
void InstallColorSpaceQuery(void*)
{
    SetShaderColorSpaceQuery(&GetActiveColorSpace);
}

void RemoveColorSpaceQuery(void*)
{
    SetShaderColorSpaceQuery(nullptr);
}

RuntimeInitCleanupRegistration s_ColorSpaceInit(&InstallColorSpaceQuery, &RemoveColorSpaceQuery, 0);
} // namespace

Shader::Shader(MemLabelId label) : NamedObject(label), m_ProgramBlob(kMemDynamicArray)
{
    m_ParsedForm = KORVA_NEW(SerializedShader, kMemShader)();
}

Shader::~Shader()
{
    ReleaseParsedForm();
}

void Shader::ReleaseParsedForm()
{
    if (m_ParsedForm != nullptr)
    {
        KORVA_DELETE(m_ParsedForm, kMemShader);
        m_ParsedForm = nullptr;
    }
    m_ProgramBlob.clear_dealloc();
}

bool Shader::GetBlobEntry(uint32_t index, const uint8_t** start, uint32_t* length) const
{
    return GetShaderBlobEntry(m_ProgramBlob, index, start, length);
}

template <class TransferFunction> void Shader::Transfer(TransferFunction& transfer)
{
    NamedObject::Transfer(transfer);
    if constexpr (TransferFunction::IsRemapping())
    {
        // The parsed form holds no references; the container lists are empty.
        transfer.Transfer(m_Dependencies, "m_Dependencies");
        transfer.Transfer(m_NonModifiableTextures, "m_NonModifiableTextures");
        return;
    }
    else
    {
        if (m_ParsedForm == nullptr)
        {
            if constexpr (TransferFunction::IsWriting())
                KORVA_ERROR("Trying to clone shader (%s) at runtime.\nAs we unload shader source data after loading it, we cannot "
                            "create a copy, so error shader will be used instead.",
                            GetName());
            // A read of a loaded shader also gets a fresh record to fill.
            m_ParsedForm = KORVA_NEW(SerializedShader, kMemShader)();
        }
        transfer.Transfer(*m_ParsedForm, "m_ParsedForm");
        // A written shader carries no program code: the lists are written empty.
        ShaderBlobContainer container;
        transfer.Transfer(container.platforms, "platforms");
        transfer.Transfer(container.offsets, "offsets");
        transfer.Transfer(container.compressedLengths, "compressedLengths");
        transfer.Transfer(container.decompressedLengths, "decompressedLengths");
        transfer.Transfer(container.compressedBlob, "compressedBlob");
        if constexpr (TransferFunction::IsReading())
            LoadShaderProgramBlob(container, GetShaderBlobRendererKind(), m_ProgramBlob);
        transfer.Transfer(m_Dependencies, "m_Dependencies");
        transfer.Transfer(m_NonModifiableTextures, "m_NonModifiableTextures");
        bool baked = m_ShaderIsBaked;
        if constexpr (TransferFunction::IsWriting())
            baked = true;
        transfer.Transfer(baked, "m_ShaderIsBaked");
        transfer.Align();
        if constexpr (TransferFunction::IsReading())
            m_ShaderIsBaked = baked;
    }
}

template void Shader::Transfer<BinaryReadTransfer>(BinaryReadTransfer&);
template void Shader::Transfer<BinaryWriteTransfer>(BinaryWriteTransfer&);
template void Shader::Transfer<PPtrRemapTransfer>(PPtrRemapTransfer&);
template void Shader::Transfer<TypeTreeBuildTransfer>(TypeTreeBuildTransfer&);
template void Shader::Transfer<TypeTreeReadTransfer>(TypeTreeReadTransfer&);

void Shader::TransferVirtual(BinaryWriteTransfer& transfer)
{
    TransferObjectAsRoot(*this, transfer);
}

void Shader::TransferVirtual(BinaryReadTransfer& transfer)
{
    TransferObjectAsRoot(*this, transfer);
}

void Shader::TransferVirtual(PPtrRemapTransfer& transfer)
{
    TransferObjectAsRoot(*this, transfer);
}

void Shader::TransferVirtual(TypeTreeBuildTransfer& transfer)
{
    TransferObjectAsRoot(*this, transfer);
}

void Shader::TransferVirtual(TypeTreeReadTransfer& transfer)
{
    TransferObjectAsRoot(*this, transfer);
}
