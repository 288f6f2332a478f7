// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The static script methods that run once when the player starts: engine-library and game methods, before and
// after the first scene is loaded. A global manager (manager-table slot 16) read with the first managers at
// start-up; at run time it only resolves the stored names to managed methods and calls them in stored order.
// Main thread.
#pragma once

#include <cstdint>

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Utilities/BasicString.h"
#include "Runtime/Utilities/DynamicArray.h"

class AwakeAfterLoadQueue;

// What the scripting layer does for the manager: find the managed class by assembly, namespace and class name
// ("mscorlib.dll" naming the base library), find the method by name with any parameter count in the class and
// then its bases, and call it as a static method without arguments and without target, logging a managed
// exception it throws. A class or method that does not exist is skipped without any message.
struct RuntimeInitializeOnLoadScriptingCalls
{
    void (*callStaticMethod)(const char* assemblyName, const char* namespaceName, const char* className, const char* methodName);
};

/// Installs the scripting layer's calls (null removes them: no method runs then). Main thread, scripting start-up
/// and shutdown.
void SetRuntimeInitializeOnLoadScriptingCalls(const RuntimeInitializeOnLoadScriptingCalls* calls);

class RuntimeInitializeOnLoadManager : public GlobalGameManager
{
public:
    struct ClassInfo
    {
        int32_t m_AssemblyNameIndex = 0;
        int32_t m_NamespaceIndex = 0;
        core::string m_ClassName;
        int32_t m_NumOfMethods = 0;  // carried, not used at run time
        int32_t m_MethodIndex = 0;   // carried, not used at run time
        bool m_IsKorvaClass = false; // carried, not used at run time

        static const char* GetTypeString() { return "ClassInfo"; }
        template <class TransferFunction> void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(m_AssemblyNameIndex, "m_AssemblyNameIndex");
            transfer.Transfer(m_NamespaceIndex, "m_NamespaceIndex");
            transfer.Transfer(m_ClassName, "m_ClassName");
            transfer.Transfer(m_NumOfMethods, "m_NumOfMethods");
            transfer.Transfer(m_MethodIndex, "m_MethodIndex");
            transfer.Transfer(m_IsKorvaClass, "m_IsKorvaClass");
            transfer.Align();
        }
    };

    struct ClassMethodInfo
    {
        int32_t m_ClassIndex = 0;
        core::string m_MethodName;
        int32_t m_OrderNumber = 0; // carried: the order lists already hold the execution order

        static const char* GetTypeString() { return "ClassMethodInfo"; }
        template <class TransferFunction> void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(m_ClassIndex, "m_ClassIndex");
            transfer.Transfer(m_MethodName, "m_MethodName");
            transfer.Transfer(m_OrderNumber, "m_OrderNumber");
        }
    };

    static constexpr int kSerializeVersion = 1;

    /// All lists empty; their arrays live under Manager.
    explicit RuntimeInitializeOnLoadManager(MemLabelId label);
    ~RuntimeInitializeOnLoadManager() override;

    const Type* GetType() const override { return TypeOf<RuntimeInitializeOnLoadManager>(); }
    void TransferVirtual(BinaryWriteTransfer& transfer) override;
    void TransferVirtual(BinaryReadTransfer& transfer) override;
    void TransferVirtual(PPtrRemapTransfer& transfer) override;
    void TransferVirtual(TypeTreeBuildTransfer& transfer) override;
    void TransferVirtual(TypeTreeReadTransfer& transfer) override;

    /// The manager bases' part, then the name tables, the class and method records and the four order lists
    /// (version 1). The records hold no references: the remapping kind visits nothing.
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    /// Class initialisation: registers OnBeforeSceneAwake for the scene-objects-loaded event. Start-up.
    static void InitializeClass();
    /// Class clean-up: removes that registration. Engine clean-up.
    static void CleanupClass();
    /// The event handler: for load mode 2 (first scene) or 4 runs the before-load phase of the manager in the
    /// manager table (nothing without one); other modes do nothing. Main thread.
    static void OnBeforeSceneAwake(int sceneHandle, AwakeAfterLoadQueue& awakeQueue, int loadMode);

    /// `before`: the engine library's before-load list, then the game's; otherwise the two after-load lists.
    /// Each list is copied before it runs, so a change of the manager during a call does not disturb the run.
    void ExecuteInitializeOnLoad(bool before);
    /// Calls the methods of `order` (indices into the method records) in list order. A record that names an
    /// index outside its table is reported and skipped; the others still run.
    void ExecuteMethods(const dynamic_array<int32_t>& order);

    const dynamic_array<core::string>& GetAssemblyNames() const { return m_AssemblyNames; }
    const dynamic_array<core::string>& GetNamespaceNames() const { return m_NamespaceNames; }
    const dynamic_array<ClassInfo>& GetClassInfos() const { return m_ClassInfos; }
    const dynamic_array<ClassMethodInfo>& GetClassMethodInfos() const { return m_ClassMethodInfos; }

private:
    /// The record's names, or false (reported) when one of its indices lies outside its table.
    bool ResolveMethod(int32_t methodIndex, const char** outAssembly, const char** outNamespace, const char** outClass,
                       const char** outMethod) const;

    dynamic_array<core::string> m_AssemblyNames;
    dynamic_array<core::string> m_NamespaceNames;
    dynamic_array<ClassInfo> m_ClassInfos;
    dynamic_array<ClassMethodInfo> m_ClassMethodInfos;
    dynamic_array<int32_t> m_BeforeKorvaMethodExecutionOrders;
    dynamic_array<int32_t> m_AfterKorvaMethodExecutionOrders;
    dynamic_array<int32_t> m_BeforeMethodExecutionOrders;
    dynamic_array<int32_t> m_AfterMethodExecutionOrders;
};

/// The manager of the manager table, or null before the global managers are loaded. Main thread.
RuntimeInitializeOnLoadManager* GetRuntimeInitializeOnLoadManagerPtr();
/// The manager of the manager table; present once start-up has loaded the first global managers. Main thread.
RuntimeInitializeOnLoadManager& GetRuntimeInitializeOnLoadManager();

template <class TransferFunction> void RuntimeInitializeOnLoadManager::Transfer(TransferFunction& transfer)
{
    GlobalGameManager::Transfer(transfer);
    transfer.SetVersion(kSerializeVersion);
    transfer.Transfer(m_AssemblyNames, "m_AssemblyNames");
    transfer.Transfer(m_NamespaceNames, "m_NamespaceNames");
    transfer.Align();
    transfer.Transfer(m_ClassInfos, "m_ClassInfos");
    transfer.Align();
    transfer.Transfer(m_ClassMethodInfos, "m_ClassMethodInfos");
    transfer.Align();
    transfer.Transfer(m_BeforeKorvaMethodExecutionOrders, "m_BeforeKorvaMethodExecutionOrders");
    transfer.Align();
    transfer.Transfer(m_AfterKorvaMethodExecutionOrders, "m_AfterKorvaMethodExecutionOrders");
    transfer.Align();
    transfer.Transfer(m_BeforeMethodExecutionOrders, "m_BeforeMethodExecutionOrders");
    transfer.Align();
    transfer.Transfer(m_AfterMethodExecutionOrders, "m_AfterMethodExecutionOrders");
    transfer.Align();
}
