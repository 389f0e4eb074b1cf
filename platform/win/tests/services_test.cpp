// The service control manager: a service created with every field and read back, started,
// reconfigured and deleted as on Windows (deletion waits for the last handle), the rights of
// handles, and scripted refusals.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "zrwin.h"

namespace {

// Drives the service control calls against a scriptable service database and inspects the stored
// records through ZrScmGetService. The database is shared by the whole process, so SetUp empties
// it and notes the number of open handles, and TearDown requires the same number before emptying
// it again; a test therefore has to close what it opens. Most tests go through Create, which
// supplies one fixed configuration, and then follow the service through start, change and
// deletion. Last-error checks directly follow the call they judge.
class ServicesTest : public ::testing::Test {
protected:
    void SetUp() override {
        ZrScmReset();
        open_ = ZrScmOpenHandles();
    }
    void TearDown() override {
        EXPECT_EQ(ZrScmOpenHandles(), open_);
        ZrScmReset();
    }
    // Returns null on failure and leaves the last error for the caller. The dependency list ends
    // in two zeros, one written out after RPCSS and one added by the literal; a list without the
    // second would run on into whatever follows. The path carries its own quotes because it
    // contains a space.
    static SC_HANDLE Create(SC_HANDLE scm, const char16_t* name, const char16_t* display) {
        return CreateServiceW(scm, name, display, SERVICE_ALL_ACCESS, SERVICE_WIN32_OWN_PROCESS, SERVICE_AUTO_START,
                              SERVICE_ERROR_NORMAL, u"\"C:\\Program Files\\Z3820\\ZRVALTMV.EXE\"", nullptr, nullptr,
                              u"SPOOLER\0RPCSS\0", nullptr, nullptr);
    }
    DWORD open_ = 0;
};

TEST_F(ServicesTest, ACreatedServiceKeepsEveryFieldAndStartsOnce) {
    SC_HANDLE scm = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    ASSERT_TRUE(scm);
    SC_HANDLE svc = Create(scm, u"TMVLoader", u"QEL TMV Loader");
    ASSERT_TRUE(svc);

    ZrServiceInfo info;
    // Looked up in lower case, yet the record keeps the spelling used at creation.
    ASSERT_TRUE(ZrScmGetService(u"tmvloader", info));
    EXPECT_EQ(info.name, u"TMVLoader");
    EXPECT_EQ(info.displayName, u"QEL TMV Loader");
    EXPECT_EQ(info.serviceType, DWORD(SERVICE_WIN32_OWN_PROCESS));
    EXPECT_EQ(info.startType, DWORD(SERVICE_AUTO_START));
    EXPECT_EQ(info.errorControl, DWORD(SERVICE_ERROR_NORMAL));
    EXPECT_EQ(info.binaryPathName, u"\"C:\\Program Files\\Z3820\\ZRVALTMV.EXE\"");
    EXPECT_EQ(info.dependencies, (std::vector<std::u16string>{u"SPOOLER", u"RPCSS"}));
    // Create passes no account name, which makes the service run as LocalSystem.
    EXPECT_EQ(info.startName, u"LocalSystem");
    EXPECT_FALSE(info.hasPassword);
    EXPECT_EQ(info.currentState, DWORD(SERVICE_STOPPED));

    // The name and the display name are each taken once.
    EXPECT_FALSE(Create(scm, u"TMVLOADER", u"Another"));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_SERVICE_EXISTS));
    EXPECT_FALSE(Create(scm, u"Other", u"qel tmv loader"));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_DUPLICATE_SERVICE_NAME));

    SERVICE_STATUS st{};
    ASSERT_TRUE(QueryServiceStatus(svc, &st));
    EXPECT_EQ(st.dwCurrentState, DWORD(SERVICE_STOPPED));
    ASSERT_TRUE(StartServiceW(svc, 0, nullptr));
    // A second start is refused rather than ignored, and the start count checked further down
    // stays at 1.
    EXPECT_FALSE(StartServiceW(svc, 0, nullptr));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_SERVICE_ALREADY_RUNNING));
    ASSERT_TRUE(QueryServiceStatus(svc, &st));
    EXPECT_EQ(st.dwCurrentState, DWORD(SERVICE_RUNNING));
    EXPECT_EQ(st.dwServiceType, DWORD(SERVICE_WIN32_OWN_PROCESS));

    // Reconfiguring changes only what is given.
    ASSERT_TRUE(ChangeServiceConfigW(svc, SERVICE_NO_CHANGE, SERVICE_DEMAND_START, SERVICE_NO_CHANGE, nullptr, nullptr,
                                     nullptr, nullptr, nullptr, nullptr, u"TMV Loader"));
    ASSERT_TRUE(ZrScmGetService(u"TMVLoader", info));
    EXPECT_EQ(info.startType, DWORD(SERVICE_DEMAND_START));
    EXPECT_EQ(info.errorControl, DWORD(SERVICE_ERROR_NORMAL));
    EXPECT_EQ(info.displayName, u"TMV Loader");
    EXPECT_EQ(info.binaryPathName, u"\"C:\\Program Files\\Z3820\\ZRVALTMV.EXE\"");
    EXPECT_EQ(info.starts, 1u);
    EXPECT_EQ(info.configChanges, 1u);

    EXPECT_TRUE(CloseServiceHandle(svc));
    // A closed handle has to be recognised as such: the second close fails and must not lower the
    // handle count that TearDown compares.
    EXPECT_FALSE(CloseServiceHandle(svc));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
    EXPECT_TRUE(CloseServiceHandle(scm));
}

