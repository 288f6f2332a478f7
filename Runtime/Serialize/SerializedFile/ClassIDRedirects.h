// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Mapping stored class IDs to running classes: the type of a class ID (a placeholder for unknown IDs) and
// the redirects of class IDs that a class took over from classes it replaced.
#pragma once

#include <cstdint>

struct Type;

// Class attributes that name the class IDs a class replaces. The list kind's value is the address of a
// ClassIDRedirectList; the single kind's value is the class ID itself.
inline constexpr uint64_t kClassIDRedirectListAttributeKey = 0x52656449444c7374ull; // "RedIDLst"
inline constexpr uint64_t kClassIDRedirectAttributeKey = 0x5265644944ull;           // "RedID"

struct ClassIDRedirectList
{
    int32_t count;
    const int32_t* classIDs;
};

/// Null for -1; the registered type of the class ID, else the registry's placeholder for it. Any thread.
const Type* GetTypeForClassID(int32_t classID);

/// Walks every registered type's attributes and maps each class ID they name to the type's own class ID (a
/// later mapping replaces an earlier one). Main thread, at start-up after the type registry is numbered.
void BuildClassIDRedirects();
/// Empties the redirect table; main thread, at shutdown.
void ClearClassIDRedirects();
/// -1 for a negative ID, the redirected class ID when one is mapped, else the ID itself. Any thread once built.
int32_t GetRedirectedClassID(int32_t classID);
