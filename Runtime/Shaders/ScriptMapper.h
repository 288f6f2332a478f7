// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The script mapper: the global manager (slot 4) that finds shaders by name. It stores a map from shader to name
// and builds a name index after every read; look-ups fall back to a table of legacy built-in shader names.
// FindShaderReference serves shader builds (fallbacks, dependencies, used passes). Main thread; the maps only
// change while the manager is read.
#pragma once

#include <map>
#include <vector>

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Utilities/BasicString.h"

class Shader;

inline constexpr int kScriptMapperClassID = 94;
// Transfers under this option write the shader map only when preloading is on.
inline constexpr uint32_t kTransferSkipScriptMapperShaders = 0x02000000;

struct NameToObjectMap
{
    std::map<PPtr<Shader>, core::string> m_ObjectToName;
    std::multimap<core::string, PPtr<Shader>> m_ShaderByName; // not stored

    /// Among the shaders of that name: the last one without all hide flags of mask 61, else the first resolved.
    Shader* FindShader(const core::string& name) const;
    void RebuildNameIndex();

    static const char* GetTypeString() { return "NameToObjectMap"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

class ScriptMapper : public GlobalGameManager
{
public:
    explicit ScriptMapper(MemLabelId label) : GlobalGameManager(label) {}
    ~ScriptMapper() override = default;

    const Type* GetType() const override { return TypeOf<ScriptMapper>(); }
    void TransferVirtual(BinaryWriteTransfer& transfer) override;
    void TransferVirtual(BinaryReadTransfer& transfer) override;
    void TransferVirtual(PPtrRemapTransfer& transfer) override;
    void TransferVirtual(TypeTreeBuildTransfer& transfer) override;
    void TransferVirtual(TypeTreeReadTransfer& transfer) override;
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    /// The shader of that name, else of its current name when it is a legacy name; null when neither.
    Shader* FindShader(const core::string& name) const;

    bool m_PreloadShaders = false;
    NameToObjectMap m_Shaders;
};

ScriptMapper* GetScriptMapper();
/// The current name of a legacy built-in shader name (byte comparison), or null.
const char* FindLegacyShaderName(const core::string& name);
/// A shader named by another shader: with `listOnly` among the listed shaders only (the list stays as it is);
/// otherwise through the script mapper, appending the found shader to the list once. A found shader that was
/// read but not built is built first.
Shader* FindShaderReference(const core::string& name, std::vector<PPtr<Shader>>& list, bool listOnly);
