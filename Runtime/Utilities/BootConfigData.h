// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Start-up options: the "boot.config" text of the player data merged with the command line.
// Filled once on the main thread before the memory manager exists, so every node lives in C-runtime
// malloc memory; read-only afterwards, from any thread.
#pragma once

#include <cstddef>

class BootConfigData
{
public:
    constexpr BootConfigData() = default;
    ~BootConfigData() { Clear(); }
    BootConfigData(const BootConfigData&) = delete;
    BootConfigData& operator=(const BootConfigData&) = delete;

    /// Formats the file path from `format`, then InitFromFile on the global store. False when the path
    /// cannot be formatted or the file cannot be opened (the store is then untouched). Main thread.
    static bool InitFromFileFormatted(const char* const* argv, int argc, const char* format, ...)
        __attribute__((format(printf, 3, 4)));
    /// Clears the global store and adds the options of the argument list. Main thread.
    static void InitFromCommandLine(const char* const* argv, int argc);

    /// Reads the whole file and hands it to InitFromString. False, store untouched, when the file cannot
    /// be opened or its size cannot be determined. Main thread.
    bool InitFromFile(const char* const* argv, int argc, const char* path);
    /// Clears the store, adds the options of `text` (key=value lines), then those of the argument list.
    void InitFromString(const char* const* argv, int argc, const char* text);
    /// Frees every parameter and value.
    void Clear();

    /// True when the key was given, with or without values. Keys compare ASCII case-insensitively.
    bool HasKey(const char* key) const;
    /// The index-th value of the key (0 = first), or null when the key or that value does not exist.
    /// The text belongs to the store.
    const char* GetValue(const char* key, size_t index = 0) const;

    /// Adds the key if missing, then the value (when not null) after the key's last value.
    void Append(const char* key, size_t keyLength, const char* value, size_t valueLength);
    void Append(const char* key, const char* value);
    /// Adds the key if missing and replaces its values by the value (none when null).
    void Set(const char* key, size_t keyLength, const char* value, size_t valueLength);
    void Set(const char* key, const char* value);

    /// Boolean words: null, "", "true", "yes", "1", "on" are true; "false", "no", "0", "off" false
    /// (any case); any other text gives `defaultValue`.
    static bool ParseBool(const char* value, bool defaultValue);

private:
    struct ValueNode;
    struct ParameterNode;

    ParameterNode* FindParameter(const char* key, size_t keyLength) const;
    ParameterNode* FindOrAddParameter(const char* key, size_t keyLength);
    void AddArguments(const char* const* argv, int argc);
    static void FreeValues(ParameterNode* parameter);

    ParameterNode* m_First = nullptr;
};

/// The process-wide store. Any thread (written only during start-up).
BootConfigData& GetBootConfigData();

// A boolean start-up option, declared as a static object by the code that reads it.
class BootConfigBoolParameter
{
public:
    /// Reads the key from the global store.
    BootConfigBoolParameter(const char* key, bool defaultValue);
    BootConfigBoolParameter(BootConfigData& store, const char* key, bool defaultValue);

    /// The index-th value read as a boolean word when the key exists, otherwise the default. Any thread.
    bool operator()(size_t index = 0) const;

private:
    BootConfigData* m_Store;
    const char* m_Key;
    bool m_Default;
};
