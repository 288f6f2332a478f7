// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The assets the player itself needs whatever the game contains (error and clear shaders, the default font, the
// primitive meshes, the GUI skin, ...), stored in the built-in resources file. The manager maps a resource name
// and native class to the object's local ID in that file, loads an object on its first request and destroys
// them all at graphics shutdown. Main thread.
#pragma once

#include <cstdint>

#include "Runtime/Utilities/BasicString.h"
#include "Runtime/Utilities/DynamicArray.h"
#include "Runtime/Utilities/InstanceID.h"

class Object;
struct Type;

// One row of the table. The name is program text the entry does not own; the type is null when the class is
// not registered in this build.
struct BuiltinResourceEntry
{
    const char* name;
    const Type* type;
    int64_t localFileID;
    InstanceID instanceID; // resolved at registration; the object is not loaded then
};

class BuiltinResourceManager
{
public:
    /// The path under which the built-in resources file is known to the persistent manager.
    static constexpr const char* kResourceFilePath = "Library/korva default resources";

    /// An empty table, an empty path and the access flag clear.
    BuiltinResourceManager();
    ~BuiltinResourceManager();
    BuiltinResourceManager(const BuiltinResourceManager&) = delete;
    BuiltinResourceManager& operator=(const BuiltinResourceManager&) = delete;

    /// Sets the resource file path, opens access, registers every built-in row and sorts the table. Called once by
    /// engine initialisation with graphics, before any graphics lookup. Main thread.
    void InitializeResources();
    /// Adds the row with the instance ID of (resource file path, `localFileID`) in its sorted place; returns that
    /// ID (0 without a persistent manager). The name must outlive the manager. Main thread.
    InstanceID RegisterBuiltinResource(int64_t localFileID, const char* name, const Type* type);

    /// The object of (`type`, `name`), loaded on first use; null when no row matches (exact class), the object
    /// cannot be loaded or is not of `type`, each logged as "The resource <name> could not be loaded from the
    /// resource file!". Before InitializeResources every name but "Soft.psd" yields null silently. Main thread.
    Object* GetResource(const Type* type, const char* name);
    /// The instance ID of the row (`type`, `name`), or 0 when none matches. No log. Main thread.
    InstanceID GetResourceInstanceID(const Type* type, const char* name) const;
    /// Destroys the loaded object of the row; the row stays, so the next request loads it again. Main thread.
    void UnloadResource(const Type* type, const char* name);
    /// Destroys every loaded object of the table, then empties it. Graphics shutdown; main thread.
    void DestroyAllResources();

    const dynamic_array<BuiltinResourceEntry>& GetEntries() const { return m_Entries; }
    const core::string& GetResourceFilePath() const { return m_ResourceFilePath; }
    bool IsAccessAllowed() const { return m_AllowResourceAccess; }

private:
    /// Appends a row without sorting; InitializeResources sorts once after its last row.
    InstanceID AppendEntry(int64_t localFileID, const char* name, const Type* type);
    const BuiltinResourceEntry* FindEntry(const Type* type, const char* name) const;

    dynamic_array<BuiltinResourceEntry> m_Entries;
    core::string m_ResourceFilePath;
    bool m_AllowResourceAccess;
};

/// The process's manager, created by the runtime initialisation list (or on first use). Main thread.
BuiltinResourceManager& GetBuiltinResourceManager();

/// True when entry `a` sorts before `b`: names by C string comparison, then a row without type first, then by
/// ascending class ID.
bool BuiltinResourceEntryLess(const BuiltinResourceEntry& a, const BuiltinResourceEntry& b);
