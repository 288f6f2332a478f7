// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Shaders/Shader.h"

#include <climits>

#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/Graphics/Textures/Texture.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Resources/BuiltinResourceManager.h"
#include "Runtime/Serialize/Transfer/BinaryReadTransfer.h"
#include "Runtime/Serialize/Transfer/BinaryWriteTransfer.h"
#include "Runtime/Serialize/Transfer/PPtrRemapTransfer.h"
#include "Runtime/Serialize/Transfer/SerializeEngineTypes.h"
#include "Runtime/Serialize/Transfer/TypeTreeBuildTransfer.h"
#include "Runtime/Serialize/Transfer/TypeTreeReadTransfer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/RuntimeShaderBuild.h"
#include "Runtime/Shaders/SerializedShader.h"
#include "Runtime/Shaders/ShaderBlob.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Utilities/RuntimeInitCleanup.h"

namespace
{
// Sheets convert colours by the player settings' colour space.
void InstallColorSpaceQuery(void*)
{
    // The function is handed over by address, so the colour space is asked for when a sheet needs
    // it, not fixed at start-up.
    SetShaderColorSpaceQuery(&GetActiveColorSpace);
    // Back ends destroy sub-programs through this function.
    Glimstack::InstallSubProgramDestroyFunction();
}

// Undoes only the query; the sub-program destroy function stays installed, so back ends can still
// destroy sub-programs after this ran.
void RemoveColorSpaceQuery(void*)
{
    SetShaderColorSpaceQuery(nullptr);
}

// A static object, so both functions are registered during static initialisation, before any
// shader is made.
RuntimeInitCleanupRegistration s_ColorSpaceInit(&InstallColorSpaceQuery, &RemoveColorSpaceQuery, 0);
} // namespace

namespace
{
// A null pointer together with a true looked-up flag means the search was made and found nothing,
// so it is not repeated.
Shader* s_ErrorShader = nullptr;
// The same pointer as the error shader's m_Runtime, shared by every shader that could not be
// built. Sharers must compare against it before deleting; only CleanupErrorShader frees it.
Glimstack::RuntimeShader* s_ErrorRuntime = nullptr;
bool s_ErrorShaderLookedUp = false;
Shader* s_ClearShader = nullptr;
bool s_ClearShaderLookedUp = false;

// Filled by pass application (possibly from render jobs), drained on the main thread.
struct RepairLists
{
    // Guards both lists. It is held just for an append or a swap, never while a shader is being
    // repaired.
    Mutex mutex;
    // Instance IDs rather than pointers, because a shader may be destroyed between being scheduled
    // and being processed.
    std::vector<InstanceID> switchList;
    std::vector<InstanceID> recheckList;
};

RepairLists& GetRepairLists()
{
    // Allocated once and never deleted, so a render job that runs late in shut-down still finds a
    // live mutex. The language makes the first call thread-safe.
    static RepairLists* lists = new RepairLists();
    return *lists;
}

// Keeps the list free of duplicates with a linear search: adding 9 to {4, 9} changes nothing,
// adding 12 gives {4, 9, 12}. For the shared lists the caller must hold the mutex.
void AppendOnce(std::vector<InstanceID>& list, InstanceID id)
{
    for (InstanceID entry : list)
    {
        if (entry == id)
            return;
    }
    list.push_back(id);
}

// Returns null when the ID no longer names an object or names one of another type, so stale
// entries in the repair lists are dropped.
Shader* FindLiveShader(InstanceID id)
{
    Object* object = FindObjectInInstanceIDMap(id);
    return object != nullptr && object->Is<Shader>() ? static_cast<Shader*>(object) : nullptr;
}
} // namespace

// A new shader starts with an empty parsed form for Transfer to fill, and borrows the error
// runtime (null if there is none yet), so IsSupported is false until PostLoad has built something.
Shader::Shader(MemLabelId label) : NamedObject(label), m_ProgramBlob(kMemDynamicArray), m_MaterialBufferProperties(kMemShader)
{
    m_ParsedForm = KORVA_NEW(SerializedShader, kMemShader)();
    m_Runtime = s_ErrorRuntime;
}

