// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Application/AdsIdHandler.h"

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Utilities/RuntimeStatic.h"

namespace
{
// The pointer is kept and the struct is not copied, so an installed source has to stay alive until
// it is replaced or removed.
const AdvertisingIdentifierSource* s_AdvertisingIdentifierSource = nullptr;

RuntimeStatic<AdsIdHandler> s_AdsIdHandler(kMemManager, "", "");
} // namespace

void SetAdvertisingIdentifierSource(const AdvertisingIdentifierSource* source)
{
    s_AdvertisingIdentifierSource = source;
}

AdsIdHandler::AdsIdHandler() : m_AdvertisingId(kMemString), m_ErrorText(kMemString)
{
    // An empty list is the sentinel linked to itself, which lets AddListener link a node without a
    // null check.
    m_Listeners.previous = &m_Listeners;
    m_Listeners.next = &m_Listeners;
    m_Listeners.listener = nullptr;
}

AdsIdHandler::~AdsIdHandler()
{
    FreeNodes(m_Listeners.next, &m_Listeners);
}

// `end` is not freed: the destructor passes the sentinel, which is a member and not a heap block,
// and NotifyListeners passes null for its detached chain.
void AdsIdHandler::FreeNodes(ListenerNode* first, ListenerNode* end)
{
    for (ListenerNode* node = first; node != end;)
    {
        ListenerNode* next = node->next;
        FreeMemory(node, kMemDefault);
        node = next;
    }
}

bool AdsIdHandler::RequestAdsId(IAdsIdListener* listener)
{
    // Queued before the platform is asked, so that the notification below includes this listener.
    AddListener(listener);
    if (RequestFromPlatform())
        NotifyListeners();
    return true;
}

void AdsIdHandler::AddListener(IAdsIdListener* listener)
{
    // This is raw memory, so each field has to be assigned here. A listener added twice gets two
    // nodes and two calls.
    ListenerNode* node = static_cast<ListenerNode*>(KORVA_MALLOC(kMemDefault, sizeof(ListenerNode)));
    node->listener = listener;
    Mutex::ScopedLock lock(m_ListenerLock);
    // Linking in front of the sentinel appends at the tail. With A queued, adding B gives A, B,
    // sentinel, so A is called first.
    node->previous = m_Listeners.previous;
    node->next = &m_Listeners;
    m_Listeners.previous->next = node;
    m_Listeners.previous = node;
    ++m_ListenerCount;
}

void AdsIdHandler::NotifyListeners()
{
    // Detach the whole queue under the lock, then call outside it: a listener that requests again from its
    // callback queues into the (now empty) handler list instead of into the nodes being walked here.
    ListenerNode* first;
    ListenerNode* last;
    {
        Mutex::ScopedLock lock(m_ListenerLock);
        // With an empty queue, first and last would be the sentinel itself, and the code below
        // would cut its link and free it.
        if (m_ListenerCount == 0)
            return;
        first = m_Listeners.next;
        last = m_Listeners.previous;
        m_Listeners.next = &m_Listeners;
        m_Listeners.previous = &m_Listeners;
        m_ListenerCount = 0;
    }
    // The last node still points at the sentinel; the cut keeps the walk and FreeNodes inside the
    // detached chain.
    last->next = nullptr;
    for (ListenerNode* node = first; node != nullptr; node = node->next)
    {
        if (node->listener != nullptr)
            node->listener->OnAdsIdReceived(m_AdvertisingId, m_TrackingEnabled, m_ErrorText);
    }
    FreeNodes(first, nullptr);
}

bool AdsIdHandler::RequestFromPlatform()
{
    const AdvertisingIdentifierSource* source = s_AdvertisingIdentifierSource;
    const char* identifier = nullptr;
    bool trackingEnabled = false;
    if (source != nullptr)
    {
        if (source->getAdvertisingIdentifier != nullptr)
            identifier = source->getAdvertisingIdentifier();
        if (source->isAdvertisingTrackingEnabled != nullptr)
            trackingEnabled = source->isAdvertisingTrackingEnabled();
    }
    m_AdvertisingId.assign(identifier != nullptr ? identifier : "");
    m_TrackingEnabled = trackingEnabled;
    return true;
}

uint64_t AdsIdHandler::GetListenerCount() const
{
    Mutex::ScopedLock lock(m_ListenerLock);
    return m_ListenerCount;
}

AdsIdHandler& GetAdsIdHandler()
{
    return *s_AdsIdHandler.EnsureCreated();
}
