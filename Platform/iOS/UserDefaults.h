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
    /// is an empty store, a damaged one keeps what was readable, logs one warning and is copied as
    /// KeepDamagedCopy copies it, so the next write does not lose it).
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

    /// Keeps a copy of the file as it is now beside it, for a file that is damaged or holds values its reader
    /// cannot use: "<name>.damaged<extension>" ("UserDefaults.damaged.txt"), or "<name>.damaged-2<extension>" and
    /// so on when an earlier copy holds other bytes (a copy with the same bytes is kept as it is). Logs one line
    /// naming the copy. At most once per store; false when there is no file or the copy cannot be written.
    bool KeepDamagedCopy();

    const std::string& GetFilePath() const { return m_FilePath; }
    /// The name of the n-th copy of a damaged file (n from 1).
    static std::string DamagedCopyPath(const std::string& filePath, int n);

    /// Reads the records of a store file's contents `data` into `values` (as loading does; damage is logged
    /// under `sourceName`); false when anything was damaged. Used by the loader and by tests and fuzzing that keep
    /// the bytes in memory.
    static bool ParseRecords(const std::string& data, const std::string& sourceName,
                             std::map<std::string, UserDefaultsValue>& values);
    /// True when values changed since the last successful write.
    bool IsDirty() const;

private:
    void Load();
    /// Writes `data` as the damaged file's copy; the lock is held (or the store is being built).
    bool KeepCopy(const std::string& data);
    /// Replaces the key's record (any kind) and marks the store changed.
    void Store(const std::string& key, UserDefaultsValue record);

    std::string m_FilePath;
    std::map<std::string, UserDefaultsValue> m_Values;
    bool m_Dirty = false;
    bool m_DamagedCopyKept = false;
    mutable Mutex m_Lock;
};
