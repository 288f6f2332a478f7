// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The stored form of the lights' and reflection probes' layer masks: a "BitField" of version 2 with one word,
// "m_Bits", over the component's own uint32 mask.
#pragma once

#include <cstdint>

#include "Runtime/Serialize/Transfer/TransferFlags.h"

struct StoredLayerMaskField
{
    uint32_t* bits;

    static const char* GetTypeString() { return "BitField"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(*bits, "m_Bits", kHiddenMetaFlag | kBitMaskMetaFlag);
    }
};
