// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// A named asset that carries a text. The script asset derives from it and keeps its source text here.
#pragma once

#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/Utilities/BasicString.h"

class TextAsset : public NamedObject
{
public:
    /// An empty text; subclasses call this from their constructors.
    explicit TextAsset(MemLabelId label);
    ~TextAsset() override;

    const Type* GetType() const override { return TypeOf<TextAsset>(); }
    void TransferVirtual(BinaryWriteTransfer& transfer) override;
    void TransferVirtual(BinaryReadTransfer& transfer) override;
    void TransferVirtual(PPtrRemapTransfer& transfer) override;
    void TransferVirtual(TypeTreeBuildTransfer& transfer) override;
    void TransferVirtual(TypeTreeReadTransfer& transfer) override;

    /// Replaces the text with a copy of `text` (kept under the String label); main thread.
    void SetText(const core::string& text);
    const core::string& GetText() const { return m_Script; }

    /// NamedObject's part, then "m_Script" as a string (meta flags 0x4000001): the byte length, the bytes and
    /// zero padding to a multiple of 4. The text holds no references.
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        NamedObject::Transfer(transfer);
        if constexpr (TransferFunction::IsRemapping())
            return;
        transfer.Transfer(m_Script, "m_Script", kAssetTextMetaFlag | kHiddenMetaFlag);
    }

private:
    core::string m_Script;
};
