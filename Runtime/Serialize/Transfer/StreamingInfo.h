// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Where the bulk data of an object lives outside the object: a byte range of a resource file. Transfer
// functions hand it to the kind's TransferStreamingInfo.
//
// Serialized as "StreamingInfo": "offset" (unsigned int), "size" (unsigned int), "path" (string, aligned).
#pragma once

#include <cstdint>

#include "Runtime/Utilities/BasicString.h"

struct StreamingInfo
{
    uint32_t offset = 0; // +0
    uint32_t size = 0;   // +4
    core::string path;   // +8; empty when the data is stored inline
};
