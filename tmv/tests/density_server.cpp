/*
 * Plays the server side of the density interface for the tests. The constructor opens the
 * listeners first and then gives each its own thread, which accepts calls one after another and
 * hands them to Handle. Handle drains the client's pipe, records the call under the lock, and only
 * then refuses, drops or answers it from the script. Calls returns a copy of the record, so a test
 * may read it while the threads run.
 */
#include "density_server.h"

#include "zrwin.h"

namespace tmvtest {

namespace {
RPC_CSTR U(const char* s) { return reinterpret_cast<RPC_CSTR>(const_cast<char*>(s)); }
}  // namespace

std::string StatusAndText(uint32_t status, const std::string& text) {
    std::string s;
    // Lowest byte first: 0x0101 becomes the bytes 01 01 00 00.
    for (int i = 0; i < 4; ++i) s += char((status >> (8 * i)) & 0xFF);
    return s + text;
}

DensityServer::DensityServer(const std::string& server, bool namedPipe, bool tcp, DensityAnswer answer)
    : answer_(std::move(answer)) {
    auto listen = [&](const char* protSeq, const char* endpoint) {
        ZR_RPC_LISTENER* l = nullptr;
        if (ZrRpcServerListen(U(protSeq), U(server.c_str()), U(endpoint), &l) != RPC_S_OK) {
            // A failed listener is only noted here, so tests ask Listening() before they rely on
            // the server.
            ok_ = false;
            return;
        }
        listeners_.push_back(l);
    };
    if (namedPipe) listen("ncacn_np", "\\pipe\\pipe_ZRVALTMV");
    if (tcp) listen("ncacn_ip_tcp", "101");
    for (ZR_RPC_LISTENER* l : listeners_) threads_.emplace_back([this, l] { Run(l); });
}

DensityServer::~DensityServer() {
    stop_ = true;
    // The threads still use their listeners until they have ended, so joining comes before
    // stopping them.
    for (auto& t : threads_) t.join();
    for (ZR_RPC_LISTENER* l : listeners_) ZrRpcServerStop(l);
}

std::vector<DensityCall> DensityServer::Calls() {
    std::lock_guard<std::mutex> lock(lock_);
    return calls_;
}

void DensityServer::Run(ZR_RPC_LISTENER* listener) {
    while (!stop_) {
        ZR_RPC_SERVER_CALL* call = nullptr;
        if (ZrRpcServerAccept(listener, 20, &call) == RPC_S_OK) Handle(call);
    }
}

void DensityServer::Handle(ZR_RPC_SERVER_CALL* call) {
    DensityCall rec;
    const BYTE* in = nullptr;
    ULONG cbIn = 0;
    BOOL hasPipe = FALSE;
    ULONG proc = 0;
    ZrRpcServerCallInfo(call, &rec.iface, &proc, &in, &cbIn, &hasPipe);
    rec.procNum = proc;
    rec.in.assign(reinterpret_cast<const char*>(in), cbIn);
    BYTE buf[1024];
    ULONG count = 0;
    // The closing empty chunk is recorded before the loop ends; the bound of 64 stops a client
    // that never sends one.
    for (int i = 0; hasPipe && i < 64 && ZrRpcServerPullChunk(call, buf, sizeof buf, &count) == RPC_S_OK; ++i) {
        rec.pipeIn.emplace_back(reinterpret_cast<char*>(buf), count < sizeof buf ? count : sizeof buf);
        if (count == 0) break;
    }
    {
        std::lock_guard<std::mutex> lock(lock_);
        calls_.push_back(rec);
    }
    // Other procedures, such as the release, succeed whatever answer is scripted.
    if (proc != 0) {
        ZrRpcServerEndCall(call, RPC_S_OK, nullptr, 0);
        return;
    }
    if (answer_.kind == DensityAnswer::Refuse) {
        ZrRpcServerEndCall(call, 5 /* access denied */, nullptr, 0);
        return;
    }
    if (answer_.kind == DensityAnswer::Drop) {
        ZrRpcServerDropCall(call);
        return;
    }
    std::vector<std::string> chunks = answer_.chunks;
    if (answer_.echoShare) chunks = {StatusAndText(1, rec.pipeIn.empty() ? "" : rec.pipeIn[0])};
    for (const std::string& c : chunks) {
        if (answer_.delayMs) Sleep(answer_.delayMs);
        if (ZrRpcServerPushChunk(call, reinterpret_cast<const BYTE*>(c.data()), ULONG(c.size())) != RPC_S_OK) {
            ZrRpcServerDropCall(call);
            return;
        }
        ++sent_;
    }
    ZrRpcServerEndCall(call, RPC_S_OK, nullptr, 0);
}

}  // namespace tmvtest