TEST_F(ServicesTest, DeletionWaitsForTheLastHandle) {
    SC_HANDLE scm = OpenSCManagerW(nullptr, SERVICES_ACTIVE_DATABASEW, SC_MANAGER_ALL_ACCESS);
    SC_HANDLE first = Create(scm, u"TMVLoader", u"QEL TMV Loader");
    ASSERT_TRUE(first);
    SC_HANDLE second = OpenServiceW(scm, u"TMVLoader", SERVICE_ALL_ACCESS);
    ASSERT_TRUE(second);
    EXPECT_FALSE(OpenServiceW(scm, u"NoSuch", SERVICE_ALL_ACCESS));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_SERVICE_DOES_NOT_EXIST));

    // Deleting only marks the service. Any handle to it then meets the mark, so a second delete
    // and a start through the other handle fail, and the name cannot be reused yet.
    ASSERT_TRUE(DeleteService(second));
    EXPECT_FALSE(DeleteService(first));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_SERVICE_MARKED_FOR_DELETE));
    EXPECT_FALSE(StartServiceW(first, 0, nullptr));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_SERVICE_MARKED_FOR_DELETE));
    EXPECT_FALSE(Create(scm, u"TMVLoader", u"QEL TMV Loader"));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_SERVICE_MARKED_FOR_DELETE));
    ZrServiceInfo info;
    ASSERT_TRUE(ZrScmGetService(u"TMVLoader", info));
    EXPECT_TRUE(info.markedForDelete);

    CloseServiceHandle(second);
    // One handle is still open, so the record must survive the handle that asked for the deletion.
    EXPECT_TRUE(ZrScmGetService(u"TMVLoader", info));
    CloseServiceHandle(first);
    // Closing the last handle is what removes the record; no further call is needed.
    EXPECT_FALSE(ZrScmGetService(u"TMVLoader", info));
    // The name is free again.
    SC_HANDLE again = Create(scm, u"TMVLoader", u"QEL TMV Loader");
    EXPECT_TRUE(again);
    CloseServiceHandle(again);
    CloseServiceHandle(scm);
}

