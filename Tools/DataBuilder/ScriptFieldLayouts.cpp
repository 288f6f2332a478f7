// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Tools/DataBuilder/ScriptFieldLayouts.h"

#include <map>
#include <sstream>

#include "Classes/ScriptAssemblies/ScriptAssemblies.h"
#include "Platform/Velmir/VelmirRuntime.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Misc/PlayerLifecycle/PlayerStartup.h"
#include "Runtime/ScriptComponents/ScriptAssemblyManager.h"
#include "Runtime/ScriptComponents/ScriptingRootDomain.h"
#include "Runtime/Scripting/ScriptingBackend.h"
#include "Runtime/Serialize/Scripting/ScriptingCommandList.h"
#include "Runtime/Serialize/Transfer/FieldNameConversionRegistry.h"
#include "Runtime/Serialize/Transfer/TypeTreeBuildTransfer.h"
#include "Tools/DataBuilder/GlobalManagerEntries.h"

namespace
{
// A class's fields as the root of a type-tree description: run through the engine's description of script objects.
struct ScriptClassFieldsRoot
{
    ScriptingClassPtr klass = nullptr;
    static const char* GetTypeString() { return "Base"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        // Only the class is supplied, with null for the other arguments, so the description needs
        // no live script object.
        TransferScriptingObject(transfer, nullptr, klass, nullptr);
    }
};
} // namespace

