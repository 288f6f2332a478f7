// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Collects every object reachable from a start object through references whose fields carry the strong
// meta flag (0x40): the game object's components, each component's game object and a transform's children
// carry it, a transform's parent does not, so a walk from a root descends its hierarchy without climbing it.
#pragma once

#include <set>

#include "Runtime/Serialize/Transfer/GenerateIDFunctor.h"

class Object;

class IDCollectorFunctor : public GenerateIDFunctor
{
public:
    /// Collects into `ids`, which the caller owns and keeps alive while the functor runs.
    explicit IDCollectorFunctor(std::set<InstanceID>& ids) : m_IDs(&ids) {}
    virtual ~IDCollectorFunctor() = default;

    /// Under the strong meta flag, resolves the ID (which may load the object) and, the first time an existing
    /// object is met, adds its ID and walks the object's own references. Returns the ID unchanged. Main thread.
    InstanceID GenerateInstanceID(InstanceID id, TransferMetaFlags metaFlags) override;

private:
    std::set<InstanceID>* m_IDs;
};

/// Adds `object` and every object reachable from it through strong references to `ids`; the caller clears
/// the set first when it wants only these. Null does nothing. Main thread.
void CollectReferencedIDs(Object* object, std::set<InstanceID>& ids);
