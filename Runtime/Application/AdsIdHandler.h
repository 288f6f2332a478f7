// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The process-wide answerer of advertising-identifier requests: callers hand it a listener, it asks the
// platform for the identifier and the tracking permission and calls every waiting listener with them.
#pragma once

#include <cstdint>

#include "Runtime/Threads/Mutex.h"
#include "Runtime/Utilities/BasicString.h"

class IAdsIdListener
{
public:
    /// Called once per request with the identifier (empty when the platform has none), whether advertising
    /// tracking is allowed and an error text (empty when the values are valid).
    virtual void OnAdsIdReceived(const core::string& advertisingId, bool trackingEnabled, const core::string& errorText) = 0;
    virtual ~IAdsIdListener() = default;
};

// The platform's advertising-identifier queries, installed by the application shell. Without them (or with a
// null member) the platform has no identifier and tracking is not allowed.
struct AdvertisingIdentifierSource
{
    const char* (*getAdvertisingIdentifier)(); // identifier text, or null when there is none
    bool (*isAdvertisingTrackingEnabled)();
};

/// Installs the platform's queries (null removes them); main thread, at start-up and shutdown.
void SetAdvertisingIdentifierSource(const AdvertisingIdentifierSource* source);

// Requests come from one thread at a time (the connect client); only the listener list is locked.
class AdsIdHandler
{
public:
    AdsIdHandler();
    /// Frees the nodes of listeners still queued without calling them.
    ~AdsIdHandler();
    AdsIdHandler(const AdsIdHandler&) = delete;
    AdsIdHandler& operator=(const AdsIdHandler&) = delete;

    /// Queues `listener`, asks the platform and notifies every queued listener. The platform answers at once,
    /// so the listener has been called when this returns. Always true: every request is taken.
    bool RequestAdsId(IAdsIdListener* listener);
    /// Queues `listener` for the next notification; the handler does not own it. Any thread.
    void AddListener(IAdsIdListener* listener);
    /// Calls every queued listener once, oldest first, with the values held, and empties the queue. The
    /// listeners are called outside the lock, so a listener may make a new request from its callback.
    void NotifyListeners();
    /// Fills the identifier and the tracking flag from the platform; true when the values are there (always).
    bool RequestFromPlatform();

    /// Listeners waiting for a notification.
    uint64_t GetListenerCount() const;
    const core::string& GetAdvertisingId() const { return m_AdvertisingId; }
    bool IsTrackingEnabled() const { return m_TrackingEnabled; }

private:
    struct ListenerNode
    {
        ListenerNode* previous; // toward older nodes
        ListenerNode* next;     // toward newer nodes
        IAdsIdListener* listener;
    };

    static void FreeNodes(ListenerNode* first, ListenerNode* end);

    core::string m_AdvertisingId;
    bool m_TrackingEnabled = false;
    core::string m_ErrorText; // never set on this platform: the query cannot fail
    ListenerNode m_Listeners; // sentinel of the circular list
    uint64_t m_ListenerCount = 0;
    mutable Mutex m_ListenerLock;
};

/// The process-wide handler, created by runtime initialisation (or here on first use) and destroyed at runtime
/// clean-up; any thread.
AdsIdHandler& GetAdsIdHandler();
