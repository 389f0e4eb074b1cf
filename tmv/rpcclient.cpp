// The density interface client: the print server's TMV loader service is asked over RPC, by
// named pipe first and over TCP when the pipe cannot be reached.
#include <cstring>
#include <mutex>
#include <string>

#include "tmv.h"
#include "zr/rpc.h"

namespace {

void* TmvRpcAlloc(size_t size) { return std::malloc(size); }
void TmvRpcFree(void* p) { std::free(p); }

const ZR_RPC_CLIENT_INTERFACE kTmvInterface = {
    {{0x704D3EF4, 0xF563, 0x4EB1, {0xBD, 0x99, 0x5B, 0xD8, 0x83, 0x56, 0x79, 0xF4}}, 1, 0},
    TmvRpcAlloc,
    TmvRpcFree,
};

constexpr ULONG kChunkLimit = 500;
constexpr LONG kDensityRequest = 1;
const char kTcpEndpoint[] = "101";

// What the pipe callbacks work on: the share name to send, and the answer as it arrives (its
// first four bytes, over however many chunks they come, are the status word).
struct TmvPipeState {
    char share[TMV_NAME_SIZE];
    DWORD status;
    char* text;
    DWORD received;
    DWORD textLength;
};

// The binding, pipe state and chunk buffer are static, as the stubs use them: one query at a
// time per process.
std::mutex gTmvRpcLock;
RPC_BINDING_HANDLE gTmvBinding;
TmvPipeState gTmvPipe;
unsigned char gTmvChunk[512];

bool EqualI(const unsigned char* a, const char* b, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        unsigned char x = a[i], y = static_cast<unsigned char>(b[i]);
        if (x >= 'a' && x <= 'z') x = x - 'a' + 'A';
        if (y >= 'a' && y <= 'z') y = y - 'a' + 'A';
        if (x != y) return false;
    }
    return true;
}

void TmvPipeAlloc(char*, ULONG requested, unsigned char** buf, ULONG* size) {
    *buf = gTmvChunk;
    *size = requested < kChunkLimit ? requested : kChunkLimit;
}

// Sends the share name once: a chunk that already holds it ends the sent part of the pipe.
void TmvPipePull(char* state, unsigned char* buf, ULONG size, ULONG* count) {
    auto* st = reinterpret_cast<TmvPipeState*>(state);
    *count = 0;
    if (!buf || size == 0) return;
    ULONG room = buf == gTmvChunk ? ULONG(sizeof gTmvChunk) : size;  // room for the terminator
    size_t n = std::strlen(st->share);
    if (n > size) n = size;
    if (n > room - 1) n = room - 1;
    if (buf[n] == '\0' && EqualI(buf, st->share, n)) return;
    std::memcpy(buf, st->share, n);
    buf[n] = '\0';
    *count = ULONG(n);
}

void TmvPipePush(char* state, unsigned char* buf, ULONG count) {
    auto* st = reinterpret_cast<TmvPipeState*>(state);
    if (count == 0 || !buf) return;
    for (ULONG i = 0; i < count; ++i) {
        if (st->received < 4)
            st->status |= DWORD(buf[i]) << (8 * st->received++);
        else if (st->textLength < TMV_TEXT_SIZE - 1)
            st->text[st->textLength++] = char(buf[i]);
    }
    st->text[st->textLength] = '\0';
}

RPC_STATUS TmvRpcGetDensity(LONG request, RPC_BYTE_PIPE* pipe) {
    BYTE in[4];
    for (int i = 0; i < 4; ++i) in[i] = BYTE(DWORD(request) >> (8 * i));
    return ZrRpcClientCall(gTmvBinding, &kTmvInterface, 0, in, sizeof in, pipe, nullptr, 0, nullptr);
}

RPC_STATUS TmvRpcRelease() { return ZrRpcClientCall(gTmvBinding, &kTmvInterface, 1, nullptr, 0, nullptr, nullptr, 0, nullptr); }

