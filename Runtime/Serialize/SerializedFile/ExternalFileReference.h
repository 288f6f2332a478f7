// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Another serialized file that a file's references point into: file ID N inside a file names its external
// reference N - 1.
#pragma once

#include <cstdint>

#include "Runtime/Utilities/BasicString.h"
#include "Runtime/Utilities/GUID.h"

struct ExternalFileReference
{
    core::string m_Path;
    int32_t m_Type = 0; // stored and carried; the player never interprets it
    GUID m_GUID;
};
