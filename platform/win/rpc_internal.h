// What the RPC client and server halves share: the wire format and the endpoint mapping.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "zr/rpc.h"

namespace zr::rpc {

// A call on the wire, little-endian: this header, cbIn bytes of in-arguments, and when flags
// has kPipeFlag the [in] pipe as chunks (a DWORD count, then the bytes), ended by a count of 0.
// The answer is a series of frames: {kFrameChunk, n} followed by n bytes of the [out] pipe,
// then {kFrameEnd, fault}; with fault 0 a DWORD count and the out-arguments follow.
struct RequestHeader {
    DWORD magic;
    UUID uuid;
    WORD versMajor;
    WORD versMinor;
    DWORD procNum;
    DWORD cbIn;
    DWORD flags;
};
static_assert(sizeof(RequestHeader) == 36);
static_assert(offsetof(RequestHeader, procNum) == 24);

struct Frame {
    DWORD kind;
    DWORD value;
};
static_assert(sizeof(Frame) == 8);

constexpr DWORD kRequestMagic = 0x4350525Au;  // "ZRPC"
constexpr DWORD kPipeFlag = 1;
constexpr DWORD kFrameChunk = 1;
constexpr DWORD kFrameEnd = 2;

enum class Transport { NamedPipe, Tcp };

// The protocol sequence by name; false for one this run time does not carry.
bool ParseProtSeq(const char* protSeq, Transport& transport);
// Checks an endpoint's form for its transport (RPC_S_OK or RPC_S_INVALID_ENDPOINT_FORMAT).
RPC_STATUS CheckEndpoint(Transport transport, const std::string& endpoint);
// The folder of endpoint files under the root ("" when no root is set) and the file name of
// one endpoint.
std::string EndpointFolder();
std::string EndpointFileName(Transport transport, const std::string& server, const std::string& endpoint);

// Blocking socket I/O bounded by the socket's time-outs; false on error, end or time-out.
bool SendAll(int fd, const void* p, size_t n);
bool RecvAll(int fd, void* p, size_t n);
void SetTimeouts(int fd, unsigned ms);

// A Unix socket address for a file in a folder held open by dirFd (a short path through
// /proc/self/fd, as the folder's own path may be longer than a socket address holds).
std::string ShortSocketPath(int dirFd, const std::string& name);

}  // namespace zr::rpc
