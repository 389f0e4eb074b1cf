// RPC run time, server half: the endpoints that test services listen on and the calls they take.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <new>
#include <string>
#include <vector>

#include "rpc_internal.h"
#include "zr/rpc.h"

using namespace zr::rpc;

// Listens on RPC endpoints and takes calls from them one at a time. ZrRpcServerListen locks an
// endpoint, opens its socket and publishes it as a file that the client finds by the same hashed
// name. ZrRpcServerAccept reads the header and in-arguments of one call; the in pipe stays on the
// socket for ZrRpcServerPullChunk, and ZrRpcServerPushChunk sends the out pipe. A call is finished
// by either ZrRpcServerEndCall, which answers, or ZrRpcServerDropCall, which does not; both delete
// it.
struct ZR_RPC_LISTENER {
    int fd = -1;
    int lock = -1;
    Transport transport = Transport::NamedPipe;
    std::string folder;
    std::string file;
};

// One accepted connection. It owns fd and the in-arguments, and pipeEnded is true when no in pipe
// is left to read.
struct ZR_RPC_SERVER_CALL {
    int fd = -1;
    RequestHeader header{};
    std::vector<BYTE> in;
    bool pipeEnded = true;
};

namespace {

const char* C(RPC_CSTR s) { return s ? reinterpret_cast<const char*>(s) : ""; }

// Call only with the endpoint's lock held, because it removes the existing socket file; bind would
// fail if that file were still there.
int ListenUnix(const std::string& folder, const std::string& file) {
    int dir = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return -1;
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", ShortSocketPath(dir, file).c_str());
    ::unlinkat(dir, file.c_str(), 0);  // a socket file left by a server that ended
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The address leads through dir, which is therefore closed only after the bind.
    if (fd >= 0 && (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 8) != 0)) {
        ::close(fd);
        fd = -1;
    }
    ::close(dir);
    return fd;
}

int ListenTcp(const std::string& folder, const std::string& file) {
    std::string path = folder + "/" + file;
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    // The port was left at 0, so the system picks a free one and getsockname reads it back. The
    // socket already listens when the number is published, so a client that reads it can connect.
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 8) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        if (fd >= 0) ::close(fd);
        return -1;
    }
    // Written whole under a temporary name, so that a client never reads half a number.
    std::string tmp = path + ".new";
    {
        // The inner scope closes the stream, which writes out its buffer before the rename makes
        // the file visible.
        std::ofstream out(tmp, std::ios::trunc);
        out << ntohs(addr.sin_port) << "\n";
        if (!out) {
            ::close(fd);
            return -1;
        }
    }
    // Replaces in one step a file left behind by an earlier server.
    if (::rename(tmp.c_str(), path.c_str()) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool SendFrame(int fd, DWORD kind, DWORD value) {
    Frame f{kind, value};
    return SendAll(fd, &f, sizeof f);
}

// Reads the rest of the in pipe and throws it away. The bound allows the largest pipe SendPipe
// produces, its closing 0 included, and a failed read ends the loop.
void DrainPipe(ZR_RPC_SERVER_CALL* call) {
    BYTE scratch[256];
    ULONG count = 0;
    for (ULONG n = 0; !call->pipeEnded && n <= ZR_RPC_MAX_CHUNKS; ++n)
        if (ZrRpcServerPullChunk(call, scratch, sizeof scratch, &count) != RPC_S_OK) break;
}

}  // namespace

