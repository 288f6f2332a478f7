// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The stored layout of script classes' fields, as the engine describes them: the builder runs the scripting
// runtime over the engine's, the game's, the widgets', the image effects' and the check scenes' assemblies and asks
// the engine's type-tree description of script objects for a class's fields, so the trees it writes are the ones
// the player builds for the same class. Main thread.
#pragma once

#include <string>
#include <vector>

#include "Runtime/Serialize/Transfer/TypeTree.h"
#include "Runtime/Utilities/ScriptingTypes.h"

class ScriptAssemblyManager;

/// For its lifetime: a running scripting runtime (started here unless one runs, with every assembly the builder
/// writes scenes for registered) and an awake scripting manager over the engine's assemblies and `scriptAssemblies`
/// (made here unless one is set). Stops what it started.
class ScriptFieldLayouts
{
public:
    explicit ScriptFieldLayouts(const std::vector<std::string>& scriptAssemblies);
    ~ScriptFieldLayouts();
    ScriptFieldLayouts(const ScriptFieldLayouts&) = delete;
    ScriptFieldLayouts& operator=(const ScriptFieldLayouts&) = delete;

    /// The class `nameSpace`.`className` of `assembly`; null when the runtime, the assembly or the class is missing.
    ScriptingClassPtr FindClass(const std::string& assembly, const std::string& nameSpace, const std::string& className) const;

private:
    bool m_StartedRuntime = false;
    ScriptAssemblyManager* m_Manager = nullptr; // made here; null when another was set
};

/// The name of the class `nameSpace`.`className` of `assembly` and those of its base classes, nearest first: a
/// reference to any of them may name a component of the class. Only the class's own name when the scripting
/// runtime or the class is missing.
std::vector<std::string> ScriptClassAndBaseNames(const std::string& assembly, const std::string& nameSpace,
                                                 const std::string& className);

/// The engine's type tree of the serialized fields of `klass` (the fields a script object of the class stores after
/// its native part), under a root named "Base" of the class's name.
void DescribeScriptClassFields(ScriptingClassPtr klass, TypeTree& tree);

/// Appends under `root` of `tree` copies of the fields of `classTree` (a DescribeScriptClassFields tree) that
/// `fieldNames` name, dotted for fields of nested classes: in the class's order, each named field with its whole
/// subtree, a nested class on a named field's path with only its named fields (and then of no fixed size). A
/// former key of a renamed field names the field and becomes its stored name, as older data stores it. Nodes are
/// numbered after the tree's. False with the reason for a name the class does not have.
bool AppendNamedScriptFields(const TypeTree& classTree, const std::vector<std::string>& fieldNames, TypeTree& tree,
                             TypeTreeIterator root, std::string& reason);

/// Adds under `to` a copy of the node `from` (with its subtree when `withChildren`), numbered from `nextIndex` on.
TypeTreeIterator CopyTypeTreeNode(TypeTree& tree, TypeTreeIterator to, TypeTreeIterator from, bool withChildren,
                                  int32_t& nextIndex);
/// Appends copies of the children of `from` (and their subtrees) under `to`, numbered from `nextIndex` on.
void AppendTypeTreeChildren(TypeTree& tree, TypeTreeIterator to, TypeTreeIterator from, int32_t& nextIndex);
