// The RPC run time over its local endpoints: string bindings, calls with in and out pipes, and
// the failures a caller sees as the call's exception code.
#include "zr/rpc.h"

#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "zr/testing.h"

namespace {

using zr::test::RootTest;

// Only drops const and changes the character type for the RPC signatures; the literals passed
// through it must not be written to.
RPC_CSTR U(const char* s) { return reinterpret_cast<RPC_CSTR>(const_cast<char*>(s)); }

// An interface id with version 2.1; the call test checks that the server receives exactly these
// bytes.
const ZR_RPC_CLIENT_INTERFACE kIf = {
    {{0x11223344, 0x5566, 0x7788, {1, 2, 3, 4, 5, 6, 7, 8}}, 2, 1}, nullptr, nullptr};

// One protocol and endpoint pair, also the parameter that runs the transport tests once per
// protocol.
struct Transport {
    const char* protSeq;
    const char* endpoint;
};
const Transport kPipe{"ncacn_np", "\\pipe\\test_service"};
const Transport kTcp{"ncacn_ip_tcp", "101"};

// The caller's side of a pipe: what it sends (pieces pulled in order) and what it was pushed.
struct PipeSide {
    std::vector<std::string> toSend;
    // Index of the next piece to send; once it equals the size of toSend, Pull reports the end.
    size_t next = 0;
    // Buffer size that Alloc offers for each transfer. It must not exceed sizeof buf, and every
    // piece in toSend must fit in it.
    ULONG room = 64;
    int pulls = 0;
    // One entry per Push call, including the empty one that marks the end, so tests can check how
    // the data was split.
    std::vector<std::string> pushed;
    unsigned char buf[1024];
    RPC_BYTE_PIPE pipe{Pull, Push, Alloc, nullptr};

