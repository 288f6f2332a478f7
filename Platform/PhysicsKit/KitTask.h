// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Tasks and the CPU dispatcher through which the kit runs its work on the host's threads. A scene steps
// inside one task submitted to the dispatcher of its descriptor; the completion task given to simulate()
// runs after it.
#pragma once

#include <atomic>
#include <cstdint>

namespace physkit
{
class BaseTask;

/// The host's worker pool. submitTask may be called from any thread; the host runs task.run() and then
/// task.release(), on any thread, once each.
class CpuDispatcher
{
public:
    virtual ~CpuDispatcher() = default;
    virtual void submitTask(BaseTask& task) = 0;
    virtual uint32_t getWorkerCount() const = 0;
};

/// Hands tasks whose references dropped to zero to its dispatcher.
class TaskManager
{
public:
    explicit TaskManager(CpuDispatcher* dispatcher = nullptr) : m_Dispatcher(dispatcher) {}
    CpuDispatcher* getCpuDispatcher() const { return m_Dispatcher; }
    void setCpuDispatcher(CpuDispatcher* dispatcher) { m_Dispatcher = dispatcher; }

private:
    CpuDispatcher* m_Dispatcher;
};

class BaseTask
{
public:
    virtual ~BaseTask() = default;
    virtual void run() = 0;
    virtual const char* getName() const = 0;
    virtual void addReference() = 0;
    virtual void removeReference() = 0;
    virtual int32_t getReference() const = 0;
    /// Called by the dispatcher after run().
    virtual void release() = 0;
    TaskManager* getTaskManager() const { return m_TaskManager; }

protected:
    TaskManager* m_TaskManager = nullptr;
};

/// A task with a reference count and an optional continuation. When the count drops to zero the task is
/// submitted to its task manager's dispatcher (or run at once, then released, without one). Releasing it
/// drops one reference of the continuation.
class LightCpuTask : public BaseTask
{
public:
    /// Sets the manager, one reference, and the continuation (which gains a reference until this task
    /// is released).
    void setContinuation(TaskManager& manager, BaseTask* continuation)
    {
        m_TaskManager = &manager;
        m_References.store(1);
        m_Continuation = continuation;
        if (continuation)
            continuation->addReference();
    }
    /// The same, taking the manager from the continuation.
    void setContinuation(BaseTask* continuation) { setContinuation(*continuation->getTaskManager(), continuation); }
    BaseTask* getContinuation() const { return m_Continuation; }
    void addReference() override { m_References.fetch_add(1); }
    void removeReference() override;
    int32_t getReference() const override { return m_References.load(); }
    void release() override
    {
        BaseTask* continuation = m_Continuation;
        m_Continuation = nullptr;
        if (continuation)
            continuation->removeReference();
    }

private:
    std::atomic<int32_t> m_References{0};
    BaseTask* m_Continuation = nullptr;
};
} // namespace physkit
