// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Bases of the managers kept in the manager table: project-wide (global) and per-scene (level) managers.
#pragma once

#include "Runtime/BaseClasses/Object.h"

class GameManager : public Object
{
public:
    explicit GameManager(MemLabelId label) : Object(label) {}
    ~GameManager() override = default;

    const Type* GetType() const override { return TypeOf<GameManager>(); }
    void TransferVirtual(BinaryWriteTransfer& transfer) override;
    void TransferVirtual(BinaryReadTransfer& transfer) override;
    void TransferVirtual(PPtrRemapTransfer& transfer) override;
    void TransferVirtual(TypeTreeBuildTransfer& transfer) override;
    /// Clears every table slot that holds this manager, so the table never keeps a dangling pointer.
    void CleanupBeforeDestroy() override;

    // Operations appended after Object's. No manager overrides them and nothing in the player calls them;
    // they keep their places so that the operations of subclasses stay in order.
    virtual bool IsManagerAvailable() const { return true; }
    virtual void OnManagerLoaded() {}
    virtual void OnManagerUnloading() {}

    /// Managers serialize Object's part only; concrete managers add their own fields.
    template <class TransferFunction> void Transfer(TransferFunction& transfer) { Object::Transfer(transfer); }
};

// Project-wide managers, loaded from the global managers file.
class GlobalGameManager : public GameManager
{
public:
    explicit GlobalGameManager(MemLabelId label) : GameManager(label) {}
    ~GlobalGameManager() override = default;

    const Type* GetType() const override { return TypeOf<GlobalGameManager>(); }
    void TransferVirtual(BinaryWriteTransfer& transfer) override;
    void TransferVirtual(BinaryReadTransfer& transfer) override;
    void TransferVirtual(PPtrRemapTransfer& transfer) override;
    void TransferVirtual(TypeTreeBuildTransfer& transfer) override;
    template <class TransferFunction> void Transfer(TransferFunction& transfer) { GameManager::Transfer(transfer); }
    /// The class name of the manager's runtime type.
    const char* GetName() const override;
};

// Per-scene managers, loaded with each scene.
class LevelGameManager : public GameManager
{
public:
    explicit LevelGameManager(MemLabelId label) : GameManager(label) {}
    ~LevelGameManager() override = default;

    const Type* GetType() const override { return TypeOf<LevelGameManager>(); }
    void TransferVirtual(BinaryWriteTransfer& transfer) override;
    void TransferVirtual(BinaryReadTransfer& transfer) override;
    void TransferVirtual(PPtrRemapTransfer& transfer) override;
    void TransferVirtual(TypeTreeBuildTransfer& transfer) override;
    template <class TransferFunction> void Transfer(TransferFunction& transfer) { GameManager::Transfer(transfer); }
    /// The class name of the manager's runtime type.
    const char* GetName() const override;
};
