// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// One entry of a serialized file's type table: the running class an object type maps to, the stored layout
// and the decision between the plain binary read and the type-tree-guided read.
#pragma once

#include <cstdint>

#include "Runtime/BaseClasses/Type.h"

class TypeTree;

// How the objects of one type entry are read.
enum SerializedTypeReadMode : int32_t
{
    kSerializedTypeReadUndecided = -1,
    kSerializedTypeReadBinary = 0, // the stored layout equals the running class's
    kSerializedTypeReadGuided = 1, // it differs: read field by field through the stored tree
};

// A plain record: the file that holds it frees the stored tree.
struct SerializedType
{
    const Type* m_Type = nullptr; // null for class ID -1
    uint32_t m_ScriptID[4] = {0, 0, 0, 0};
    uint32_t m_TypeHash[4] = {0, 0, 0, 0};
    uint8_t m_IsStripped = 0;
    // 0 when the class was taken from an object entry of an old file rather than the type table: the stored
    // tree then need not describe that class, so its objects never take the plain binary read.
    uint8_t m_CompareAllowed = 1;
    int16_t m_ScriptIndex = -1;           // index into the file's script-type table, -1 = none
    TypeTree* m_StoredTypeTree = nullptr; // owned by the file; null when the file carries no type trees
    int32_t m_ReadMode = kSerializedTypeReadUndecided;

    /// The class ID of the entry's class, -1 without one.
    int32_t GetClassID() const { return m_Type != nullptr ? m_Type->persistentTypeID : -1; }
    bool HasTypeHash() const { return (m_TypeHash[0] | m_TypeHash[1] | m_TypeHash[2] | m_TypeHash[3]) != 0; }
};