ZRAPI RPC_STATUS ZrRpcServerListen(RPC_CSTR ProtSeq, RPC_CSTR NetworkAddr, RPC_CSTR Endpoint,
                                   ZR_RPC_LISTENER** Listener) {
    if (!Listener) return RPC_S_INVALID_ARG;
    *Listener = nullptr;
    Transport t;
    if (!ParseProtSeq(C(ProtSeq), t)) return RPC_S_PROTSEQ_NOT_SUPPORTED;
    if (RPC_STATUS st = CheckEndpoint(t, C(Endpoint)); st != RPC_S_OK) return st;
    std::string folder = EndpointFolder();
    if (folder.empty()) return RPC_S_CALL_FAILED;
    ::mkdir(folder.c_str(), 0700);
    // The address and endpoint must equal those in the client's binding apart from letter case, or
    // the two arrive at different file names.
    std::string file = EndpointFileName(t, C(NetworkAddr), C(Endpoint));
    // The endpoint belongs to whoever holds its lock: a live endpoint is never taken over, and
    // one left behind by a server that ended is.
    int lock = ::open((folder + "/" + file + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lock < 0) return RPC_S_CALL_FAILED;
    // The lock goes with the open descriptor, so the system releases it when the process ends,
    // even without ZrRpcServerStop. LOCK_NB makes a second server fail at once instead of waiting.
    if (::flock(lock, LOCK_EX | LOCK_NB) != 0) {
        ::close(lock);
        return RPC_S_ALREADY_LISTENING;
    }
    int fd = t == Transport::NamedPipe ? ListenUnix(folder, file) : ListenTcp(folder, file);
    if (fd < 0) {
        ::close(lock);
        return RPC_S_CALL_FAILED;
    }
    auto* l = new (std::nothrow) ZR_RPC_LISTENER{fd, lock, t, folder, file};
    if (!l) {
        ::close(fd);
        ::close(lock);
        return RPC_S_OUT_OF_MEMORY;
    }
    *Listener = l;
    return RPC_S_OK;
}

// The file is removed while the lock is still held; after its release the name could already
// belong to a new server. The .lock file stays on disk, so later servers compete for the same
// file.
ZRAPI void ZrRpcServerStop(ZR_RPC_LISTENER* Listener) {
    if (!Listener) return;
    ::close(Listener->fd);
    ::unlink((Listener->folder + "/" + Listener->file).c_str());
    ::close(Listener->lock);
    delete Listener;
}

ZRAPI RPC_STATUS ZrRpcServerAccept(ZR_RPC_LISTENER* Listener, DWORD TimeoutMs, ZR_RPC_SERVER_CALL** Call) {
    if (!Listener || !Call) return RPC_S_INVALID_ARG;
    *Call = nullptr;
    pollfd p{Listener->fd, POLLIN, 0};
    // A time-out and an error give the same status. A TimeoutMs of 0xFFFFFFFF becomes -1, which
    // makes poll wait without limit.
    if (::poll(&p, 1, int(TimeoutMs)) != 1) return RPC_S_CALL_FAILED;
    int fd = ::accept4(Listener->fd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) return RPC_S_CALL_FAILED;
    SetTimeouts(fd, ZR_RPC_IO_TIMEOUT_MS);
    auto* call = new ZR_RPC_SERVER_CALL;
    call->fd = fd;
    // cbIn is checked before it sizes the buffer, since it comes from the peer.
    bool ok = RecvAll(fd, &call->header, sizeof call->header) && call->header.magic == kRequestMagic &&
              call->header.cbIn <= ZR_RPC_MAX_ARGS;
    if (ok) {
        call->in.resize(call->header.cbIn);
        ok = call->in.empty() || RecvAll(fd, call->in.data(), call->in.size());
    }
    if (!ok) {
        ZrRpcServerDropCall(call);
        return RPC_S_PROTOCOL_ERROR;
    }
    // Without the flag the pipe counts as ended, so pulls return 0 at once instead of waiting for
    // bytes that never come.
    call->pipeEnded = (call->header.flags & kPipeFlag) == 0;
    *Call = call;
    return RPC_S_OK;
}

// Each result is optional. *In points into the call and is valid until the call is ended or
// dropped.
ZRAPI void ZrRpcServerCallInfo(ZR_RPC_SERVER_CALL* Call, RPC_IF_ID* Interface, ULONG* ProcNum, const BYTE** In,
                               ULONG* cbIn, BOOL* HasPipe) {
    if (!Call) return;
    if (Interface) *Interface = {Call->header.uuid, Call->header.versMajor, Call->header.versMinor};
    if (ProcNum) *ProcNum = Call->header.procNum;
    if (In) *In = Call->in.data();
    if (cbIn) *cbIn = ULONG(Call->in.size());
    if (HasPipe) *HasPipe = (Call->header.flags & kPipeFlag) != 0;
}

// RPC_S_OK with a count of 0 means the end of the pipe, and further pulls repeat that without
// touching the socket. The chunk is read whole whatever Size is, so that the next read starts at a
// count: with 300 bytes and a Size of 256, 256 are copied and *Count is 300.
ZRAPI RPC_STATUS ZrRpcServerPullChunk(ZR_RPC_SERVER_CALL* Call, BYTE* Buf, ULONG Size, ULONG* Count) {
    if (!Call || !Count) return RPC_S_INVALID_ARG;
    *Count = 0;
    if (Call->pipeEnded) return RPC_S_OK;
    DWORD n = 0;
    if (!RecvAll(Call->fd, &n, sizeof n)) return RPC_S_CALL_FAILED;
    if (n > ZR_RPC_MAX_CHUNK) return RPC_S_PROTOCOL_ERROR;
    std::vector<BYTE> data(n);
    if (n && !RecvAll(Call->fd, data.data(), n)) return RPC_S_CALL_FAILED;
    if (Buf && Size && n) std::memcpy(Buf, data.data(), n < Size ? n : Size);
    *Count = n;
    if (n == 0) Call->pipeEnded = true;
    return RPC_S_OK;
}

// The client reads no answer before it has sent its whole in pipe, so pull that to its end before
// pushing much data. An empty chunk does not end the out pipe; the end frame does.
ZRAPI RPC_STATUS ZrRpcServerPushChunk(ZR_RPC_SERVER_CALL* Call, const BYTE* Buf, ULONG Count) {
    if (!Call || (Count && !Buf) || Count > ZR_RPC_MAX_CHUNK) return RPC_S_INVALID_ARG;
    if (!SendFrame(Call->fd, kFrameChunk, Count) || (Count && !SendAll(Call->fd, Buf, Count)))
        return RPC_S_CALL_FAILED;
    return RPC_S_OK;
}

ZRAPI void ZrRpcServerEndCall(ZR_RPC_SERVER_CALL* Call, RPC_STATUS Fault, const void* Out, ULONG cbOut) {
    if (!Call) return;
    DrainPipe(Call);  // unread pipe data would make the close reset the answer away
    // Out-arguments follow only a status of RPC_S_OK, which is also the only case in which the
    // client reads them.
    if (SendFrame(Call->fd, kFrameEnd, DWORD(Fault)) && Fault == RPC_S_OK) {
        DWORD cb = Out ? cbOut : 0;
        if (SendAll(Call->fd, &cb, sizeof cb) && cb) SendAll(Call->fd, Out, cb);
    }
    ::shutdown(Call->fd, SHUT_WR);
    ZrRpcServerDropCall(Call);
}

// Used alone it gives no answer, and a client waiting for one gets RPC_S_CALL_FAILED.
ZRAPI void ZrRpcServerDropCall(ZR_RPC_SERVER_CALL* Call) {
    if (!Call) return;
    ::close(Call->fd);
    delete Call;
}