Shader::~Shader()
{
    // Must come before DestroyOwnRuntime: the cleanup takes the error runtime away from all its
    // users, this shader included, and frees it. Clearing the flag afterwards lets GetErrorShader
    // search again.
    if (s_ErrorShader == this)
    {
        CleanupErrorShader();
        s_ErrorShader = nullptr;
        s_ErrorShaderLookedUp = false;
    }
    if (s_ClearShader == this)
    {
        s_ClearShader = nullptr;
        s_ClearShaderLookedUp = false;
    }
    DestroyOwnRuntime();
    ReleaseParsedForm();
}

// The parsed form is freed after the build, so from then on the name comes from m_ShaderName,
// which PostLoad copied beforehand.
const char* Shader::GetShaderName() const
{
    if (m_ParsedForm != nullptr && !m_ParsedForm->m_Name.empty())
        return m_ParsedForm->m_Name.c_str();
    return m_ShaderName.c_str();
}

void Shader::DestroyOwnRuntime()
{
    // The error runtime is only borrowed, so it is let go without being deleted. The fallback pass
    // points into the runtime and is cleared along with it.
    if (m_Runtime != nullptr && m_Runtime != s_ErrorRuntime)
        delete m_Runtime;
    m_Runtime = nullptr;
    m_FallbackShadowCasterPass = nullptr;
    m_FallbackShadowCasterIndex = 0;
}

void Shader::AwakeAfterLoadThreaded()
{
    // The constructor's borrowed error runtime would look like a finished build. Dropping it and
    // setting the flag makes AwakeAfterLoad build the real one.
    if (m_Runtime != nullptr && m_Runtime == s_ErrorRuntime)
    {
        m_Runtime = nullptr;
        m_FallbackShadowCasterPass = nullptr;
        m_FallbackShadowCasterIndex = 0;
        m_NeedsRebuild = true;
    }
}

void Shader::AwakeAfterLoad(int32_t awakeMode)
{
    (void)awakeMode;
    // Unlike EnsureRuntimeForm, this also runs PostLoad when there is no parsed form, which leaves
    // the shader on the error runtime.
    if (!m_Building && (m_NeedsRebuild || m_Runtime == nullptr))
        PostLoad();
}

void Shader::EnsureRuntimeForm()
{
    // Read but not built yet; a shader being built counts as having no runtime form.
    if (!m_Building && (m_NeedsRebuild || (m_Runtime == nullptr && m_ParsedForm != nullptr)))
        PostLoad();
}

void Shader::PostLoad()
{
    // Cleared before the build, so a failed build is not tried again on each later
    // EnsureRuntimeForm call.
    m_NeedsRebuild = false;
    // The old runtime form goes before the build; while the build runs the shader has none, so a chain of
    // fallbacks or used passes that comes back here finds nothing to copy.
    DestroyOwnRuntime();
    // Saved now because ReleaseParsedForm below frees the record that holds the name.
    if (m_ParsedForm != nullptr && !m_ParsedForm->m_Name.empty())
        m_ShaderName = m_ParsedForm->m_Name;
    Glimstack::RuntimeShader* built = nullptr;
    // Stops AwakeAfterLoad and EnsureRuntimeForm from starting a second build of this shader when
    // its dependencies lead back to it.
    m_Building = true;
    if (m_ParsedForm != nullptr)
        built = BuildRuntimeShader(*m_ParsedForm, m_Dependencies, m_ShaderIsBaked, this);
    m_Building = false;
    m_Runtime = built;
    // Runs while m_Runtime is either the new build or null, not yet the error runtime, and before
    // the parsed form and blob are freed.
    DeriveMaterialBufferLayout();
    ReleaseParsedForm();
    if (built == nullptr)
    {
        PrintConsole("WARNING: Shader Unsupported: '%s' - Setting to default shader.\n", GetName());
        // The error runtime may itself be null, for instance while the error shader is being
        // built, hence the null test that follows.
        m_Runtime = s_ErrorRuntime;
    }
    if (m_Runtime != nullptr)
        m_Runtime->ChooseActiveSubShader(GetName());
    FindFallbackShadowCasterPass();
}

void Shader::FindFallbackShadowCasterPass()
{
    // Reset first, so no pointer into an earlier runtime survives when nothing is found.
    m_FallbackShadowCasterPass = nullptr;
    m_FallbackShadowCasterIndex = 0;
    if (m_Runtime == nullptr)
        return;
    for (int i = 0; i < m_Runtime->GetSubShaderCount(); ++i)
    {
        const Glimstack::SubShader& subShader = m_Runtime->GetSubShader(i);
        for (int p = 0; p < subShader.GetPassCount(); ++p)
        {
            // The first match wins, in subshader order and then pass order. If subshader 0 has no
            // such pass and pass 2 of subshader 1 has the tag, the pointer is that pass and the
            // index is 2, counted within subshader 1.
            if (subShader.GetPass(p)->m_LightMode == kShaderLightModeShadowCaster)
            {
                m_FallbackShadowCasterPass = subShader.GetPass(p);
                m_FallbackShadowCasterIndex = p;
                return;
            }
        }
    }
}

