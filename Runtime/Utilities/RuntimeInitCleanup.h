// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The runtime initialisation list: static initialisers only link records; the engine runs them later.
#pragma once

// One static record per registration. Smaller orders initialise first and clean up last.
// Orders in use: -1000000 (clean-up-only records that must run after everything else), -100, -10, -9,
// -2, -1, 0 (the default, runtime statics included) and 1.
struct RuntimeInitCleanupNode
{
    using Function = void (*)(void* userData);

    int order;
    void* userData;
    Function init;    // may be null
    Function cleanup; // may be null
    bool done;        // set after the init step, cleared after the clean-up step
    RuntimeInitCleanupNode* next;
    RuntimeInitCleanupNode* previous;
};

// An intrusive, circular list of records around a sentinel; new records go to the head. The
// process-wide list (GetRuntimeInitCleanupList) is constant-initialised, so static initialisers of any
// translation unit may register. No lock: registration and the two execute calls run on the main
// thread while no other engine thread exists.
class RuntimeInitCleanupList
{
public:
    constexpr RuntimeInitCleanupList() : m_Sentinel{0, nullptr, nullptr, nullptr, false, &m_Sentinel, &m_Sentinel} {}
    RuntimeInitCleanupList(const RuntimeInitCleanupList&) = delete;
    RuntimeInitCleanupList& operator=(const RuntimeInitCleanupList&) = delete;

    /// Fills the node (done flag false) and links it at the head.
    void Register(RuntimeInitCleanupNode* node, RuntimeInitCleanupNode::Function init, RuntimeInitCleanupNode::Function cleanup,
                  int order, void* userData);
    /// Runs every init function not yet run, by ascending order (equal orders in no fixed order).
    void ExecuteInitializations();
    /// Runs the clean-up functions of initialised records in exactly the reverse order.
    void ExecuteCleanup();

private:
    RuntimeInitCleanupNode m_Sentinel;
};

/// The process-wide list; usable before main.
RuntimeInitCleanupList& GetRuntimeInitCleanupList();

/// Links `node` into the process-wide list; called from static initialisers, before main.
void RegisterRuntimeInitCleanup(RuntimeInitCleanupNode* node, RuntimeInitCleanupNode::Function init,
                                RuntimeInitCleanupNode::Function cleanup, int order, void* userData);
/// Unlinks `node` from whichever list holds it; unlinked nodes are ignored.
void UnregisterRuntimeInitCleanup(RuntimeInitCleanupNode* node);
/// Runs the process-wide list's pending initialisers; main thread (runtime start, module start-up).
void ExecuteInitializations();
/// Runs the process-wide list's clean-up functions; main thread, once at runtime clean-up.
void ExecuteCleanup();

// A static registration: the constructor links the record, and the destructor, which the C runtime
// runs among its exit handlers, unlinks it again.
class RuntimeInitCleanupRegistration
{
public:
    RuntimeInitCleanupRegistration(RuntimeInitCleanupNode::Function init, RuntimeInitCleanupNode::Function cleanup, int order = 0,
                                   void* userData = nullptr)
    {
        RegisterRuntimeInitCleanup(&m_Node, init, cleanup, order, userData);
    }
    ~RuntimeInitCleanupRegistration() { UnregisterRuntimeInitCleanup(&m_Node); }
    RuntimeInitCleanupRegistration(const RuntimeInitCleanupRegistration&) = delete;
    RuntimeInitCleanupRegistration& operator=(const RuntimeInitCleanupRegistration&) = delete;

private:
    RuntimeInitCleanupNode m_Node;
};
