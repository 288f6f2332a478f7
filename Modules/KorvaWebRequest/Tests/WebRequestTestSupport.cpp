// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Modules/KorvaWebRequest/Tests/WebRequestTestSupport.h"

#include <chrono>
#include <cstring>
#include <fstream>
#include <thread>

#include "Runtime/File/FileSystem.h"
#include "Runtime/Jobs/BackgroundJobQueue.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Testing/TestRunFolder.h"

// Supplies the handlers and the fixture that the web request tests share. The download and upload
// handlers move bytes and write most calls into a text log, under a mutex because tests may read
// while a request runs. The fixture starts the services a request needs, pumps main thread jobs
// until it finishes and takes the services down again.
size_t TestDownloadHandler::ReceiveData(const uint8_t* data, size_t length)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    // Taking fewer bytes than offered lets a test play a handler that refuses data; the short
    // count is the only sign of it.
    const size_t taken = std::min(length, acceptLimit);
    m_Data.append(reinterpret_cast<const char*>(data), taken);
    m_ReceivedBytes.fetch_add(taken, std::memory_order_relaxed);
    return taken;
}

void TestDownloadHandler::ReceiveContentLength(uint64_t length)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Calls += "length " + std::to_string(length) + ";";
}

void TestDownloadHandler::CompleteContent()
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Calls += "complete;";
    m_Done = true;
}

void TestDownloadHandler::OnAbort()
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Calls += "abort;";
}

std::string TestDownloadHandler::Data()
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Data;
}

std::string TestDownloadHandler::Calls()
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Calls;
}

size_t TestUploadHandler::Read(void* destination, size_t size, size_t count)
{
    const size_t taken = std::min(size * count, static_cast<size_t>(GetRemainingSize()));
    std::memcpy(destination, m_Body.data() + m_Position, taken);
    m_Position += taken;
    return taken;
}

const uint8_t* TestUploadHandler::GetPendingData(size_t& size)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    // The first call has an empty log and returns at once; only later ones pause, with the lock
    // held.
    if (pendingPauseMs > 0 && !m_Calls.empty())
        std::this_thread::sleep_for(std::chrono::milliseconds(pendingPauseMs));
    // size is cut to what remains, and the position moves only in Consume, so asking twice without
    // consuming yields the same bytes.
    size = std::min(size, static_cast<size_t>(GetRemainingSize()));
    m_Calls += "pending " + std::to_string(size) + ";";
    return size == 0 ? nullptr : reinterpret_cast<const uint8_t*>(m_Body.data() + m_Position);
}

void TestUploadHandler::Consume(size_t count)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Position += count;
    m_Calls += "consumed " + std::to_string(count) + ";";
}

void TestUploadHandler::OnBytesSent(uint64_t total)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Calls += "sent " + std::to_string(total) + ";";
}

std::string TestUploadHandler::Calls()
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Calls;
}

bool TestPinningCertificateHandler::ValidateCertificate(TlsRef chain)
{
    TlsErrorState state = TlsErrorStateCreate();
    const TlsRef leaf = TlsCertificateListGetCertificate(chain, 0, &state);
    // The first export, without a buffer, only gives the size; the second fills the buffer.
    std::vector<uint8_t> der(TlsCertificateExportDer(leaf, nullptr, 0, &state));
    TlsCertificateExportDer(leaf, der.data(), der.size(), &state);
    seen = der;
    return state.code == 0 && der == m_Pinned;
}

void WebRequestFixture::SetUp()
{
    // An existing queue is reused, and TearDown destroys only one created here.
    if (GetBackgroundJobQueue() == nullptr)
    {
        JobQueue::CreateJobPools();
        CreateBackgroundJobQueue();
        m_CreatedQueue = true;
    }
    CreateFileSystem();
    GetWebRequestManager().Initialize();
}

void WebRequestFixture::TearDown()
{
    // A request still alive at this point was leaked by the test.
    EXPECT_EQ(GetWebRequestManager().GetRequestCount(), 0u);
    GetWebRequestManager().Shutdown();
    DestroyFileSystem();
    if (m_CreatedQueue)
    {
        DestroyBackgroundJobQueue();
        JobQueue::DestroyJobPools();
    }
}

bool WebRequestFixture::WaitUntilFinished(KorvaWebRequest* request)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!request->IsFinished())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        // Work queued for the main thread runs only when pumped, so merely sleeping could wait out
        // the 120 seconds.
        GetBackgroundJobQueue()->ExecuteMainThreadJobs();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

std::string WebRequestFixture::WriteFile(const char* name, const std::string& content)
{
    std::string path = std::string(TestRunFolder()) + "/" + name;
    std::ofstream(path, std::ios::binary) << content;
    return path;
}