const char* TmvStripLeadingBackslashes(const char* s) {
    while (*s == '\\') ++s;
    return s;
}

// What follows "\\server\" in the port name; empty when the port name is shorter than that.
const char* TmvCutPrefix(const char* port, size_t prefix) {
    size_t n = std::strlen(port);
    return prefix < n ? port + prefix : port + n;
}

std::string Endpoint() {
    char path[MAX_PATH] = {};
    GetModuleFileNameA(gTmvModule, path, sizeof path);
    path[sizeof path - 1] = '\0';
    std::string name = path;
    size_t slash = name.find_last_of("\\/");
    if (slash != std::string::npos) name = name.substr(slash + 1);
    size_t dot = name.rfind('.');
    if (dot != std::string::npos) name = name.substr(0, dot);
    return "\\pipe\\pipe_" + name;
}

std::string Server(const TmvPrinterInfo* info) {
    if (info->serverName[0]) return TmvStripLeadingBackslashes(info->serverName);
    std::string port = info->portName;
    size_t last = port.rfind('\\');
    if (last != std::string::npos) port = port.substr(0, last);
    return TmvStripLeadingBackslashes(port.c_str());
}

RPC_CSTR U(const char* s) { return reinterpret_cast<RPC_CSTR>(const_cast<char*>(s)); }

bool Bind(const char* protSeq, const std::string& server, const std::string& endpoint, RPC_CSTR* stringBinding) {
    if (RpcStringBindingComposeA(nullptr, U(protSeq), U(server.c_str()), U(endpoint.c_str()), nullptr,
                                 stringBinding) != RPC_S_OK)
        return false;
    return RpcBindingFromStringBindingA(*stringBinding, &gTmvBinding) == RPC_S_OK;
}

void Unbind(RPC_CSTR* stringBinding) {
    if (gTmvBinding) RpcBindingFree(&gTmvBinding);
    if (*stringBinding) RpcStringFreeA(stringBinding);
}

// Procedure 0 from a clean pipe: the chunk buffer emptied, so that the share name is sent even
// when the chunk still holds it from an earlier query, and no part of an earlier answer kept.
RPC_STATUS Ask(char* text) {
    std::memset(gTmvChunk, 0, sizeof gTmvChunk);
    gTmvPipe.status = 0;
    gTmvPipe.received = 0;
    gTmvPipe.textLength = 0;
    gTmvPipe.text = text;
    text[0] = '\0';
    RPC_BYTE_PIPE pipe{TmvPipePull, TmvPipePush, TmvPipeAlloc, reinterpret_cast<char*>(&gTmvPipe)};
    return TmvRpcGetDensity(kDensityRequest, &pipe);
}

}  // namespace

DWORD TmvQueryRemoteServer(const TmvPrinterInfo* info, char* text) {
    std::lock_guard<std::mutex> lock(gTmvRpcLock);
    text[0] = '\0';
    std::string server = Server(info);
    std::string endpoint = Endpoint();
    RPC_CSTR stringBinding = nullptr;
    if (!Bind("ncacn_np", server, endpoint, &stringBinding)) {
        Unbind(&stringBinding);
        return TMV_RESULT_REMOTE;
    }
    const char* share = info->shareName[0] ? info->shareName : TmvCutPrefix(info->portName, 3 + server.size());
    TmvCopyText(gTmvPipe.share, sizeof gTmvPipe.share, share, DWORD(std::strlen(share)));
    if (Ask(text) != RPC_S_OK) {
        Unbind(&stringBinding);
        if (!Bind("ncacn_ip_tcp", server, kTcpEndpoint, &stringBinding) || Ask(text) != RPC_S_OK) {
            Unbind(&stringBinding);
            text[0] = '\0';
            return TMV_RESULT_REMOTE;
        }
    }
    DWORD result = gTmvPipe.status | TMV_RESULT_REMOTE;
    TmvRpcRelease();
    Unbind(&stringBinding);
    return result;
}