    // The callbacks get back to this object through state, so a PipeSide must stay where it was
    // built: a copy would still point at the original.
    PipeSide() { pipe.state = reinterpret_cast<char*>(this); }
    // Ignores the requested size and lends the same buffer every time.
    static void Alloc(char* s, ULONG, unsigned char** b, ULONG* n) {
        auto* p = reinterpret_cast<PipeSide*>(s);
        *b = p->buf;
        *n = p->room;
    }
    // Delivers one piece per call. A count of 0 is the end-of-data signal, so an empty piece in
    // toSend would end the pipe early.
    static void Pull(char* s, unsigned char* b, ULONG size, ULONG* count) {
        auto* p = reinterpret_cast<PipeSide*>(s);
        ++p->pulls;
        *count = 0;
        if (p->next == p->toSend.size()) return;
        const std::string& piece = p->toSend[p->next++];
        *count = ULONG(std::min<size_t>(piece.size(), size));
        std::memcpy(b, piece.data(), *count);
    }
    static void Push(char* s, unsigned char* b, ULONG count) {
        reinterpret_cast<PipeSide*>(s)->pushed.emplace_back(reinterpret_cast<char*>(b), count);
    }
};

class RpcTest : public RootTest {
protected:
    // Needs no running server: the handle only names the endpoint, and reachability shows at the
    // call. The caller frees the handle.
    RPC_BINDING_HANDLE Bind(const Transport& t, const char* server = "printsrv") {
        RPC_CSTR sb = nullptr;
        EXPECT_EQ(RpcStringBindingComposeA(nullptr, U(t.protSeq), U(server), U(t.endpoint), nullptr, &sb), RPC_S_OK);
        RPC_BINDING_HANDLE h = nullptr;
        EXPECT_EQ(RpcBindingFromStringBindingA(sb, &h), RPC_S_OK);
        RpcStringFreeA(&sb);
        return h;
    }
    // The caller ends the listener with ZrRpcServerStop. A null result means that listening
    // failed.
    ZR_RPC_LISTENER* Listen(const Transport& t, const char* server = "printsrv") {
        ZR_RPC_LISTENER* l = nullptr;
        EXPECT_EQ(ZrRpcServerListen(U(t.protSeq), U(server), U(t.endpoint), &l), RPC_S_OK);
        return l;
    }
    // Serves one call on a thread of its own.
    void Serve(ZR_RPC_LISTENER* l, std::function<void(ZR_RPC_SERVER_CALL*)> body) {
        // l and body are copied into the thread, but whatever body captured by reference must live
        // until server_ is joined. The thread must also be joined before the next Serve, since
        // assigning to a joinable std::thread terminates the program. If no call is accepted, body
        // does not run.
        server_ = std::thread([l, body] {
            ZR_RPC_SERVER_CALL* call = nullptr;
            if (ZrRpcServerAccept(l, 10000, &call) == RPC_S_OK) body(call);
        });
    }
    void TearDown() override {
        // Covers tests that return early on a failed assertion; destroying a joinable thread would
        // end the whole test program.
        if (server_.joinable()) server_.join();
        RootTest::TearDown();
    }
    std::thread server_;
};

TEST_F(RpcTest, StringBindingsComposeAndParse) {
    RPC_CSTR sb = nullptr;
    ASSERT_EQ(RpcStringBindingComposeA(nullptr, U("ncacn_np"), U("srv"), U("\\pipe\\x"), nullptr, &sb), RPC_S_OK);
    EXPECT_STREQ(reinterpret_cast<char*>(sb), "ncacn_np:srv[\\pipe\\x]");
    RpcStringFreeA(&sb);
    EXPECT_EQ(sb, nullptr);

    struct Case {
        const char* binding;
        RPC_STATUS status;
    } cases[] = {
        {"ncacn_np:srv[\\pipe\\x]", RPC_S_OK},
        {"ncacn_ip_tcp:srv[101]", RPC_S_OK},
        {"NCACN_IP_TCP:[65535]", RPC_S_OK},
        {"ncalrpc:srv[ep]", RPC_S_PROTSEQ_NOT_SUPPORTED},
        {"ncacn_np:srv[pipe_without_prefix]", RPC_S_INVALID_ENDPOINT_FORMAT},
        {"ncacn_np:srv", RPC_S_INVALID_ENDPOINT_FORMAT},
        {"ncacn_ip_tcp:srv[0]", RPC_S_INVALID_ENDPOINT_FORMAT},
        {"ncacn_ip_tcp:srv[65536]", RPC_S_INVALID_ENDPOINT_FORMAT},
        {"ncacn_ip_tcp:srv[1x]", RPC_S_INVALID_ENDPOINT_FORMAT},
        {"ncacn_np:srv[\\pipe\\x", RPC_S_INVALID_STRING_BINDING},
        {"no colon at all", RPC_S_INVALID_STRING_BINDING},
    };
    for (const Case& c : cases) {
        RPC_BINDING_HANDLE h = nullptr;
        EXPECT_EQ(RpcBindingFromStringBindingA(U(c.binding), &h), c.status) << c.binding;
        if (h) {
            EXPECT_EQ(RpcBindingFree(&h), RPC_S_OK);
        }
        // Holds on both paths: a refused string leaves the handle null, and a successful free
        // resets it.
        EXPECT_EQ(h, nullptr);
    }
    // Parts that would change the binding's structure are refused, not composed.
    EXPECT_EQ(RpcStringBindingComposeA(nullptr, U("ncacn_np"), U("srv[x]"), U("\\pipe\\x"), nullptr, &sb),
              RPC_S_INVALID_STRING_BINDING);
    EXPECT_EQ(sb, nullptr);
}

TEST_F(RpcTest, FreedOrForeignBindingIsRefused) {
    RPC_BINDING_HANDLE h = Bind(kPipe);
    // Freeing h clears that variable only, so the copy still has the old value and must be
    // recognised as no longer valid.
    RPC_BINDING_HANDLE stale = h;
    ASSERT_EQ(RpcBindingFree(&h), RPC_S_OK);
    EXPECT_EQ(RpcBindingFree(&stale), RPC_S_INVALID_BINDING);
    int notABinding = 0;
    EXPECT_EQ(ZrRpcClientCall(&notABinding, &kIf, 0, nullptr, 0, nullptr, nullptr, 0, nullptr), RPC_S_INVALID_BINDING);
}

class RpcTransportTest : public RpcTest, public ::testing::WithParamInterface<Transport> {};

TEST_P(RpcTransportTest, CallCarriesArgumentsAndBothPipeParts) {
    ZR_RPC_LISTENER* l = Listen(GetParam());
    ASSERT_NE(l, nullptr);
    RPC_IF_ID seenIf{};
    // Starts at a value other than the expected 7, so the check fails if the server never fills it
    // in.
    ULONG seenProc = 99;
    std::string seenIn;
    std::vector<std::string> seenChunks;
    Serve(l, [&](ZR_RPC_SERVER_CALL* call) {
        const BYTE* in = nullptr;
        ULONG cbIn = 0;
        BOOL hasPipe = FALSE;
        ZrRpcServerCallInfo(call, &seenIf, &seenProc, &in, &cbIn, &hasPipe);
        // Copied with its length, because the argument bytes contain zeros.
        seenIn.assign(reinterpret_cast<const char*>(in), cbIn);
        BYTE chunk[256];
        ULONG count = 0;
        // Stops at the empty chunk that ends the client's pipe; the limit of ten keeps a missing
        // end from looping forever.
        for (int i = 0; i < 10 && ZrRpcServerPullChunk(call, chunk, sizeof chunk, &count) == RPC_S_OK; ++i) {
            seenChunks.emplace_back(reinterpret_cast<char*>(chunk), count);
            if (count == 0) break;
        }
        ZrRpcServerPushChunk(call, reinterpret_cast<const BYTE*>("first"), 5);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));  // a slow second chunk
        ZrRpcServerPushChunk(call, reinterpret_cast<const BYTE*>("0123456789"), 10);
        ZrRpcServerEndCall(call, RPC_S_OK, "OUT!", 4);
    });
    RPC_BINDING_HANDLE h = Bind(GetParam());
    PipeSide side;
    side.toSend = {"abc", "defg"};
    // "first" arrives as "firs" and "t", and the ten digits as 4, 4 and 2. Chunks are split but
    // not joined, so "t" is not filled up with digits.
    side.room = 4;  // smaller than the second answer chunk: handed over in pieces
    char out[8] = {};
    ULONG cbOut = 0;
    // The explicit length 4 matters, as the argument contains zero bytes that would end a C
    // string.
    EXPECT_EQ(ZrRpcClientCall(h, &kIf, 7, "\x01\x00\x00\x00", 4, &side.pipe, out, sizeof out, &cbOut), RPC_S_OK);
    // Joined before the seen values are read, since the server thread writes them through
    // references without a lock.
    server_.join();
    EXPECT_EQ(std::memcmp(&seenIf, &kIf.InterfaceId, sizeof seenIf), 0);
    EXPECT_EQ(seenProc, 7u);
    EXPECT_EQ(seenIn, std::string("\x01\x00\x00\x00", 4));
    EXPECT_EQ(seenChunks, (std::vector<std::string>{"abc", "defg", ""}));
    EXPECT_EQ(side.pushed, (std::vector<std::string>{"firs", "t", "0123", "4567", "89", ""}));
    EXPECT_EQ(cbOut, 4u);
    EXPECT_EQ(std::string(out, cbOut), "OUT!");
    RpcBindingFree(&h);
    ZrRpcServerStop(l);
}

