// RPC run time, client half: string bindings, binding handles, the call path, and the endpoint
// mapping both halves use.
#include "zr/rpc.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <set>
#include <string>

#include "rpc_internal.h"
#include "syncobj.h"
#include "zr/files.h"

namespace zr::rpc {

namespace {

// Carries remote calls over local sockets and maps endpoint names to files in the way client and
// server must agree on. A string binding is composed, parsed into a Binding and registered in
// gBindings, whose lock guards the set and the reading of its members. ZrRpcClientCall copies the
// Binding, connects, sends the header, the arguments and the optional pipe, and only then reads
// frames up to the end frame. Each call has its own connection, and its sends and receives share
// one deadline.
std::string Lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return s;
}

// FNV-1a: file names of a fixed, short length whatever the server and endpoint names are.
uint64_t Hash(const std::string& s) {
    uint64_t h = 1469598103934665603ull;
    for (unsigned char c : s) {
        h ^= c;
        h *= 1099511628211ull;
    }
    return h;
}

}  // namespace

// Matches without regard to letter case and leaves transport untouched on failure.
bool ParseProtSeq(const char* protSeq, Transport& transport) {
    if (!protSeq) return false;
    std::string p = Lower(protSeq);
    if (p == "ncacn_np") {
        transport = Transport::NamedPipe;
        return true;
    }
    if (p == "ncacn_ip_tcp") {
        transport = Transport::Tcp;
        return true;
    }
    return false;
}

RPC_STATUS CheckEndpoint(Transport transport, const std::string& endpoint) {
    if (transport == Transport::NamedPipe) {
        const std::string prefix = "\\pipe\\";
        // At least one character must follow the prefix, so the bare prefix is refused.
        bool ok = endpoint.size() > prefix.size() && Lower(endpoint.substr(0, prefix.size())) == prefix;
        return ok ? RPC_S_OK : RPC_S_INVALID_ENDPOINT_FORMAT;
    }
    // At most five digits keep port at 99999 or less, so the sum below cannot overflow before the
    // range check.
    if (endpoint.empty() || endpoint.size() > 5) return RPC_S_INVALID_ENDPOINT_FORMAT;
    unsigned long port = 0;
    for (char c : endpoint) {
        if (c < '0' || c > '9') return RPC_S_INVALID_ENDPOINT_FORMAT;
        port = port * 10 + unsigned(c - '0');
    }
    return port >= 1 && port <= 65535 ? RPC_S_OK : RPC_S_INVALID_ENDPOINT_FORMAT;
}

// An empty result means no root is set; Connect then reports the server as unavailable.
std::string EndpointFolder() {
    const char* root = ZrGetRoot();
    if (!root || !*root) return {};
    return std::string(root) + "/rpc";
}

// Client and server find each other only through this name, so a change to the hash, the
// lower-casing or the separator must reach both at once. The newline keeps the pairs "ab", "c" and
// "a", "bc" apart. The longest result is "tcp-" and 16 hex digits, 20 characters, which fits buf.
std::string EndpointFileName(Transport transport, const std::string& server, const std::string& endpoint) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%s-%016llx", transport == Transport::NamedPipe ? "np" : "tcp",
                  static_cast<unsigned long long>(Hash(Lower(server) + "\n" + Lower(endpoint))));
    return buf;
}

bool SendAll(int fd, const void* p, size_t n) {
    const char* b = static_cast<const char*>(p);
    while (n) {
        // MSG_NOSIGNAL turns a closed peer into an error return; without it SIGPIPE could end the
        // process. A send may take only part of the data, hence the loop.
        ssize_t k = ::send(fd, b, n, MSG_NOSIGNAL);
        if (k < 0 && errno == EINTR) continue;
        if (k <= 0) return false;
        b += k;
        n -= size_t(k);
    }
    return true;
}

bool RecvAll(int fd, void* p, size_t n) {
    char* b = static_cast<char*>(p);
    while (n) {
        ssize_t k = ::recv(fd, b, n, 0);
        if (k < 0 && errno == EINTR) continue;
        // 0 is the end of the connection; a socket time-out arrives as a negative result. Either
        // way the bytes already read stay in the buffer, and the stream is no longer at a known
        // position.
        if (k <= 0) return false;
        b += k;
        n -= size_t(k);
    }
    return true;
}

