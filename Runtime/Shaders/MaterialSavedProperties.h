// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// A material's stored property values ("m_SavedProperties"): texture slots, floats and colours by property-name
// id, kept whether or not the current shader declares them; plus the tag overrides and disabled passes of a
// material's shared data. Stored with name texts (written in name order), interned to ids on reading.
// Used by the thread that loads or edits the material; no lock.
#pragma once

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Utilities/DynamicArray.h"

class ShaderPropertySheet;
class Texture;

struct KorvaTexEnv
{
    Vector2f m_Scale{1.0f, 1.0f};
    Vector2f m_Offset{0.0f, 0.0f};
    PPtr<Texture> m_Texture;

    static const char* GetTypeString() { return "KorvaTexEnv"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

class KorvaPropertySheet
{
public:
    using TexEnvMap = std::map<int32_t, KorvaTexEnv>;
    using FloatMap = std::map<int32_t, float>;
    using ColorMap = std::map<int32_t, ColorRGBAf>;

    TexEnvMap m_TexEnvs;
    FloatMap m_Floats;
    ColorMap m_Colors;

    static const char* GetTypeString() { return "KorvaPropertySheet"; }
    /// Version 3 (string keys); a type-tree read of version 2 or lower reads "FastPropertyName" keys.
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    /// Adds the shader sheet's floats, colours (vectors that are no texture companions) and texture slots the
    /// record lacks; true when anything was added. Present entries never change.
    bool AddMissingFromShaderSheet(const ShaderPropertySheet& shaderSheet);
    /// Writes the record's values into the sheet for the names the sheet declares.
    void ApplyToSheet(ShaderPropertySheet& sheet) const;
    /// Adds every entry of `other` whose key this record lacks.
    void AddMissingFrom(const KorvaPropertySheet& other);
    void Clear();
};

// A material's tag overrides: {tag name id, tag value id} pairs sorted by key, one per key.
class TagOverrideMap
{
public:
    using Pair = std::pair<int32_t, int32_t>;

    Pair* Find(int32_t key);
    int32_t& GetOrInsert(int32_t key);
    void Erase(Pair* pair);
    Pair* begin() { return m_Pairs.data(); }
    Pair* end() { return m_Pairs.data() + m_Pairs.size(); }
    size_t size() const { return m_Pairs.size(); }
    const std::vector<Pair>& GetPairs() const { return m_Pairs; }

private:
    size_t LowerBound(int32_t key) const;
    std::vector<Pair> m_Pairs;
};

// The tag ids of a material's disabled passes, in the order added.
using DisabledPassList = dynamic_array<int32_t>;
/// A copy with the source's label and storage sized to the count.
void CopyDisabledPassList(const DisabledPassList& source, DisabledPassList& destination);