TEST_F(ServicesTest, HandlesHoldOnlyTheRightsAsked) {
    SC_HANDLE reader = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT);
    ASSERT_TRUE(reader);
    // The connect right lets a caller reach the manager but not create a service in it.
    EXPECT_FALSE(Create(reader, u"TMVLoader", nullptr));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
    SC_HANDLE scm = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    SC_HANDLE svc = Create(scm, u"TMVLoader", nullptr);
    ASSERT_TRUE(svc);
    ZrServiceInfo info;
    ASSERT_TRUE(ZrScmGetService(u"TMVLoader", info));
    EXPECT_EQ(info.displayName, u"TMVLoader");  // no display name: the service name

    // Rights on a service come from what is asked here, not from the manager handle: the
    // connect-only handle is enough to open it, and the new handle can query but neither start nor
    // delete.
    SC_HANDLE query = OpenServiceW(reader, u"TMVLoader", SERVICE_QUERY_STATUS);
    ASSERT_TRUE(query);
    SERVICE_STATUS st{};
    EXPECT_TRUE(QueryServiceStatus(query, &st));
    EXPECT_FALSE(StartServiceW(query, 0, nullptr));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
    EXPECT_FALSE(DeleteService(query));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
    // A manager handle is not a service handle, nor the other way round.
    EXPECT_FALSE(QueryServiceStatus(scm, &st));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
    EXPECT_FALSE(OpenServiceW(svc, u"TMVLoader", SERVICE_ALL_ACCESS));
    // Only the local manager is offered, so naming another machine yields no handle.
    EXPECT_FALSE(OpenSCManagerW(u"\\\\SERVER", nullptr, SC_MANAGER_ALL_ACCESS));
    for (SC_HANDLE h : {query, svc, scm, reader}) EXPECT_TRUE(CloseServiceHandle(h));
}

TEST_F(ServicesTest, ScriptedRefusalsFailTheCallAndChangeNothing) {
    struct Case {
        DWORD call;
        const char* what;
    };
    const Case cases[] = {
        {ZR_SCM_OPEN_MANAGER, "open manager"},  {ZR_SCM_OPEN_SERVICE, "open service"},
        {ZR_SCM_CREATE_SERVICE, "create"},      {ZR_SCM_START_SERVICE, "start"},
        {ZR_SCM_DELETE_SERVICE, "delete"},      {ZR_SCM_QUERY_STATUS, "query"},
        {ZR_SCM_CHANGE_CONFIG, "change"},
    };
    // Runs the same sequence once per call kind with just that kind refused. Comparisons of the
    // form (call failed) == (this kind is refused) check both sides at once: the scripted call
    // fails, and the others still work.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears the previous case's refusal and services; without it the refused manager open of
        // the first case would end every later one early.
        ZrScmReset();
        ZrServiceInfo existing;
        existing.name = u"Existing";
        existing.displayName = u"Existing";
        existing.startType = SERVICE_AUTO_START;
        ASSERT_TRUE(ZrScmAddService(existing));
        ZrScmRefuse(c.call, ERROR_ACCESS_DENIED);
        // Cleared so that the error checked below can only come from the manager open.
        SetLastError(0);
        SC_HANDLE scm = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
        EXPECT_EQ(scm == nullptr, c.call == ZR_SCM_OPEN_MANAGER);
        // Without a manager handle there is nothing further to try in this case.
        if (!scm) {
            EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
            continue;
        }
        SC_HANDLE svc = OpenServiceW(scm, u"Existing", SERVICE_ALL_ACCESS);
        SC_HANDLE created = Create(scm, u"New", nullptr);
        EXPECT_EQ(svc == nullptr, c.call == ZR_SCM_OPEN_SERVICE);
        EXPECT_EQ(created == nullptr, c.call == ZR_SCM_CREATE_SERVICE);
        ZrServiceInfo info;
        EXPECT_EQ(ZrScmGetService(u"New", info), c.call != ZR_SCM_CREATE_SERVICE);
        if (svc) {
            SERVICE_STATUS st{};
            // The order of these calls matters: the start comes before the change to
            // SERVICE_DISABLED, since a disabled service cannot be started, and the delete comes
            // last because a marked service refuses a start.
            EXPECT_EQ(StartServiceW(svc, 0, nullptr) == FALSE, c.call == ZR_SCM_START_SERVICE);
            EXPECT_EQ(QueryServiceStatus(svc, &st) == FALSE, c.call == ZR_SCM_QUERY_STATUS);
            EXPECT_EQ(ChangeServiceConfigW(svc, SERVICE_NO_CHANGE, SERVICE_DISABLED, SERVICE_NO_CHANGE, nullptr, nullptr,
                                           nullptr, nullptr, nullptr, nullptr, nullptr) == FALSE,
                      c.call == ZR_SCM_CHANGE_CONFIG);
            EXPECT_EQ(DeleteService(svc) == FALSE, c.call == ZR_SCM_DELETE_SERVICE);
            // Read while svc is still open, because closing it would remove a service marked for
            // deletion. When the change is refused, for instance, the record shows running,
            // SERVICE_AUTO_START and marked; when the start is refused, it shows not running,
            // SERVICE_DISABLED and marked.
            ASSERT_TRUE(ZrScmGetService(u"Existing", info));
            EXPECT_EQ(info.currentState == SERVICE_RUNNING, c.call != ZR_SCM_START_SERVICE);
            EXPECT_EQ(info.startType, DWORD(c.call == ZR_SCM_CHANGE_CONFIG ? SERVICE_AUTO_START : SERVICE_DISABLED));
            EXPECT_EQ(info.markedForDelete, c.call != ZR_SCM_DELETE_SERVICE);
            CloseServiceHandle(svc);
        }
        // Closed apart from svc, since a refused service open still leaves a created service to
        // close.
        if (created) CloseServiceHandle(created);
        CloseServiceHandle(scm);
    }
}