void SetTimeouts(int fd, unsigned ms) {
    timeval tv{};
    // Splits milliseconds into seconds and microseconds: 2500 becomes 2 and 500000. The limit
    // applies to a single socket operation, not to a whole transfer.
    tv.tv_sec = ms / 1000;
    tv.tv_usec = (ms % 1000) * 1000;
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

// The result works only while dirFd is open, so the folder may be closed only after the bind or
// connect.
std::string ShortSocketPath(int dirFd, const std::string& name) {
    return "/proc/self/fd/" + std::to_string(dirFd) + "/" + name;
}

}  // namespace zr::rpc

using namespace zr::rpc;

namespace {

// What a handle points to. The object UUID and the options of a string binding are not kept.
struct Binding {
    Transport transport;
    std::string server;
    std::string endpoint;
};

std::mutex gBindingsLock;
std::set<Binding*> gBindings;  // live handles: a stale or foreign handle is refused, not used

// A null string has no reserved characters. Endpoint and options pass colonToo as false, since a
// colon inside the brackets does not disturb the parsing.
bool HasReserved(const char* s, bool colonToo) {
    for (; s && *s; ++s)
        if (*s == '@' || *s == '[' || *s == ']' || *s == ',' || (colonToo && *s == ':')) return true;
    return false;
}

// Uses malloc because RpcStringFreeA releases the string with free; the result is null when memory
// runs out.
RPC_CSTR CopyOut(const std::string& s) {
    auto* p = static_cast<unsigned char*>(std::malloc(s.size() + 1));
    if (p) std::memcpy(p, s.c_str(), s.size() + 1);
    return p;
}

const char* C(RPC_CSTR s) { return reinterpret_cast<const char*>(s); }

// Looks for the address in the set before reading the contents, because the handle may already be
// deleted. The copy is made under the lock, so a call can go on without it even if another thread
// frees the handle meanwhile.
bool Copy(const Binding& b, Binding& out) {
    std::lock_guard<std::mutex> lock(gBindingsLock);
    for (Binding* p : gBindings)
        if (p == &b) {
            out = b;
            return true;
        }
    return false;
}

// A call's I/O runs against one deadline on the platform clock, so that a server that answers
// slowly, a byte now and then, cannot hold the call longer than ZR_RPC_CALL_TIMEOUT_MS in all.
// False on error, end of the connection or the deadline.
bool MoveBefore(int fd, void* p, size_t n, bool sending, uint64_t deadline) {
    char* b = static_cast<char*>(p);
    while (n) {
        const uint64_t now = zr::clock::NowMs();
        if (now >= deadline) return false;
        // Short real-time slices follow a change of the clock speed.
        pollfd ready{fd, short(sending ? POLLOUT : POLLIN), 0};
        // The wait is at most 20 ms; then the loop reads the clock again and works out the
        // remaining time afresh.
        const int r = ::poll(&ready, 1, int(std::min<uint64_t>(zr::clock::RealMs(deadline - now), 20)));
        if (r < 0 && errno != EINTR) return false;
        if (r <= 0) continue;
        // MSG_DONTWAIT keeps a large send from blocking past the deadline until all of it is
        // taken; what did not fit waits for the next poll.
        const ssize_t k = sending ? ::send(fd, b, n, MSG_NOSIGNAL | MSG_DONTWAIT) : ::recv(fd, b, n, MSG_DONTWAIT);
        if (k < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
        if (k <= 0) return false;
        b += k;
        n -= size_t(k);
    }
    return true;
}

bool SendBefore(int fd, const void* p, size_t n, uint64_t deadline) {
    return MoveBefore(fd, const_cast<void*>(p), n, true, deadline);
}
bool RecvBefore(int fd, void* p, size_t n, uint64_t deadline) { return MoveBefore(fd, p, n, false, deadline); }

// The connection of one call; -1 and the reason when nobody serves the endpoint.
int Connect(const Binding& b, RPC_STATUS& status) {
    // Set at the start so that each early return reports it; only a connected socket changes it to
    // RPC_S_OK.
    status = RPC_S_SERVER_UNAVAILABLE;
    std::string folder = EndpointFolder();
    if (folder.empty()) return -1;
    std::string file = EndpointFileName(b.transport, b.server, b.endpoint);
    int fd = -1;
    if (b.transport == Transport::NamedPipe) {
        // Kept open until after the connect, as the socket path goes through this descriptor.
        int dir = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (dir < 0) return -1;
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::string path = ShortSocketPath(dir, file);
        std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
        fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
            ::close(fd);
            fd = -1;
        }
        ::close(dir);
    } else {
        // The file holds the port the listener really got. The number in the binding serves only
        // to find the file, and the connection goes to the loopback address whatever server is
        // named.
        std::ifstream in(folder + "/" + file);
        unsigned port = 0;
        if (!(in >> port) || port == 0 || port > 65535) return -1;
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(uint16_t(port));
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
            ::close(fd);
            fd = -1;
        }
    }
    if (fd >= 0) {
        SetTimeouts(fd, ZR_RPC_IO_TIMEOUT_MS);
        status = RPC_S_OK;
    }
    return fd;
}