// The error shader takes the shared runtime away from all other shaders before its own data goes.
// Materials are told last, when this shader has neither a runtime nor a parsed form.
void Shader::CleanupBeforeDestroy()
{
    if (this == s_ErrorShader)
        CleanupErrorShader();
    DestroyOwnRuntime();
    ReleaseParsedForm();
    Material::OnShaderDestroyed(*this);
}

int Shader::GetActiveSubShaderIndex() const
{
    return m_Runtime != nullptr ? m_Runtime->GetActiveSubShaderIndex() : 0;
}

bool Shader::IsSupported() const
{
    // Also false for the error shader itself, since its runtime is the shared one.
    return m_Runtime != nullptr && m_Runtime != s_ErrorRuntime;
}

// Prefers the subshader's own shadow caster and otherwise uses the one found by
// FindFallbackShadowCasterPass, which may belong to another subshader. The result can be null.
// *passIndex is left untouched when the subshader index is out of range or the subshader casts no
// shadows, so callers must test the returned pass first.
Glimstack::Pass* Shader::GetShadowCasterPassToUse(int subShaderIndex, int* passIndex) const
{
    if (m_Runtime == nullptr || subShaderIndex < 0 || subShaderIndex >= m_Runtime->GetSubShaderCount())
        return nullptr;
    const Glimstack::SubShader& subShader = m_Runtime->GetSubShader(subShaderIndex);
    if (!subShader.m_CastsShadows)
        return nullptr;
    if (subShader.m_ShadowCasterPass >= 0)
    {
        *passIndex = subShader.m_ShadowCasterPass;
        return subShader.GetPass(subShader.m_ShadowCasterPass);
    }
    *passIndex = m_FallbackShadowCasterIndex;
    return m_FallbackShadowCasterPass;
}

// Returns the lowest matching index, or -1 when no subshader has that value or there is no
// runtime.
int Shader::FindSubShaderWithTag(ShaderTagID key, ShaderTagID value) const
{
    if (m_Runtime == nullptr)
        return -1;
    for (int i = 0; i < m_Runtime->GetSubShaderCount(); ++i)
    {
        if (m_Runtime->GetSubShader(i).GetTag(key) == value)
            return i;
    }
    return -1;
}

Shader* Shader::GetErrorShader()
{
    if (!s_ErrorShaderLookedUp)
    {
        // Set before the lookup, so a nested call made while the error shader loads or builds
        // returns null instead of recursing.
        s_ErrorShaderLookedUp = true;
        Object* found = GetBuiltinResourceManager().GetResource(TypeOf<Shader>(), "Internal-ErrorShader.shader");
        if (found != nullptr)
        {
            Shader* shader = static_cast<Shader*>(found);
            // SetErrorShader copies the runtime pointer, so the shader has to be built first.
            shader->EnsureRuntimeForm();
            SetErrorShader(shader);
        }
    }
    return s_ErrorShader;
}

Glimstack::RuntimeShader* Shader::GetErrorRuntime()
{
    return s_ErrorRuntime;
}

// From here on the shader's runtime counts as the shared one: its DestroyOwnRuntime no longer
// deletes it, and CleanupErrorShader does. Null clears both pointers, and the flag keeps
// GetErrorShader from searching.
void Shader::SetErrorShader(Shader* shader)
{
    s_ErrorShader = shader;
    s_ErrorShaderLookedUp = true;
    s_ErrorRuntime = shader != nullptr ? shader->m_Runtime : nullptr;
}

Shader* Shader::GetClearShader()
{
    if (!s_ClearShaderLookedUp)
    {
        // A failed search is remembered as well; CleanupErrorShader resets the flag so that the
        // next call looks again.
        s_ClearShaderLookedUp = true;
        s_ClearShader = static_cast<Shader*>(GetBuiltinResourceManager().GetResource(TypeOf<Shader>(), "Internal-Clear.shader"));
    }
    return s_ClearShader;
}

