// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// KorvaEngine.PlayerPrefs (integer preferences through the engine's store, which maps "@" in keys to "_") and
// KorvaEngine.PropertyName (a string interned as the CRC-32 of its UTF-8 bytes; 0 is the empty name). Main thread.
#pragma once

#include <cstdint>

struct VelmirObject;
struct VelmirString;

namespace KorvaEngine
{
/// The message of the exception a refused preference write raises.
inline constexpr char kPlayerPrefsRefusedMessage[] = "Could not store preference value";

class PlayerPrefs
{
public:
    /// Raises KorvaEngine.PlayerPrefsException when the store refuses the write.
    static void SetInt(VelmirString* key, int32_t value);
    /// The stored integer, or `defaultValue` when the key holds none.
    static int32_t GetInt(VelmirString* key, int32_t defaultValue);
    static int32_t GetInt(VelmirString* key);
    /// Asks the store to keep a copy of its file as it is now beside it, for preferences whose values the caller
    /// found damaged (at most one copy per run).
    static void KeepDamagedCopy();
};

struct PropertyName
{
    int32_t id;

    /// The identifier of the name through the engine (0 for null and "").
    static PropertyName FromString(VelmirString* name);
    static PropertyName FromInt(int32_t id) { return PropertyName{id}; }
    void ConstructFromString(VelmirString* name);
    void ConstructFromInt(int32_t value) { id = value; }
    static PropertyName op_Implicit(VelmirString* name) { return FromString(name); }
    static PropertyName op_Implicit(int32_t value) { return FromInt(value); }
    static bool op_Equality(PropertyName lhs, PropertyName rhs) { return lhs.id == rhs.id; }
    static bool op_Inequality(PropertyName lhs, PropertyName rhs) { return lhs.id != rhs.id; }
    bool Equals(PropertyName other) const { return id == other.id; }
    /// False unless `other` is a boxed PropertyName with the same identifier.
    bool Equals(VelmirObject* other) const;
    int32_t GetHashCode() const { return id; }
    VelmirString* ToString() const;
};
static_assert(sizeof(PropertyName) == 4);
} // namespace KorvaEngine