RPC_STATUS SendPipe(int fd, RPC_BYTE_PIPE* pipe, uint64_t deadline) {
    // The bound is inclusive, which leaves room for ZR_RPC_MAX_CHUNKS chunks of data and the
    // closing count of 0.
    for (ULONG n = 0; n <= ZR_RPC_MAX_CHUNKS; ++n) {
        unsigned char* buf = nullptr;
        ULONG room = 0;
        pipe->alloc(pipe->state, 4096, &buf, &room);
        if (!buf || room == 0) return RPC_X_BAD_STUB_DATA;
        // The caller may offer a larger buffer, but the server refuses a chunk above
        // ZR_RPC_MAX_CHUNK.
        room = std::min<ULONG>(room, ZR_RPC_MAX_CHUNK);
        ULONG count = 0;
        pipe->pull(pipe->state, buf, room, &count);
        if (count > room) return RPC_X_BAD_STUB_DATA;
        DWORD c = count;
        // The count of 0 is sent as well, since it is what ends the pipe for the server; the send
        // of no bytes after it succeeds at once.
        if (!SendBefore(fd, &c, sizeof c, deadline) || !SendBefore(fd, buf, count, deadline)) return RPC_S_CALL_FAILED;
        if (count == 0) return RPC_S_OK;
    }
    return RPC_X_BAD_STUB_DATA;  // a pull that never ends
}

// Hands one received chunk to the caller, in pieces of the room its alloc gives.
RPC_STATUS Deliver(RPC_BYTE_PIPE* pipe, const unsigned char* data, ULONG n) {
    ULONG off = 0;
    while (off < n) {
        unsigned char* buf = nullptr;
        ULONG room = 0;
        pipe->alloc(pipe->state, n - off, &buf, &room);
        if (!buf || room == 0) return RPC_X_BAD_STUB_DATA;
        // A chunk of 10 bytes with room for 4 each time is pushed as 4, 4 and 2. No piece is
        // empty, so a push of 0 bytes can stand for the end in EndPipe.
        ULONG m = std::min(room, n - off);
        std::memcpy(buf, data + off, m);
        pipe->push(pipe->state, buf, m);
        off += m;
    }
    return RPC_S_OK;
}

// Tells the caller that the stream is complete by a push of 0 bytes. The buffer from alloc is not
// checked, as nothing is written to it.
RPC_STATUS EndPipe(RPC_BYTE_PIPE* pipe) {
    unsigned char* buf = nullptr;
    ULONG room = 0;
    pipe->alloc(pipe->state, 0, &buf, &room);
    pipe->push(pipe->state, buf, 0);
    return RPC_S_OK;
}