TEST_P(RpcTransportTest, FailuresComeBackAsTheCallsException) {
    RPC_BINDING_HANDLE h = Bind(GetParam());
    // Nobody serves the endpoint.
    EXPECT_EQ(ZrRpcClientCall(h, &kIf, 0, nullptr, 0, nullptr, nullptr, 0, nullptr), RPC_S_SERVER_UNAVAILABLE);
    // Another server name is another endpoint.
    ZR_RPC_LISTENER* other = Listen(GetParam(), "othersrv");
    EXPECT_EQ(ZrRpcClientCall(h, &kIf, 0, nullptr, 0, nullptr, nullptr, 0, nullptr), RPC_S_SERVER_UNAVAILABLE);
    ZrRpcServerStop(other);

    ZR_RPC_LISTENER* l = Listen(GetParam());
    ZR_RPC_LISTENER* twice = nullptr;
    // The name differs from the running listener's only in case, so it counts as the same
    // endpoint.
    EXPECT_EQ(ZrRpcServerListen(U(GetParam().protSeq), U("PRINTSRV"), U(GetParam().endpoint), &twice),
              RPC_S_ALREADY_LISTENING);
    // The status given to EndCall becomes the result of the client's call.
    Serve(l, [](ZR_RPC_SERVER_CALL* call) { ZrRpcServerEndCall(call, RPC_S_PROCNUM_OUT_OF_RANGE, nullptr, 0); });
    EXPECT_EQ(ZrRpcClientCall(h, &kIf, 5, nullptr, 0, nullptr, nullptr, 0, nullptr), RPC_S_PROCNUM_OUT_OF_RANGE);
    // The server thread must be finished before Serve starts the next one.
    server_.join();
    Serve(l, [](ZR_RPC_SERVER_CALL* call) { ZrRpcServerDropCall(call); });
    // The server was reached but dropped the call without an answer, which is reported differently
    // from a server that is not there.
    EXPECT_EQ(ZrRpcClientCall(h, &kIf, 0, nullptr, 0, nullptr, nullptr, 0, nullptr), RPC_S_CALL_FAILED);
    server_.join();
    ZrRpcServerStop(l);
    // The same handle worked a moment ago; once the listener is stopped the endpoint is
    // unavailable again.
    EXPECT_EQ(ZrRpcClientCall(h, &kIf, 0, nullptr, 0, nullptr, nullptr, 0, nullptr), RPC_S_SERVER_UNAVAILABLE);
    RpcBindingFree(&h);
}