// For shaders to be put on the error runtime without a further check; the work waits for
// ProcessShaderRepairs.
void ScheduleShaderSwitch(Shader* shader)
{
    RepairLists& lists = GetRepairLists();
    Mutex::ScopedLock lock(lists.mutex);
    AppendOnce(lists.switchList, shader->GetInstanceID());
}

// For shaders that may still have usable subshaders; they are switched only if the recheck leaves
// none.
void ScheduleShaderRecheck(Shader* shader)
{
    RepairLists& lists = GetRepairLists();
    Mutex::ScopedLock lock(lists.mutex);
    AppendOnce(lists.recheckList, shader->GetInstanceID());
}

void ProcessShaderRepairs()
{
    RepairLists& lists = GetRepairLists();
    std::vector<InstanceID> recheck;
    std::vector<InstanceID> switches;
    {
        // Swapping empties the shared lists under the lock. The repairs then run unlocked, and
        // anything scheduled meanwhile waits for the next call.
        Mutex::ScopedLock lock(lists.mutex);
        recheck.swap(lists.recheckList);
        switches.swap(lists.switchList);
    }
    if (recheck.empty() && switches.empty())
        return;
    for (InstanceID id : recheck)
    {
        Shader* shader = FindLiveShader(id);
        // Shaders already on the error runtime are skipped, so the shared runtime is never trimmed
        // or replaced here.
        if (shader == nullptr || shader->m_Runtime == nullptr || shader->m_Runtime == s_ErrorRuntime)
            continue;
        // Noted before the removal, which can take away the subshader the fallback pass belongs
        // to. Without an earlier fallback there is nothing to search for, as removal adds no
        // passes.
        const bool hadFallbackPass = shader->m_FallbackShadowCasterPass != nullptr;
        shader->m_Runtime->RemoveUnsupportedSubShaders(shader->GetName());
        if (shader->m_Runtime->GetSubShaderCount() == 0)
        {
            // Goes into the local list, which the loop below handles in this same call, so no lock
            // is needed.
            AppendOnce(switches, id);
            continue;
        }
        // The active index may name a removed subshader: choose again.
        shader->m_Runtime->ChooseActiveSubShader(shader->GetName());
        if (hadFallbackPass)
            shader->FindFallbackShadowCasterPass();
    }
    for (InstanceID id : switches)
    {
        Shader* shader = FindLiveShader(id);
        if (shader == nullptr || shader->m_Runtime == nullptr || shader->m_Runtime == s_ErrorRuntime)
            continue;
        shader->DestroyOwnRuntime();
        shader->m_Runtime = s_ErrorRuntime;
    }
    // Runs once after all shaders have changed, so materials do not rebuild against a runtime that
    // is about to be replaced.
    Material::RefreshAllMaterials();
}

void CleanupErrorShader()
{
    // Shaders still pointing at the error runtime forget it before it goes, and are rebuilt when used again.
    dynamic_array<Object*> shaders(kMemTempAlloc);
    FindAllObjectsOfType(TypeOf<Shader>(), shaders, false);
    for (Object* object : shaders)
    {
        Shader* shader = static_cast<Shader*>(object);
        // Once s_ErrorRuntime is null, DestroyOwnRuntime would take a leftover pointer for an
        // owned one and delete it a second time. The error shader is handled separately below and
        // gets no rebuild flag.
        if (shader != s_ErrorShader && shader->m_Runtime != nullptr && shader->m_Runtime == s_ErrorRuntime)
        {
            shader->m_Runtime = nullptr;
            shader->m_FallbackShadowCasterPass = nullptr;
            shader->m_FallbackShadowCasterIndex = 0;
            shader->m_NeedsRebuild = true;
        }
    }
    if (s_ErrorShader != nullptr && s_ErrorShader->m_Runtime == s_ErrorRuntime)
    {
        s_ErrorShader->m_Runtime = nullptr;
        s_ErrorShader->m_FallbackShadowCasterPass = nullptr;
    }
    // Deleting null does nothing, so a second run, from the destructor after CleanupBeforeDestroy,
    // does no harm.
    delete s_ErrorRuntime;
    s_ErrorRuntime = nullptr;
    // The largest int, so a lower limit set earlier does not stay in force.
    SetGlobalMaximumLOD(INT_MAX);
    s_ClearShader = nullptr;
    s_ClearShaderLookedUp = false;
}

