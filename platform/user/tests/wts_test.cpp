// Terminal services as a program finds them: absent until the test installs the stand-ins, then
// the scripted sessions, their users, and messages sent to a session (answered when waited for).
#include <gtest/gtest.h>

#include "zr/modules.h"
#include "zr/testing.h"
#include "zr/testuser.h"
#include "zr/wts.h"

namespace {

// Fetches the terminal-services functions at run time, as a program would, and checks them against
// scripted sessions. The fixture resets the sessions before and after each test. Install has to
// run before Proc is asked for a terminal-services function, because it links the optional module
// and loads both libraries. The tests then set up sessions, call through the fetched pointers, and
// read what was sent from ZrWtsMessages and the shared log of user calls.
class Wts : public zr::test::RootTest {
protected:
    void SetUp() override {
        RootTest::SetUp();
        ZrWtsReset();
        ZrClearUser();
    }
    void TearDown() override {
        // Both handles stay null in a test that never calls Install, so each is checked before it
        // is freed.
        if (wts_) FreeLibrary(wts_);
        if (kernel_) FreeLibrary(kernel_);
        ZrWtsReset();
        RootTest::TearDown();
    }
    void Install() {
        // The link has to come before the load; without it LoadLibraryW returns null for this
        // name.
        LinkOptionalModule("WTSAPI32.so");
        wts_ = LoadLibraryW(u"WTSAPI32.DLL");
        // The console-session function is exported by KERNEL32 and not by WTSAPI32, so the tests
        // need this handle too.
        kernel_ = LoadLibraryW(u"Kernel32.dll");
        ASSERT_NE(wts_, nullptr);
        ASSERT_NE(kernel_, nullptr);
    }
    // F cannot be deduced from the arguments, so the caller names the pointer type. Nothing checks
    // it against the export, so it has to match the real signature.
    template <typename F>
    F Proc(HMODULE m, const char* name) {
        FARPROC p = GetProcAddress(m, name);
        EXPECT_NE(p, nullptr) << name;
        return reinterpret_cast<F>(reinterpret_cast<void*>(p));
    }
    HMODULE wts_ = nullptr, kernel_ = nullptr;
};

TEST_F(Wts, AbsentUntilInstalled) {
    EXPECT_EQ(LoadLibraryW(u"WTSAPI32.DLL"), nullptr);
    // KERNEL32 is always there, but without terminal services it has no console-session call.
    HMODULE kernel = LoadLibraryW(u"Kernel32.dll");
    ASSERT_NE(kernel, nullptr);
    EXPECT_EQ(GetProcAddress(kernel, "WTSGetActiveConsoleSessionId"), nullptr);
    // Finding another export shows that the null above concerns that one name and not the lookup
    // as a whole.
    EXPECT_NE(GetProcAddress(kernel, "GetDiskFreeSpaceExW"), nullptr);
    FreeLibrary(kernel);
}

TEST_F(Wts, SessionsTheirUsersAndTheConsole) {
    Install();
    // The number after the list is the id of the console session, which the call below returns.
    ZrWtsSetSessions({{0, u"Services", WTSDisconnected, u"", u""},
                      {1, u"Console", WTSActive, u"anna", u"OFFICE"},
                      {3, u"RDP-Tcp#2", WTSActive, u"ben", u"HOME"}},
                     1);
    EXPECT_EQ(Proc<PFN_WTSGETACTIVECONSOLESESSIONID>(kernel_, "WTSGetActiveConsoleSessionId")(), 1u);
    PWTS_SESSION_INFOW sessions = nullptr;
    DWORD count = 0;
    auto enumerate = Proc<PFN_WTSENUMERATESESSIONSW>(wts_, "WTSEnumerateSessionsW");
    ASSERT_TRUE(enumerate(WTS_CURRENT_SERVER_HANDLE, 0, 1, &sessions, &count));
    ASSERT_EQ(count, 3u);
    EXPECT_EQ(sessions[2].SessionId, 3u);
    EXPECT_EQ(std::u16string(sessions[2].pWinStationName), u"RDP-Tcp#2");
    EXPECT_EQ(sessions[0].State, WTSDisconnected);
    auto freeMemory = Proc<PFN_WTSFREEMEMORY>(wts_, "WTSFreeMemory");
    // One call releases the array together with the names it points to, so the names are read
    // before it.
    freeMemory(sessions);
    EXPECT_FALSE(enumerate(WTS_CURRENT_SERVER_HANDLE, 0, 2, &sessions, &count));  // only version 1

    auto query = Proc<PFN_WTSQUERYSESSIONINFORMATIONW>(wts_, "WTSQuerySessionInformationW");
    const struct {
        DWORD session;
        WTS_INFO_CLASS what;
        const char16_t* text;
    } texts[] = {{1, WTSUserName, u"anna"}, {3, WTSDomainName, u"HOME"}, {3, WTSWinStationName, u"RDP-Tcp#2"}};
    for (const auto& t : texts) {
        LPWSTR value = nullptr;
        DWORD bytes = 0;
        ASSERT_TRUE(query(WTS_CURRENT_SERVER_HANDLE, t.session, t.what, &value, &bytes)) << t.session;
        EXPECT_EQ(std::u16string(value), t.text);
        // The size is in bytes and includes the terminator: "anna" gives (4 + 1) * 2 = 10.
        EXPECT_EQ(bytes, (std::u16string(t.text).size() + 1) * 2);
        freeMemory(value);
    }
    LPWSTR state = nullptr;
    DWORD bytes = 0;
    // For this class the buffer holds an enum value rather than text, though it comes back through
    // the same string pointer, so it is cast before reading.
    ASSERT_TRUE(query(WTS_CURRENT_SERVER_HANDLE, 0, WTSConnectState, &state, &bytes));
    EXPECT_EQ(bytes, sizeof(WTS_CONNECTSTATE_CLASS));
    EXPECT_EQ(*reinterpret_cast<WTS_CONNECTSTATE_CLASS*>(state), WTSDisconnected);
    freeMemory(state);
    // Session 7 is not among the scripted ones.
    EXPECT_FALSE(query(WTS_CURRENT_SERVER_HANDLE, 7, WTSUserName, &state, &bytes));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
}

TEST_F(Wts, MessagesReachActiveSessionsAndAreAnsweredWhenWaitedFor) {
    Install();
    // Session 2 is disconnected, so a message sent to it is expected to fail.
    ZrWtsSetSessions({{1, u"Console", WTSActive, u"anna", u"OFFICE"}, {2, u"RDP-Tcp#1", WTSDisconnected, u"ben", u""}},
                     1);
    auto send = Proc<PFN_WTSSENDMESSAGEW>(wts_, "WTSSendMessageW");
    // The title has 5 characters, or 10 bytes. A text length of 20 bytes keeps 10 characters,
    // "Cover open", while 38 bytes cover all 19.
    char16_t title[] = u"Z3820", text[] = u"Cover open and more";
    DWORD response = 0;
    // Lengths in bytes: the text is cut to them.
    ASSERT_TRUE(send(WTS_CURRENT_SERVER_HANDLE, 1, title, 10, text, 20, MB_OK, 8, &response, FALSE));
    // Without waiting there is no user's answer yet, so the call reports IDASYNC.
    EXPECT_EQ(response, DWORD(IDASYNC));
    // The answer queue for message boxes also supplies the reply to a message that is waited for.
    ZrAnswerMessageBox(IDNO);
    ASSERT_TRUE(send(WTS_CURRENT_SERVER_HANDLE, 1, title, 10, text, 38, MB_YESNO, 0, &response, TRUE));
    EXPECT_EQ(response, DWORD(IDNO));
    EXPECT_FALSE(send(WTS_CURRENT_SERVER_HANDLE, 2, title, 10, text, 38, MB_OK, 0, &response, FALSE));
    auto messages = ZrWtsMessages();
    // The refused send to session 2 leaves no entry, so three calls give two messages.
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].title, u"Z3820");
    EXPECT_EQ(messages[0].text, u"Cover open");
    EXPECT_EQ(messages[0].timeoutSeconds, 8u);
    EXPECT_EQ(messages[1].text, u"Cover open and more");
    EXPECT_TRUE(messages[1].wait);
    auto logged = ZrUserCallsOf("WTSSendMessageW");
    ASSERT_EQ(logged.size(), 2u);
    EXPECT_EQ(logged[1].flags, UINT_PTR(MB_YESNO));
    EXPECT_EQ(logged[1].data, 1u);
}

}  // namespace