// The protocol name becomes the suffix of the test name; it has only letters and underscores,
// which gtest accepts there.
INSTANTIATE_TEST_SUITE_P(Transports, RpcTransportTest, ::testing::Values(kPipe, kTcp),
                         [](const auto& info) { return std::string(info.param.protSeq); });

// A pull that never reports the end is stopped: the call fails instead of sending forever.
TEST_F(RpcTest, EndlessPullIsBounded) {
    ZR_RPC_LISTENER* l = Listen(kPipe);
    Serve(l, [](ZR_RPC_SERVER_CALL* call) { ZrRpcServerEndCall(call, RPC_S_OK, nullptr, 0); });
    struct Endless {
        static void Alloc(char*, ULONG, unsigned char** b, ULONG* n) {
            // Static, because the buffer is used after Alloc has returned.
            static unsigned char buf[8];
            *b = buf;
            *n = sizeof buf;
        }
        // Claims one byte on each call and never 0, so the client alone has to put an end to the
        // transfer.
        static void Pull(char*, unsigned char*, ULONG, ULONG* count) { *count = 1; }
        static void Push(char*, unsigned char*, ULONG) {}
    };
    RPC_BYTE_PIPE pipe{Endless::Pull, Endless::Push, Endless::Alloc, nullptr};
    RPC_BINDING_HANDLE h = Bind(kPipe);
    EXPECT_EQ(ZrRpcClientCall(h, &kIf, 0, nullptr, 0, &pipe, nullptr, 0, nullptr), RPC_X_BAD_STUB_DATA);
    server_.join();
    RpcBindingFree(&h);
    ZrRpcServerStop(l);
}

// Out-arguments longer than the caller's room are bad stub data, never an overrun.
TEST_F(RpcTest, OutArgumentsBeyondTheBufferAreRefused) {
    ZR_RPC_LISTENER* l = Listen(kTcp);
    Serve(l, [](ZR_RPC_SERVER_CALL* call) { ZrRpcServerEndCall(call, RPC_S_OK, "0123456789", 10); });
    RPC_BINDING_HANDLE h = Bind(kTcp);
    char out[4] = {};
    // A nonzero start shows that the failed call really sets the count to 0.
    ULONG cb = 99;
    // The server answers with 10 bytes and out has room for 4, so the call fails as a whole
    // instead of returning a shortened answer.
    EXPECT_EQ(ZrRpcClientCall(h, &kIf, 0, nullptr, 0, nullptr, out, sizeof out, &cb), RPC_X_BAD_STUB_DATA);
    EXPECT_EQ(cb, 0u);
    server_.join();
    RpcBindingFree(&h);
    ZrRpcServerStop(l);
}

}  // namespace
