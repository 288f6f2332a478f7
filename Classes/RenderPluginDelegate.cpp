// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Classes/RenderPluginDelegate.h"

// Turns application notifications into virtual calls on the listeners that implement them, and
// passes display and frame events on to a list of plug-in delegates. A delegate joins through
// MainDisplayInited, which stores the surface and subscribes it; its destructor ends the
// subscriptions. The array delegate is itself such a listener and repeats the calls it gets to the
// elements whose Implements bits include them.
const char kShellApplicationDidFinishLaunching[] = "ShellApplicationDidFinishLaunchingNotification";
const char kShellApplicationDidBecomeActive[] = "ShellApplicationDidBecomeActiveNotification";
const char kShellApplicationWillResignActive[] = "ShellApplicationWillResignActiveNotification";
const char kShellApplicationDidEnterBackground[] = "ShellApplicationDidEnterBackgroundNotification";
const char kShellApplicationWillEnterForeground[] = "ShellApplicationWillEnterForegroundNotification";
const char kShellApplicationWillTerminate[] = "ShellApplicationWillTerminateNotification";

// The observers hold a bare pointer to this listener, so a notification posted after its end would
// call into a destroyed object.
LifeCycleListener::~LifeCycleListener()
{
    for (int id : m_Subscriptions)
        ShellNotificationCenter::Get().RemoveObserver(id);
}

void SubscribeLifeCycleListener(LifeCycleListener& listener)
{
    struct Pair
    {
        uint32_t method;
        const char* name;
        void (LifeCycleListener::*call)(const ShellUserInfo&);
    };
    // The member pointers name the base methods, but a call through them dispatches virtually, so
    // a plug-in's override runs.
    static const Pair kPairs[] = {
        {LifeCycleListener::kDidFinishLaunching, kShellApplicationDidFinishLaunching, &LifeCycleListener::DidFinishLaunching},
        {LifeCycleListener::kDidBecomeActive, kShellApplicationDidBecomeActive, &LifeCycleListener::DidBecomeActive},
        {LifeCycleListener::kWillResignActive, kShellApplicationWillResignActive, &LifeCycleListener::WillResignActive},
        {LifeCycleListener::kDidEnterBackground, kShellApplicationDidEnterBackground, &LifeCycleListener::DidEnterBackground},
        {LifeCycleListener::kWillEnterForeground, kShellApplicationWillEnterForeground, &LifeCycleListener::WillEnterForeground},
        {LifeCycleListener::kWillTerminate, kShellApplicationWillTerminate, &LifeCycleListener::WillTerminate},
    };
    // Read once: bits a listener gains later bring no subscription. A result of 6 (2 | 4) selects
    // the DidBecomeActive and WillResignActive rows; the surface bits, from 256 up, match no row.
    const uint32_t implemented = listener.Implements();
    for (const Pair& pair : kPairs)
    {
        if ((implemented & pair.method) == 0)
            continue;
        // The lambda outlives this loop, so it captures copies; the listener must keep its address
        // while subscribed.
        LifeCycleListener* target = &listener;
        const auto call = pair.call;
        listener.m_Subscriptions.push_back(ShellNotificationCenter::Get().AddObserver(
            pair.name,
            [target, call](const std::string&, const void*, const ShellUserInfo& userInfo) { (target->*call)(userInfo); }));
    }
}

// An override has to call this version, as the array delegate does, or the delegate gets neither
// its surface pointer nor its subscriptions.
void RenderPluginDelegate::MainDisplayInited(KorvaDisplaySurfaceBase* surface)
{
    m_MainDisplaySurface = surface;
    SubscribeLifeCycleListener(*this);
}

uint32_t RenderPluginArrayDelegate::Implements() const
{
    // Fixed, whatever the elements implement, since each forwarder asks them one by one. A newly
    // forwarded method needs its bit here too, or callers that check Answers skip the whole array.
    return kDidBecomeActive | kWillResignActive | kDidEnterBackground | kWillEnterForeground | kWillTerminate |
           kOnBeforeMainDisplaySurfaceRecreate | kOnAfterMainDisplaySurfaceRecreate | kOnFrameResolved;
}

void RenderPluginArrayDelegate::MainDisplayInited(KorvaDisplaySurfaceBase* surface)
{
    RenderPluginDelegate::MainDisplayInited(surface);
    for (const std::unique_ptr<RenderPluginDelegate>& element : m_Delegates)
        element->MainDisplayInited(surface);
}

void RenderPluginArrayDelegate::OnBeforeMainDisplaySurfaceRecreate(RenderingSurfaceParams* params)
{
    // Answering elements share one params pointer, so a later one sees what an earlier one
    // changed. Elements must not be null, and none may alter the list during the loop.
    for (const std::unique_ptr<RenderPluginDelegate>& element : m_Delegates)
        if (element->Answers(kOnBeforeMainDisplaySurfaceRecreate))
            element->OnBeforeMainDisplaySurfaceRecreate(params);
}

void RenderPluginArrayDelegate::OnAfterMainDisplaySurfaceRecreate()
{
    for (const std::unique_ptr<RenderPluginDelegate>& element : m_Delegates)
        if (element->Answers(kOnAfterMainDisplaySurfaceRecreate))
            element->OnAfterMainDisplaySurfaceRecreate();
}

void RenderPluginArrayDelegate::OnFrameResolved()
{
    for (const std::unique_ptr<RenderPluginDelegate>& element : m_Delegates)
        if (element->Answers(kOnFrameResolved))
            element->OnFrameResolved();
}

// METHOD and BIT have to name the same event: a mismatched pair would still compile but ask the
// wrong elements.
#define RENDER_PLUGIN_ARRAY_FORWARD(METHOD, BIT)                                                                                 \
    void RenderPluginArrayDelegate::METHOD(const ShellUserInfo& userInfo)                                                        \
    {                                                                                                                            \
        for (const std::unique_ptr<RenderPluginDelegate>& element : m_Delegates)                                                 \
            if (element->Answers(BIT))                                                                                           \
                element->METHOD(userInfo);                                                                                       \
    }
RENDER_PLUGIN_ARRAY_FORWARD(DidBecomeActive, kDidBecomeActive)
RENDER_PLUGIN_ARRAY_FORWARD(WillResignActive, kWillResignActive)
RENDER_PLUGIN_ARRAY_FORWARD(DidEnterBackground, kDidEnterBackground)
RENDER_PLUGIN_ARRAY_FORWARD(WillEnterForeground, kWillEnterForeground)
RENDER_PLUGIN_ARRAY_FORWARD(WillTerminate, kWillTerminate)
#undef RENDER_PLUGIN_ARRAY_FORWARD
