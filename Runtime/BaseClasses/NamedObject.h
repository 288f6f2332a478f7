// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The base of every asset that carries a name (meshes, textures, materials, shaders, clips, fonts, ...).
#pragma once

#include "Runtime/BaseClasses/EditorExtension.h"
#include "Runtime/Utilities/InternedString.h"

class NamedObject : public EditorExtension
{
public:
    explicit NamedObject(MemLabelId label);
    ~NamedObject() override;

    const Type* GetType() const override { return TypeOf<NamedObject>(); }
    void TransferVirtual(BinaryWriteTransfer& transfer) override;
    void TransferVirtual(BinaryReadTransfer& transfer) override;
    void TransferVirtual(PPtrRemapTransfer& transfer) override;
    void TransferVirtual(TypeTreeBuildTransfer& transfer) override;
    const char* GetName() const override;
    /// Assigns the text under the object's own label; the current text again changes nothing.
    void SetName(const char* name) override;

    /// Object's part, then "m_Name" as a string (meta flags 1), interned under the String label on reading.
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        EditorExtension::Transfer(transfer);
        transfer.Transfer(m_Name, "m_Name", kHiddenMetaFlag);
    }

private:
    InternedString m_Name;
};
