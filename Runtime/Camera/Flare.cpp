// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Camera/Flare.h"

#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Graphics/Textures/Texture.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/Transfer/BinaryReadTransfer.h"
#include "Runtime/Serialize/Transfer/BinaryWriteTransfer.h"
#include "Runtime/Serialize/Transfer/PPtrRemapTransfer.h"
#include "Runtime/Serialize/Transfer/SerializeEngineTypes.h"
#include "Runtime/Serialize/Transfer/TypeTreeBuildTransfer.h"
#include "Runtime/Serialize/Transfer/TypeTreeReadTransfer.h"

// Serializes the flare asset and keeps its values in range. One Transfer template per type lists
// the fields once, and the TransferVirtual overloads run it for writing, reading, reference
// remapping and type trees, so the formats cannot drift apart. The order of the calls is the order
// in the binary data. The layout and element setters store first and then call CheckConsistency,
// which repairs bad values.
template <class TransferFunction> void FlareElementRecord::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(element.imageIndex, "m_ImageIndex");
    transfer.Transfer(element.position, "m_Position");
    transfer.Transfer(element.size, "m_Size");
    transfer.Transfer(element.color, "m_Color");
    transfer.Transfer(element.useLightColor, "m_UseLightColor", kBoolByteMetaFlag);
    transfer.Transfer(element.rotate, "m_Rotate", kBoolByteMetaFlag);
    transfer.Transfer(element.zoom, "m_Zoom", kBoolByteMetaFlag);
    transfer.Transfer(element.fade, "m_Fade", kBoolByteMetaFlag);
    transfer.Align();
}

Flare::Flare(MemLabelId label) : NamedObject(label) {}

Flare::~Flare() = default;

template <class TransferFunction> void Flare::Transfer(TransferFunction& transfer)
{
    // The base class goes first, which puts the name ahead of the flare's own fields.
    NamedObject::Transfer(transfer);
    transfer.Transfer(m_FlareTexture, "m_FlareTexture");
    // Remapping only concerns object references, and the texture is the only one added here, so
    // the plain values are left out.
    if constexpr (TransferFunction::IsRemapping())
        return;
    transfer.Transfer(m_TextureLayout, "m_TextureLayout");
    transfer.Transfer(m_Elements, "m_Elements");
    transfer.Transfer(m_UseFog, "m_UseFog");
    // The single bool leaves the stream off its alignment; the padding lets whatever follows start
    // aligned.
    transfer.Align();
}

void Flare::TransferVirtual(BinaryWriteTransfer& transfer)
{
    Transfer(transfer);
}

void Flare::TransferVirtual(BinaryReadTransfer& transfer)
{
    Transfer(transfer);
}

void Flare::TransferVirtual(PPtrRemapTransfer& transfer)
{
    Transfer(transfer);
}

void Flare::TransferVirtual(TypeTreeBuildTransfer& transfer)
{
    TransferObjectAsRoot(*this, transfer);
}

void Flare::TransferVirtual(TypeTreeReadTransfer& transfer)
{
    TransferObjectAsRoot(*this, transfer);
}

void Flare::CheckConsistency()
{
    NamedObject::CheckConsistency();
    bool repaired = false;
    // Layouts 0 to 5 pass; 6 or -1 becomes 0. The flag collects all repairs, so many bad elements
    // still log a single error.
    if (m_TextureLayout < 0 || m_TextureLayout >= kFlareTextureLayoutCount)
    {
        m_TextureLayout = 0;
        repaired = true;
    }
    for (FlareElementRecord& record : m_Elements)
        if (record.element.imageIndex < 0)
        {
            record.element.imageIndex = 0;
            repaired = true;
        }
    if (repaired)
        KORVA_ERROR_OBJECT(GetInstanceID(),
                           "Flare '%s' has a texture layout outside 0 to 5 or a negative image index; repaired to 0.", GetName());
}

Texture* Flare::GetTexture() const
{
    return m_FlareTexture;
}

void Flare::SetTextureLayout(int32_t layout)
{
    // A bad value is held only until the check: 9 is stored, then replaced by 0 and reported.
    m_TextureLayout = layout;
    CheckConsistency();
}

void Flare::SetElements(const FlareElement* elements, size_t count)
{
    // Replaces the whole list. A count of 0 empties it without reading elements.
    m_Elements.resize_initialized(count);
    for (size_t index = 0; index < count; ++index)
        m_Elements[index].element = elements[index];
    CheckConsistency();
}

void RegisterFlareClass()
{
    GetTypeRegistry().RegisterType(
        MakeTypeRegistrationRecord<Flare, NamedObject>(kFlareClassID, "Flare", "", "Core", kTypeConcrete));
}