ScriptFieldLayouts::ScriptFieldLayouts(const std::vector<std::string>& scriptAssemblies)
{
    // A runtime that is already running is used as it is: m_StartedRuntime stays false, and the
    // destructor leaves that runtime up.
    if (!VelmirRuntimeIsInitialized())
    {
        // Every assembly a scene of the builder may name, known before the root domain starts (as in the player).
        RegisterEngineScriptAssemblies();
        RegisterScriptAssemblies();
        const char* const arguments[] = {""};
        m_StartedRuntime = StartScriptingRootDomain("Data/Managed", "Data/Managed", 1, arguments);
        // After a failed start no manager is made. The object still exists, and FindClass answers
        // null as long as no runtime is initialized.
        if (!m_StartedRuntime)
            return;
    }
    // A manager that is already set is kept. `scriptAssemblies` is then not applied to it, and
    // m_Manager stays null because this object does not own it.
    if (GetScriptAssemblyManagerPtr() != nullptr)
        return;
    m_Manager = static_cast<ScriptAssemblyManager*>(Object::CreateByType(
        TypeOf<ScriptAssemblyManager>(), TypeOf<ScriptAssemblyManager>(), kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
    // The manager gets its assembly list before it is awakened, so the list is already in place
    // when AwakeAfterLoad runs.
    SetScriptAssemblyList(*m_Manager, scriptAssemblies);
    m_Manager->AwakeAfterLoad(0);
}

ScriptFieldLayouts::~ScriptFieldLayouts()
{
    // Teardown reverses the constructor: the manager goes first, while the runtime it was awakened
    // under is still up.
    DeleteObjectInstance(m_Manager);
    if (m_StartedRuntime)
        ShutdownScriptingRuntime();
}

ScriptingClassPtr ScriptFieldLayouts::FindClass(const std::string& assembly, const std::string& nameSpace,
                                                const std::string& className) const
{
    const ScriptAssemblyManager* manager = GetScriptAssemblyManagerPtr();
    if (manager == nullptr || !VelmirRuntimeIsInitialized())
        return nullptr;
    return manager->FindClass(assembly.c_str(), nameSpace.c_str(), className.c_str());
}

std::vector<std::string> ScriptClassAndBaseNames(const std::string& assembly, const std::string& nameSpace,
                                                 const std::string& className)
{
    // The class's own name goes in before any lookup, so the result is never empty, even on the
    // early return below.
    std::vector<std::string> names{className};
    const ScriptAssemblyManager* manager = GetScriptAssemblyManagerPtr();
    if (manager == nullptr || !VelmirRuntimeIsInitialized())
        return names;
    ScriptingClassPtr klass = manager->FindClass(assembly.c_str(), nameSpace.c_str(), className.c_str());
    // The walk starts at the parent because the class's own name is already in the list. With C
    // deriving from B and B from A, where A has no parent, the result is C, B, A.
    for (klass = klass != nullptr ? ScriptingClassGetParent(klass) : nullptr; klass != nullptr;
         klass = ScriptingClassGetParent(klass))
        names.emplace_back(ScriptingClassGetName(klass));
    return names;
}

void DescribeScriptClassFields(ScriptingClassPtr klass, TypeTree& tree)
{
    ScriptClassFieldsRoot root{klass};
    TypeTreeBuildTransfer transfer(tree, kTransferFileReferences, nullptr, 0);
    // The class name becomes the root's type, while "Base" is its name.
    // NamedScriptFieldSelection::Select reads that type to look up former keys of top-level fields
    // and to word its error.
    transfer.TransferWithTypeString(root, "Base", ScriptingClassGetName(klass));
}

void AppendTypeTreeChildren(TypeTree& tree, TypeTreeIterator to, TypeTreeIterator from, int32_t& nextIndex)
{
    for (TypeTreeIterator child = from.FirstChild(); !child.IsNull(); child = child.Next())
        CopyTypeTreeNode(tree, to, child, true, nextIndex);
}

TypeTreeIterator CopyTypeTreeNode(TypeTree& tree, TypeTreeIterator to, TypeTreeIterator from, bool withChildren,
                                  int32_t& nextIndex)
{
    const TypeTreeIterator node = tree.AddChildNode(to);
    tree.SetType(node, from.Type());
    tree.SetName(node, from.Name());
    // Both references are used only until the recursion below, which adds further nodes to `tree`.
    TypeTreeNode& copy = tree.EditNode(node);
    const TypeTreeNode& source = from.GetNode();
    copy.m_Version = source.m_Version;
    copy.m_IsArray = source.m_IsArray;
    copy.m_ByteSize = source.m_ByteSize;
    copy.m_MetaFlag = source.m_MetaFlag;
    // A node takes its number before its children do, so numbering runs depth first. From
    // nextIndex 10, a node with children A (holding one field) and B gets 10, A 11, A's field 12
    // and B 13.
    copy.m_Index = nextIndex++;
    if (withChildren)
        AppendTypeTreeChildren(tree, node, from, nextIndex);
    return node;
}

namespace
{
// The fields of a class tree that a set of dotted names selects, and their copy.
class NamedScriptFieldSelection
{
public:
    // Marks the path of `name`; false with the reason when a part of it is not a field.
    bool Select(const TypeTree& classTree, const std::string& name, std::string& reason)
    {
        TypeTreeIterator node = classTree.Root();
        std::istringstream segments(name);
        std::string segment;
        while (std::getline(segments, segment, '.'))
        {
            TypeTreeIterator child = node.FirstChild();
            while (!child.IsNull() && segment != child.Name())
                child = child.Next();
            // Former keys are tried only when no child has the segment as its current name, so a
            // current name wins over another field's former key. The conversions are looked up by
            // the type of the enclosing node, which for a nested field is the nested class.
            for (TypeTreeIterator renamed = node.FirstChild(); child.IsNull() && !renamed.IsNull(); renamed = renamed.Next())
                for (const FieldNameConversion& conversion : FindFieldNameConversions(node.Type(), renamed.Name()))
                    if (segment == conversion.oldName)
                    {
                        child = renamed;
                        m_FormerKeys[&child.GetNode()] = conversion.oldName;
                    }
            if (child.IsNull())
            {
                reason = std::string("the script class ") + classTree.Root().Type() + " has no serialized field '" + name + "'";
                return false;
            }
            // try_emplace leaves an existing mark alone: after "a" has selected the whole of a,
            // "a.b" must not reduce it to a path entry.
            m_Selected.try_emplace(&child.GetNode(), false);
            node = child;
        }
        // Assignment, unlike the step above, raises a path entry to a whole one. "a.b" followed by
        // "a" therefore selects all of a, and the order of the names does not matter.
        m_Selected[&node.GetNode()] = true;
        return true;
    }

    // Copies the selected children of `from` under `to` in order; `whole` turns false when a child is left out.
    void Copy(TypeTree& tree, TypeTreeIterator to, TypeTreeIterator from, int32_t& nextIndex, bool& whole) const
    {
        for (TypeTreeIterator child = from.FirstChild(); !child.IsNull(); child = child.Next())
        {
            const auto found = m_Selected.find(&child.GetNode());
            if (found == m_Selected.end())
            {
                whole = false;
                continue;
            }
            // A field marked true brings its subtree along here. One marked false is copied as a
            // bare node, and the recursion below adds just its selected children.
            const TypeTreeIterator copy = CopyTypeTreeNode(tree, to, child, found->second, nextIndex);
            if (const auto former = m_FormerKeys.find(&child.GetNode()); former != m_FormerKeys.end())
                tree.SetName(copy, former->second);
            if (found->second)
                continue;
            bool childWhole = true;
            Copy(tree, copy, child, nextIndex, childWhole);
            if (!childWhole)
            {
                // The size copied from the source counts fields that were left out. If b holds two
                // 4-byte fields and only one is selected, the copied 8 would be wrong, so it
                // becomes -1. Clearing `whole` passes this on to each enclosing class on the path.
                tree.EditNode(copy).m_ByteSize = -1;
                whole = false;
            }
        }
    }

private:
    // Keyed by node address, so the class tree must stay alive and unchanged from the first Select
    // to the end of Copy.
    std::map<const TypeTreeNode*, bool> m_Selected;          // true: named (copied whole); false: on a named field's path
    std::map<const TypeTreeNode*, const char*> m_FormerKeys; // fields named by a former key
};
} // namespace

bool AppendNamedScriptFields(const TypeTree& classTree, const std::vector<std::string>& fieldNames, TypeTree& tree,
                             TypeTreeIterator root, std::string& reason)
{
    NamedScriptFieldSelection selection;
    // Every name is resolved before `tree` is touched, so a failure leaves it as it was.
    for (const std::string& name : fieldNames)
        if (!selection.Select(classTree, name, reason))
            return false;
    // Numbering continues from the node count: in a tree of 5 nodes the first copy gets index 5.
    int32_t nextIndex = static_cast<int32_t>(tree.GetNodeCount());
    bool whole = true;
    selection.Copy(tree, root, classTree.Root(), nextIndex, whole);
    TypeTreeNode& rootNode = tree.EditNode(root);
    // Just the child-alignment bit is taken over, and the root's other flags stay. It comes from
    // the full class tree, so it is set even when the field that aligns was not selected.
    rootNode.m_MetaFlag |= classTree.Root().GetNode().m_MetaFlag & kAnyChildAlignsMetaFlag;
    return true;
}