// Takes chunk frames until the end frame. Empty chunks are skipped but count towards the limit, so
// a server cannot keep the loop going with them.
RPC_STATUS ReceiveAnswer(int fd, const ZR_RPC_CLIENT_INTERFACE* itf, RPC_BYTE_PIPE* pipe, void* out, ULONG cbOut,
                         ULONG* pcbOut, uint64_t deadline) {
    auto alloc = itf->Allocate ? itf->Allocate : std::malloc;
    auto release = itf->Free ? itf->Free : std::free;
    for (ULONG n = 0; n <= ZR_RPC_MAX_CHUNKS; ++n) {
        Frame f{};
        if (!RecvBefore(fd, &f, sizeof f, deadline)) return RPC_S_CALL_FAILED;
        if (f.kind == kFrameEnd) {
            // A fault ends the answer: no count or out-arguments follow it, and EndPipe is not
            // called.
            if (f.value != RPC_S_OK) return RPC_STATUS(f.value);
            DWORD cb = 0;
            if (!RecvBefore(fd, &cb, sizeof cb, deadline)) return RPC_S_CALL_FAILED;
            // The count is checked against the caller's buffer before anything is read into out.
            if (cb > ZR_RPC_MAX_ARGS || cb > cbOut) return RPC_X_BAD_STUB_DATA;
            if (cb && !RecvBefore(fd, out, cb, deadline)) return RPC_S_CALL_FAILED;
            if (pcbOut) *pcbOut = cb;
            return pipe ? EndPipe(pipe) : RPC_S_OK;
        }
        // Chunks are valid only for a call with a pipe. The size limit also bounds the allocation
        // below, since f.value comes from the peer.
        if (f.kind != kFrameChunk || !pipe || f.value > ZR_RPC_MAX_CHUNK) return RPC_S_PROTOCOL_ERROR;
        if (f.value == 0) continue;
        auto* data = static_cast<unsigned char*>(alloc(f.value));
        if (!data) return RPC_S_OUT_OF_MEMORY;
        RPC_STATUS st = RecvBefore(fd, data, f.value, deadline) ? Deliver(pipe, data, f.value) : RPC_S_CALL_FAILED;
        // Deliver copies into the caller's own buffers, so the chunk can go whether or not it
        // succeeded.
        release(data);
        if (st != RPC_S_OK) return st;
    }
    return RPC_S_PROTOCOL_ERROR;
}

}  // namespace

ZRAPI RPC_STATUS RpcStringBindingComposeA(RPC_CSTR ObjUuid, RPC_CSTR ProtSeq, RPC_CSTR NetworkAddr,
                                          RPC_CSTR Endpoint, RPC_CSTR Options, RPC_CSTR* StringBinding) {
    if (!StringBinding) return RPC_S_INVALID_ARG;
    *StringBinding = nullptr;
    if (!ProtSeq || !*ProtSeq) return RPC_S_INVALID_RPC_PROTSEQ;
    // Such characters would move the points at which RpcBindingFromStringBindingA splits the
    // string.
    if (HasReserved(C(ObjUuid), true) || HasReserved(C(ProtSeq), true) || HasReserved(C(NetworkAddr), true) ||
        HasReserved(C(Endpoint), false) || HasReserved(C(Options), false))
        return RPC_S_INVALID_STRING_BINDING;
    std::string s;
    if (ObjUuid && *ObjUuid) s += std::string(C(ObjUuid)) + "@";
    s += C(ProtSeq);
    s += ":";
    if (NetworkAddr) s += C(NetworkAddr);
    bool ep = Endpoint && *Endpoint, opt = Options && *Options;
    // Options without an endpoint give "[,options]"; the comma tells the parser that the endpoint
    // is empty.
    if (ep || opt) {
        s += "[";
        if (ep) s += C(Endpoint);
        if (opt) s += std::string(",") + C(Options);
        s += "]";
    }
    *StringBinding = CopyOut(s);
    return *StringBinding ? RPC_S_OK : RPC_S_OUT_OF_MEMORY;
}

ZRAPI RPC_STATUS RpcStringFreeA(RPC_CSTR* String) {
    if (!String) return RPC_S_INVALID_ARG;
    std::free(*String);
    *String = nullptr;
    return RPC_S_OK;
}

