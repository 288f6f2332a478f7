// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The list of assets a scene needs, stored as the object with local ID 1 of the scene's shared-assets file. The
// scene load operation loads these assets before the scene's own objects.
#pragma once

#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Utilities/DynamicArray.h"
#include "Runtime/Utilities/InternedString.h"

class PreloadData : public NamedObject
{
public:
    static constexpr int kClassID = 150;

    explicit PreloadData(MemLabelId label);
    ~PreloadData() override;

    const Type* GetType() const override { return TypeOf<PreloadData>(); }
    void TransferVirtual(BinaryWriteTransfer& transfer) override;
    void TransferVirtual(BinaryReadTransfer& transfer) override;
    void TransferVirtual(PPtrRemapTransfer& transfer) override;
    void TransferVirtual(TypeTreeBuildTransfer& transfer) override;
    void TransferVirtual(TypeTreeReadTransfer& transfer) override;

    /// The named object's fields, then "m_Assets" and "m_Dependencies" (each aligned to 4 bytes after the array)
    /// and "m_ExplicitDataLayout" (one byte, no alignment after it).
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        NamedObject::Transfer(transfer);
        transfer.Transfer(m_Assets, "m_Assets");
        transfer.Align();
        transfer.Transfer(m_Dependencies, "m_Dependencies");
        transfer.Align();
        transfer.Transfer(m_ExplicitDataLayout, "m_ExplicitDataLayout");
    }

    /// The assets the scene needs, loaded before its objects.
    dynamic_array<PPtr<Object>> m_Assets;
    /// Names of the files the data depends on.
    dynamic_array<InternedString> m_Dependencies;
    bool m_ExplicitDataLayout = false;
};
