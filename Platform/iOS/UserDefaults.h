// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The user-defaults store of the platform layer: typed values by key, kept in memory and written to one file
// when synchronised. The standard store lives under the player's output folder, as the device keeps an
// application's defaults in its library folder.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "Runtime/Threads/Mutex.h"

// The kinds of value a record can hold; kUserDefaultsNone answers a lookup of a missing key.
enum UserDefaultsKind : int
{
    kUserDefaultsNone = 0,
    kUserDefaultsInteger = 1, // 64-bit signed number
    kUserDefaultsReal = 2,    // double-precision number
    kUserDefaultsText = 3,    // UTF-8 text (any bytes)
};

struct UserDefaultsValue
{
    UserDefaultsKind kind = kUserDefaultsNone;
    int64_t integer = 0;
    double real = 0.0;
    std::string text;
};

// Thread-safe: every operation takes the store's lock.
class UserDefaults
{
public:
    /// A store backed by the file at `filePath`; the file's valid records are loaded at once (a missing file
    /// is an empty store, a damaged one keeps what was readable and logs one warning).
    explicit UserDefaults(const std::string& filePath);
    UserDefaults(const UserDefaults&) = delete;
    UserDefaults& operator=(const UserDefaults&) = delete;

    /// The standard store at "<output folder>/Library/Preferences/UserDefaults.txt", created on first use
    /// from the output folder set at that time; lives until process end. Any thread.
    static UserDefaults& Standard();

    void SetInteger(const std::string& key, int64_t value);
    void SetReal(const std::string& key, double value);
    void SetText(const std::string& key, const std::string& value);
    /// A copy of the record under `key`; kind kUserDefaultsNone when there is none.
    UserDefaultsValue Get(const std::string& key) const;
    /// Writes the store to its file when it changed since the last write: a temporary file beside it is
    /// written, flushed and renamed over the old one, so a crash leaves the old or the new file, never a
    /// mixture. False (logged) when the file cannot be written; the values stay in memory and stay dirty.
    bool Synchronize();

    const std::string& GetFilePath() const { return m_FilePath; }

    /// Reads the records of a store file's contents `data` into `values` (as loading does; damage is logged
    /// under `sourceName`). Used by the loader and by tests and fuzzing that keep the bytes in memory.
    static void ParseRecords(const std::string& data, const std::string& sourceName,
                             std::map<std::string, UserDefaultsValue>& values);
    /// True when values changed since the last successful write.
    bool IsDirty() const;

private:
    void Load();
    /// Replaces the key's record (any kind) and marks the store changed.
    void Store(const std::string& key, UserDefaultsValue record);

    std::string m_FilePath;
    std::map<std::string, UserDefaultsValue> m_Values;
    bool m_Dirty = false;
    mutable Mutex m_Lock;
};