// For "ncacn_ip_tcp:host[5000,x]" the first colon leaves "host[5000,x]", the server is "host", the
// brackets hold "5000,x" and the endpoint is "5000". An endpoint is required: without brackets it
// stays empty and CheckEndpoint refuses it.
ZRAPI RPC_STATUS RpcBindingFromStringBindingA(RPC_CSTR StringBinding, RPC_BINDING_HANDLE* BindingOut) {
    if (!BindingOut) return RPC_S_INVALID_ARG;
    *BindingOut = nullptr;
    if (!StringBinding) return RPC_S_INVALID_STRING_BINDING;
    std::string s = C(StringBinding);
    size_t at = s.find('@');
    if (at != std::string::npos) s = s.substr(at + 1);
    size_t colon = s.find(':');
    if (colon == std::string::npos) return RPC_S_INVALID_STRING_BINDING;
    Binding b{};
    if (!ParseProtSeq(s.substr(0, colon).c_str(), b.transport)) return RPC_S_PROTSEQ_NOT_SUPPORTED;
    std::string rest = s.substr(colon + 1);
    size_t open = rest.find('[');
    b.server = rest.substr(0, open);
    if (open != std::string::npos) {
        // The closing bracket must be the last character, so trailing text is an error.
        size_t close = rest.find(']', open);
        if (close == std::string::npos || close + 1 != rest.size()) return RPC_S_INVALID_STRING_BINDING;
        std::string inner = rest.substr(open + 1, close - open - 1);
        b.endpoint = inner.substr(0, inner.find(','));
    }
    if (b.server.find_first_of("[]@:,") != std::string::npos) return RPC_S_INVALID_STRING_BINDING;
    if (RPC_STATUS st = CheckEndpoint(b.transport, b.endpoint); st != RPC_S_OK) return st;
    auto* h = new (std::nothrow) Binding(b);
    if (!h) return RPC_S_OUT_OF_MEMORY;
    std::lock_guard<std::mutex> lock(gBindingsLock);
    gBindings.insert(h);
    *BindingOut = h;
    return RPC_S_OK;
}

ZRAPI RPC_STATUS RpcBindingFree(RPC_BINDING_HANDLE* BindingIo) {
    if (!BindingIo) return RPC_S_INVALID_ARG;
    auto* b = static_cast<Binding*>(*BindingIo);
    {
        std::lock_guard<std::mutex> lock(gBindingsLock);
        // The erase decides who owns the object: of two threads freeing the same handle only one
        // gets past it. Copy reads under the same lock, so nobody reads the object after it has
        // left the set.
        if (!gBindings.erase(b)) return RPC_S_INVALID_BINDING;
    }
    delete b;
    *BindingIo = nullptr;
    return RPC_S_OK;
}

// Checks the handle and the arguments before it connects. In, Out and Pipe are used only during
// the call, and *pcbOut is 0 unless the out-arguments arrived whole.
ZRAPI RPC_STATUS ZrRpcClientCall(RPC_BINDING_HANDLE BindingIn, const ZR_RPC_CLIENT_INTERFACE* Interface,
                                 ULONG ProcNum, const void* In, ULONG cbIn, RPC_BYTE_PIPE* Pipe, void* Out,
                                 ULONG cbOut, ULONG* pcbOut) {
    if (pcbOut) *pcbOut = 0;
    Binding b{};
    if (!BindingIn || !Copy(*static_cast<Binding*>(BindingIn), b)) return RPC_S_INVALID_BINDING;
    if (!Interface || (cbIn && !In) || cbIn > ZR_RPC_MAX_ARGS || (cbOut && !Out)) return RPC_S_INVALID_ARG;
    if (Pipe && (!Pipe->alloc || !Pipe->pull || !Pipe->push)) return RPC_S_INVALID_ARG;
    // Taken before the connect, so time spent there counts against the sends and receives that
    // follow.
    const uint64_t deadline = zr::clock::NowMs() + ZR_RPC_CALL_TIMEOUT_MS;
    RPC_STATUS st;
    int fd = Connect(b, st);
    if (fd < 0) return st;
    RequestHeader h{kRequestMagic, Interface->InterfaceId.Uuid, Interface->InterfaceId.VersMajor,
                    Interface->InterfaceId.VersMinor, ProcNum, cbIn, Pipe ? kPipeFlag : 0};
    // A failure here is reported as a call that did not execute, because the request never went
    // out whole. From the pipe onwards the plain RPC_S_CALL_FAILED is used, as the server may
    // already be at work.
    if (!SendBefore(fd, &h, sizeof h, deadline) || (cbIn && !SendBefore(fd, In, cbIn, deadline)))
        st = RPC_S_CALL_FAILED_DNE;
    else if (Pipe)
        st = SendPipe(fd, Pipe, deadline);
    if (st == RPC_S_OK) st = ReceiveAnswer(fd, Interface, Pipe, Out, cbOut, pcbOut, deadline);
    ::close(fd);
    return st;
}