// Registration runs on several spooler threads at once (printer events, the printer-change
// thread): threads race to create, start, reconfigure and delete one service.
TEST_F(ServicesTest, RacingRegistrationsKeepOneConsistentService) {
    // Four threads of 300 rounds make 1200 passes over the same name. The counters are atomic
    // because the threads raise them together.
    constexpr int kThreads = 4, kRounds = 300;
    std::atomic<int> created{0}, deleted{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < kRounds; ++i) {
                SC_HANDLE scm = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
                SC_HANDLE svc = OpenServiceW(scm, u"TMVLoader", SERVICE_ALL_ACCESS);
                // Another thread can create the service between the failed open and this call, or
                // a deletion can still be pending. Create then returns null, the round skips the
                // service, and nothing is counted.
                if (!svc && (svc = Create(scm, u"TMVLoader", u"QEL TMV Loader")) != nullptr) ++created;
                if (svc) {
                    SERVICE_STATUS st{};
                    // Query and start are separate steps, so another thread may start the service
                    // in between; the start's result is ignored for that reason.
                    if (QueryServiceStatus(svc, &st) && st.dwCurrentState != SERVICE_RUNNING) StartServiceW(svc, 0, nullptr);
                    ChangeServiceConfigW(svc, SERVICE_WIN32_OWN_PROCESS, SERVICE_AUTO_START, SERVICE_ERROR_NORMAL,
                                         nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, u"QEL TMV Loader");
                    // Tried when i is 0, 3, 6 and so on, 100 times per thread. Only a successful
                    // delete counts, and a marked service refuses a second one, so a created
                    // service is counted as deleted at most once.
                    if (i % 3 == 0 && DeleteService(svc)) ++deleted;
                    CloseServiceHandle(svc);
                }
                CloseServiceHandle(scm);
            }
        });
    // The counters and the record are final only after the joins, when the threads have closed
    // their handles and pending deletions are done.
    for (auto& t : threads) t.join();
    EXPECT_GT(created.load(), 0);
    // Every deletion ended one created service; what is left is at most the last one.
    ZrServiceInfo info;
    const bool left = ZrScmGetService(u"TMVLoader", info);
    // With 7 created and 6 deleted one service must remain; with 7 and 7 none may.
    EXPECT_EQ(created.load() - deleted.load(), left ? 1 : 0);
    if (left) {
        EXPECT_FALSE(info.markedForDelete);
    }
}

}  // namespace
