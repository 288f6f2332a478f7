// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// What native rendering plug-ins hear of the shell: the main display's surface once it exists, before and after
// each rebuild of it, each resolved frame, and the application's state changes. RenderPluginDelegate is the base
// plug-ins derive from; RenderPluginArrayDelegate hands every call on to a list of delegates. A method a class
// does not override counts as not implemented, so the callers skip it as the platform skips an unanswered
// message. Main thread.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "Platform/iOS/ShellNotificationCenter.h"

struct KorvaDisplaySurfaceBase;
struct RenderingSurfaceParams;

/// The application notifications a listener may follow.
extern const char kShellApplicationDidFinishLaunching[];
extern const char kShellApplicationDidBecomeActive[];
extern const char kShellApplicationWillResignActive[];
extern const char kShellApplicationDidEnterBackground[];
extern const char kShellApplicationWillEnterForeground[];
extern const char kShellApplicationWillTerminate[];

/// The lifecycle methods; a listener implements those it answers (Implements).
class LifeCycleListener
{
public:
    enum Method : uint32_t
    {
        kDidFinishLaunching = 1,
        kDidBecomeActive = 2,
        kWillResignActive = 4,
        kDidEnterBackground = 8,
        kWillEnterForeground = 16,
        kWillTerminate = 32,
    };
    virtual ~LifeCycleListener();
    /// The methods this listener answers (Method bits).
    virtual uint32_t Implements() const { return 0; }
    virtual void DidFinishLaunching(const ShellUserInfo&) {}
    virtual void DidBecomeActive(const ShellUserInfo&) {}
    virtual void WillResignActive(const ShellUserInfo&) {}
    virtual void DidEnterBackground(const ShellUserInfo&) {}
    virtual void WillEnterForeground(const ShellUserInfo&) {}
    virtual void WillTerminate(const ShellUserInfo&) {}

private:
    friend void SubscribeLifeCycleListener(LifeCycleListener& listener);
    std::vector<int> m_Subscriptions;
};

/// Observes, for every method `listener` implements, the matching application notification from any sender. The
/// subscriptions end with the listener.
void SubscribeLifeCycleListener(LifeCycleListener& listener);

class RenderPluginDelegate : public LifeCycleListener
{
public:
    /// The optional surface methods (bits beside the lifecycle ones).
    enum SurfaceMethod : uint32_t
    {
        kOnBeforeMainDisplaySurfaceRecreate = 1u << 8,
        kOnAfterMainDisplaySurfaceRecreate = 1u << 9,
        kOnFrameResolved = 1u << 10,
    };
    /// Stores the surface (not owned) and subscribes to the application notifications.
    virtual void MainDisplayInited(KorvaDisplaySurfaceBase* surface);
    /// May change the parameters the surface is rebuilt from.
    virtual void OnBeforeMainDisplaySurfaceRecreate(RenderingSurfaceParams* params) { (void)params; }
    virtual void OnAfterMainDisplaySurfaceRecreate() {}
    virtual void OnFrameResolved() {}
    bool Answers(uint32_t method) const { return (Implements() & method) != 0; }
    KorvaDisplaySurfaceBase* GetMainDisplaySurface() const { return m_MainDisplaySurface; }

private:
    KorvaDisplaySurfaceBase* m_MainDisplaySurface = nullptr;
};

/// Hands every call on, in list order, to the elements that answer it. It answers every method but the launch.
class RenderPluginArrayDelegate : public RenderPluginDelegate
{
public:
    /// The elements are owned.
    std::vector<std::unique_ptr<RenderPluginDelegate>>& GetDelegateArray() { return m_Delegates; }

    uint32_t Implements() const override;
    void MainDisplayInited(KorvaDisplaySurfaceBase* surface) override;
    void OnBeforeMainDisplaySurfaceRecreate(RenderingSurfaceParams* params) override;
    void OnAfterMainDisplaySurfaceRecreate() override;
    void OnFrameResolved() override;
    void DidBecomeActive(const ShellUserInfo& userInfo) override;
    void WillResignActive(const ShellUserInfo& userInfo) override;
    void DidEnterBackground(const ShellUserInfo& userInfo) override;
    void WillEnterForeground(const ShellUserInfo& userInfo) override;
    void WillTerminate(const ShellUserInfo& userInfo) override;

private:
    std::vector<std::unique_ptr<RenderPluginDelegate>> m_Delegates;
};