// Can be called repeatedly, since the pointer is cleared after the delete. GetBlobEntry has no
// entries to serve afterwards.
void Shader::ReleaseParsedForm()
{
    if (m_ParsedForm != nullptr)
    {
        KORVA_DELETE(m_ParsedForm, kMemShader);
        m_ParsedForm = nullptr;
    }
    m_ProgramBlob.clear_dealloc();
}

void Shader::SetProgramBlobForBuild(const std::vector<uint8_t>& blob)
{
    // Copies the bytes, so the caller's vector may go away afterwards.
    m_ProgramBlob.assign(blob.data(), blob.data() + blob.size());
}

bool Shader::GetBlobEntry(uint32_t index, const uint8_t** start, uint32_t* length) const
{
    return GetShaderBlobEntry(m_ProgramBlob, index, start, length);
}

// The order of the calls is the stored layout, so reading and writing share this one sequence and
// a moved or added field changes the format.
template <class TransferFunction> void Shader::Transfer(TransferFunction& transfer)
{
    NamedObject::Transfer(transfer);
    // Remapping only visits references, so it returns before a missing parsed form could be
    // reported or created.
    if constexpr (TransferFunction::IsRemapping())
    {
        // The parsed form holds no references; the container lists are empty.
        transfer.Transfer(m_Dependencies, "m_Dependencies");
        transfer.Transfer(m_NonModifiableTextures, "m_NonModifiableTextures");
        return;
    }
    else
    {
        if (m_ParsedForm == nullptr)
        {
            if constexpr (TransferFunction::IsWriting())
                KORVA_ERROR(
                    "Trying to clone shader (%s) at runtime.\nAs we unload shader source data after loading it, we cannot "
                    "create a copy, so error shader will be used instead.",
                    GetName());
            // A read of a loaded shader also gets a fresh record to fill.
            m_ParsedForm = KORVA_NEW(SerializedShader, kMemShader)();
        }
        transfer.Transfer(*m_ParsedForm, "m_ParsedForm");
        // A written shader carries no program code: the lists are written empty.
        ShaderBlobContainer container;
        transfer.Transfer(container.platforms, "platforms");
        transfer.Transfer(container.offsets, "offsets");
        transfer.Transfer(container.compressedLengths, "compressedLengths");
        transfer.Transfer(container.decompressedLengths, "decompressedLengths");
        transfer.Transfer(container.compressedBlob, "compressedBlob");
        // Must follow all five lists, since it picks the running device's block out of the filled
        // container.
        if constexpr (TransferFunction::IsReading())
            LoadShaderProgramBlob(container, GetShaderBlobRendererKind(), m_ProgramBlob);
        transfer.Transfer(m_Dependencies, "m_Dependencies");
        transfer.Transfer(m_NonModifiableTextures, "m_NonModifiableTextures");
        // A local copy, so writing stores true without changing this shader's own flag.
        bool baked = m_ShaderIsBaked;
        if constexpr (TransferFunction::IsWriting())
            baked = true;
        transfer.Transfer(baked, "m_ShaderIsBaked");
        transfer.Align();
        if constexpr (TransferFunction::IsReading())
            m_ShaderIsBaked = baked;
    }
}

// The template body lives in this source file, so each transfer type used elsewhere needs an
// instantiation here or linking fails.
template void Shader::Transfer<BinaryReadTransfer>(BinaryReadTransfer&);
template void Shader::Transfer<BinaryWriteTransfer>(BinaryWriteTransfer&);
template void Shader::Transfer<PPtrRemapTransfer>(PPtrRemapTransfer&);
template void Shader::Transfer<TypeTreeBuildTransfer>(TypeTreeBuildTransfer&);
template void Shader::Transfer<TypeTreeReadTransfer>(TypeTreeReadTransfer&);

// The overloads differ only in the transfer type; each selects the matching Transfer
// instantiation.
void Shader::TransferVirtual(BinaryWriteTransfer& transfer)
{
    TransferObjectAsRoot(*this, transfer);
}

void Shader::TransferVirtual(BinaryReadTransfer& transfer)
{
    TransferObjectAsRoot(*this, transfer);
}

void Shader::TransferVirtual(PPtrRemapTransfer& transfer)
{
    TransferObjectAsRoot(*this, transfer);
}

void Shader::TransferVirtual(TypeTreeBuildTransfer& transfer)
{
    TransferObjectAsRoot(*this, transfer);
}

void Shader::TransferVirtual(TypeTreeReadTransfer& transfer)
{
    TransferObjectAsRoot(*this, transfer);
}
