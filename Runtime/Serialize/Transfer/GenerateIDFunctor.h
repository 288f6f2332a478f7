// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The callback of the reference-remapping transfer: it sees every object reference of an object, with the
// meta flags in force, and answers the instance ID the reference should hold.
#pragma once

#include "Runtime/Serialize/Transfer/TransferFlags.h"
#include "Runtime/Utilities/InstanceID.h"

class GenerateIDFunctor
{
public:
    /// The ID the reference should hold; the transfer stores it only when it writes back. Caller's thread.
    virtual InstanceID GenerateInstanceID(InstanceID id, TransferMetaFlags metaFlags) = 0;

protected:
    ~GenerateIDFunctor() = default;
};
