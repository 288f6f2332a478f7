// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Settings/BuildSettings.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "Runtime/BaseClasses/GameManagerTable.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/Transfer/BinaryReadTransfer.h"
#include "Runtime/Serialize/Transfer/BinaryWriteTransfer.h"
#include "Runtime/Serialize/Transfer/PPtrRemapTransfer.h"
#include "Runtime/Serialize/Transfer/SerializeEngineTypes.h"
#include "Runtime/Serialize/Transfer/SerializeMath.h"
#include "Runtime/Serialize/Transfer/TypeTreeBuildTransfer.h"
#include "Runtime/Serialize/Transfer/TypeTreeReadTransfer.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Runtime/Utilities/Version.h"

namespace
{
char AsciiToLower(char c)
{
    // Bytes outside 'A' to 'Z', including those of multi-byte characters, pass through unchanged,
    // so accented letters match only in the same case.
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EqualsIgnoringCase(const core::string& a, const core::string& b)
{
    // Equal sizes keep b[i] in range in the loop below.
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
    {
        if (AsciiToLower(a[i]) != AsciiToLower(b[i]))
            return false;
    }
    return true;
}

// A Hash128 orders by its first 64-bit word, then its second.
bool HashLess(const Hash128& a, const Hash128& b)
{
    return a.u64[0] != b.u64[0] ? a.u64[0] < b.u64[0] : a.u64[1] < b.u64[1];
}
} // namespace

const Type* SerializeTraits<const Type*>::TypeFromSerializedClassID(int32_t id)
{
    // The "none" ID is answered before the registry is asked, which would otherwise be given it to
    // make a placeholder for.
    if (id == kUndefinedPersistentTypeID)
        return nullptr;
    TypeRegistry& registry = GetTypeRegistry();
    const Type* type = registry.FindTypeByPersistentID(id);
    return type != nullptr ? type : registry.GetOrCreateUnregisteredType(id);
}

// A read by stored type tree leaves absent fields alone, so these values stand in for them. The
// initial version is below kMinimumDataVersion: data without a stored "m_Version", read into a new
// object, fails CheckDataVersion.
BuildSettings::BuildSettings(MemLabelId label)
    : GlobalGameManager(label), m_Scenes(kMemString), m_PreloadedPlugins(kMemString), m_EnabledVRDevices(kMemString),
      m_BuildTags(kMemString), m_IsEmbedded(false), m_HasShadows(true), m_HasSoftShadows(true), m_HasLocalLightShadows(true),
      m_EnableDynamicBatching(true), m_IsDebugBuild(true), m_UsesOnMouseEvents(true), m_HasClusterRendering(false),
      m_Version("1.6.0", kMemString), m_RuntimeClassHashes(kMemDynamicArray), m_ScriptHashes(kMemDynamicArray),
      m_GraphicsAPIs(kMemDynamicArray), m_LevelNames(kMemString)
{
}

BuildSettings::~BuildSettings() = default;

void BuildSettings::AwakeAfterLoad(int32_t awakeMode)
{
    (void)awakeMode;
    m_LevelNames.resize_initialized(m_Scenes.size(), core::string(kMemString), true);
    // "level" plus at most 11 characters of a 32-bit int and the terminator needs 17 bytes.
    char name[32];
    for (size_t i = 0; i < m_LevelNames.size(); ++i)
    {
        std::snprintf(name, sizeof(name), "level%d", static_cast<int>(i));
        m_LevelNames[i] = name;
    }
}

core::string BuildSettings::GetScenePathByBuildIndex(int index) const
{
    if (index < 0 || index >= GetSceneCount())
        return core::string(kMemString);
    return m_Scenes[static_cast<size_t>(index)];
}

int BuildSettings::GetBuildIndexForScene(const core::string& name) const
{
    const int count = GetSceneCount();
    // A name without a slash is compared only with the last path component, extension removed:
    // "main" finds "Assets/Scenes/Main.unity", "Main.unity" does not. Among scenes of the same
    // name the lowest build index wins.
    if (name.find('/') == core::string::npos)
    {
        for (int i = 0; i < count; ++i)
        {
            if (EqualsIgnoringCase(GetPathLastComponent(StripPathExtension(m_Scenes[static_cast<size_t>(i)])), name))
                return i;
        }
        return -1;
    }
    // Full paths are tried over the whole list first, so an exact path wins over an earlier scene
    // whose shortened path happens to equal it.
    for (int i = 0; i < count; ++i)
    {
        if (EqualsIgnoringCase(m_Scenes[static_cast<size_t>(i)], name))
            return i;
    }
    // Here "Scenes/Main" finds "Assets/Scenes/Main.unity".
    for (int i = 0; i < count; ++i)
    {
        if (EqualsIgnoringCase(SceneNameFromPath(m_Scenes[static_cast<size_t>(i)]), name))
            return i;
    }
    return -1;
}

namespace
{
// Set by a read of incompatible data on whichever thread loads the managers; the main thread acts on it.
std::atomic<bool> s_IncompatibleDataRead{false};
} // namespace

bool BuildSettings::CheckDataVersion() const
{
    // Data of exactly the minimum version is accepted.
    if (!(Version(m_Version.c_str()) < Version(kMinimumDataVersion)))
        return true;
    KORVA_ERROR("Incompatible build settings.");
    // The store comes after the log and pairs with the exchange in TakeIncompatibleDataReport. The
    // false result makes Transfer return before the hash tables, the graphics APIs and the sort.
    s_IncompatibleDataRead.store(true, std::memory_order_release);
    return false;
}

bool BuildSettings::TakeIncompatibleDataReport()
{
    // Reading and clearing are one atomic step, so a report reaches a single caller and one stored
    // meanwhile is not lost.
    return s_IncompatibleDataRead.exchange(false, std::memory_order_acq_rel);
}

void BuildSettings::ExitIfIncompatibleDataWasRead()
{
    if (TakeIncompatibleDataReport())
        std::exit(1);
}

void BuildSettings::SortRuntimeClassHashes()
{
    // Type records lie in memory in another order than their class IDs, so the order is rebuilt after reading.
    std::sort(m_RuntimeClassHashes.begin(), m_RuntimeClassHashes.end(),
              [](const ClassHash& a, const ClassHash& b)
              {
                  // std::less gives a total order even for pointers to unrelated objects, which
                  // the built-in < does not promise. The order follows addresses, so it holds only
                  // within this process.
                  if (a.first != b.first)
                      return std::less<const Type*>()(a.first, b.first);
                  return HashLess(a.second, b.second);
              });
}

// A template cannot be virtual, so each overload instantiates Transfer for its own kind of
// transfer.
void BuildSettings::TransferVirtual(BinaryWriteTransfer& transfer)
{
    Transfer(transfer);
}

void BuildSettings::TransferVirtual(BinaryReadTransfer& transfer)
{
    Transfer(transfer);
}

void BuildSettings::TransferVirtual(PPtrRemapTransfer& transfer)
{
    Transfer(transfer);
}

void BuildSettings::TransferVirtual(TypeTreeBuildTransfer& transfer)
{
    TransferObjectAsRoot(*this, transfer);
}

void BuildSettings::TransferVirtual(TypeTreeReadTransfer& transfer)
{
    // Transfer declares its version on the open field and looks up children there, so the root has
    // to be open before it runs.
    TransferObjectAsRoot(*this, transfer);
}

BuildSettings& GetBuildSettings()
{
    // The slot must already be filled; callers that may run earlier use GetBuildSettingsPtr and
    // test for null.
    return *static_cast<BuildSettings*>(GetManagerFromTable(kManagerBuildSettings));
}

BuildSettings* GetBuildSettingsPtr()
{
    return static_cast<BuildSettings*>(GetManagerFromTable(kManagerBuildSettings));
}

bool PathStartsWithFolder(const core::string& path, const core::string& prefix)
{
    size_t pathLength = path.size();
    size_t prefixLength = prefix.size();
    if (pathLength != 0 && path[pathLength - 1] == '/')
        --pathLength;
    if (prefixLength != 0 && prefix[prefixLength - 1] == '/')
        --prefixLength;
    // This also keeps path[i] in range in the loop.
    if (pathLength < prefixLength)
        return false;
    // Without this early answer the last test would look for a slash at path[0] and reject
    // "Assets/a".
    if (prefixLength == 0)
        return true;
    for (size_t i = 0; i < prefixLength; ++i)
    {
        if (path[i] != '/' && AsciiToLower(path[i]) != AsciiToLower(prefix[i]))
            return false;
    }
    // The match must end at a component boundary: for the prefix "Assets", "Assets/a" has '/' at
    // index 6 and passes, while "AssetsOld/a" has 'O' there and fails.
    return pathLength == prefixLength || path[prefixLength] == '/';
}

core::string SceneNameFromPath(const core::string& path)
{
    core::string withoutExtension = StripPathExtension(path);
    // "Assets/Scenes/Main.unity" becomes "Scenes/Main"; a path outside that folder, such as
    // "Other/Main.unity", keeps its first component and becomes "Other/Main".
    if (PathStartsWithFolder(path, core::string("Assets/", kMemString)))
        return StripFirstPathComponent(withoutExtension);
    return withoutExtension;
}
