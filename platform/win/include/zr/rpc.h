// A small RPC run time: string bindings, binding handles and client calls of one procedure with
// fixed-size in and out arguments and, optionally, an [in, out] pipe of bytes.
//
// Transports. Every endpoint lives on this machine, whatever server name a binding names:
//   "ncacn_np"      a named pipe endpoint ("\pipe\name") is a Unix socket of its own in the folder
//                   <root>/rpc (the file's name is a hash of server and endpoint, case-insensitive);
//   "ncacn_ip_tcp"  a port endpoint ("101") is a TCP socket on 127.0.0.1; the server listens on
//                   a free port and leaves its number in <root>/rpc, where the client finds it.
// No name is ever resolved and nothing but the loopback address is ever connected to.
//
// Exceptions. A Windows stub raises the call's failure as an exception that the caller catches
// (RpcTryExcept). Here nothing is thrown: ZrRpcClientCall returns RPC_S_OK or the exception code
// the call would have raised, and a caller's stub passes it on, so the "except" branch is a test
// of that code. Binding is lazy as on Windows: composing and binding only check the string; the
// connection is made by each call (one connection per call), so an endpoint nobody serves is
// reported by the call as RPC_S_SERVER_UNAVAILABLE.
//
// Pipes. The client pulls its [in] part from the caller through alloc + pull until pull reports 0
// bytes, sending each piece as one chunk. Each chunk of the [out] part is handed over through
// alloc + push (in pieces when alloc gives less room than the chunk holds); the end of the [out]
// part is a push of 0 bytes. Calls are bounded: at most ZR_RPC_MAX_CHUNKS chunks each way, chunks
// of at most ZR_RPC_MAX_CHUNK bytes, and every socket wait ends after ZR_RPC_IO_TIMEOUT_MS.
#pragma once

#include "zr/types.h"

typedef LONG RPC_STATUS;
typedef void* RPC_BINDING_HANDLE;
typedef unsigned char* RPC_CSTR;

#define RPC_S_OK 0L
#define RPC_S_OUT_OF_MEMORY 14L
#define RPC_S_INVALID_ARG 87L
#define RPC_S_INVALID_STRING_BINDING 1700L
#define RPC_S_INVALID_BINDING 1702L
#define RPC_S_PROTSEQ_NOT_SUPPORTED 1703L
#define RPC_S_INVALID_RPC_PROTSEQ 1704L
#define RPC_S_INVALID_ENDPOINT_FORMAT 1706L
#define RPC_S_INVALID_NET_ADDR 1707L
#define RPC_S_ALREADY_LISTENING 1713L
#define RPC_S_UNKNOWN_IF 1717L
#define RPC_S_SERVER_UNAVAILABLE 1722L
#define RPC_S_CALL_FAILED 1726L
#define RPC_S_CALL_FAILED_DNE 1727L
#define RPC_S_PROTOCOL_ERROR 1728L
#define RPC_S_PROCNUM_OUT_OF_RANGE 1745L
#define RPC_X_BAD_STUB_DATA 1783L

#define ZR_RPC_MAX_CHUNK 65536u
#define ZR_RPC_MAX_CHUNKS 4096u
#define ZR_RPC_MAX_ARGS 65536u
#define ZR_RPC_IO_TIMEOUT_MS 30000u
// A client call's whole exchange (sending and receiving), on the platform clock.
#define ZR_RPC_CALL_TIMEOUT_MS 60000u

typedef struct _RPC_IF_ID {
    UUID Uuid;
    WORD VersMajor;
    WORD VersMinor;
} RPC_IF_ID;

// A pipe of bytes as a stub hands it to the run time: the caller's callbacks and their state.
typedef struct _RPC_BYTE_PIPE {
    void (*pull)(char* state, unsigned char* buf, ULONG esize, ULONG* ecount);
    void (*push)(char* state, unsigned char* buf, ULONG ecount);
    void (*alloc)(char* state, ULONG bsize, unsigned char** buf, ULONG* bcount);
    char* state;
} RPC_BYTE_PIPE;

// What a client stub tells the run time about its interface: the id and the memory functions
// the run time uses for what it receives.
typedef struct _ZR_RPC_CLIENT_INTERFACE {
    RPC_IF_ID InterfaceId;
    void* (*Allocate)(size_t size);
    void (*Free)(void* p);
} ZR_RPC_CLIENT_INTERFACE;

// "[uuid@]protseq:netaddr[endpoint,options]". Only "ncacn_np" and "ncacn_ip_tcp" bind; the
// parts may not contain '@', ':' (netaddr only), '[', ']' or ','. The string is freed with
// RpcStringFreeA.
ZRAPI RPC_STATUS RpcStringBindingComposeA(RPC_CSTR ObjUuid, RPC_CSTR ProtSeq, RPC_CSTR NetworkAddr,
                                          RPC_CSTR Endpoint, RPC_CSTR Options, RPC_CSTR* StringBinding);
ZRAPI RPC_STATUS RpcStringFreeA(RPC_CSTR* String);
ZRAPI RPC_STATUS RpcBindingFromStringBindingA(RPC_CSTR StringBinding, RPC_BINDING_HANDLE* Binding);
ZRAPI RPC_STATUS RpcBindingFree(RPC_BINDING_HANDLE* Binding);

// One call of procedure ProcNum: sends In (cbIn bytes, the marshalled in-arguments) and the
// pipe's [in] part, takes the pipe's [out] part and at most cbOut bytes of out-arguments
// (*pcbOut: how many came). Pipe null: the procedure has none. Returns RPC_S_OK or the code of
// the exception the call raised (server unavailable, call failed, the server's fault code). A
// call not ended within ZR_RPC_CALL_TIMEOUT_MS fails as a broken connection does
// (RPC_S_CALL_FAILED).
ZRAPI RPC_STATUS ZrRpcClientCall(RPC_BINDING_HANDLE Binding, const ZR_RPC_CLIENT_INTERFACE* Interface,
                                 ULONG ProcNum, const void* In, ULONG cbIn, RPC_BYTE_PIPE* Pipe, void* Out,
                                 ULONG cbOut, ULONG* pcbOut);

// ---- Server side (the services that tests play) ---------------------------------------------------
// A listener serves one endpoint; calls are taken one at a time by the thread that serves it.
typedef struct ZR_RPC_LISTENER ZR_RPC_LISTENER;
typedef struct ZR_RPC_SERVER_CALL ZR_RPC_SERVER_CALL;

// Starts listening on the endpoint of a protocol sequence for a server name
// (RPC_S_ALREADY_LISTENING when someone serves it).
ZRAPI RPC_STATUS ZrRpcServerListen(RPC_CSTR ProtSeq, RPC_CSTR NetworkAddr, RPC_CSTR Endpoint,
                                   ZR_RPC_LISTENER** Listener);
// Stops listening and removes the endpoint; calls already taken stay valid.
ZRAPI void ZrRpcServerStop(ZR_RPC_LISTENER* Listener);
// Waits at most TimeoutMs for a call and reads its header and in-arguments
// (RPC_S_CALL_FAILED when none came, RPC_S_PROTOCOL_ERROR for a malformed request).
ZRAPI RPC_STATUS ZrRpcServerAccept(ZR_RPC_LISTENER* Listener, DWORD TimeoutMs, ZR_RPC_SERVER_CALL** Call);
// What the call asks; In stays valid until the call ends.
ZRAPI void ZrRpcServerCallInfo(ZR_RPC_SERVER_CALL* Call, RPC_IF_ID* Interface, ULONG* ProcNum, const BYTE** In,
                               ULONG* cbIn, BOOL* HasPipe);
// The next chunk of the [in] pipe (at most size bytes are kept; *count is the chunk's full
// size, 0 at the end of the pipe).
ZRAPI RPC_STATUS ZrRpcServerPullChunk(ZR_RPC_SERVER_CALL* Call, BYTE* Buf, ULONG Size, ULONG* Count);
// Sends one chunk of the [out] pipe.
ZRAPI RPC_STATUS ZrRpcServerPushChunk(ZR_RPC_SERVER_CALL* Call, const BYTE* Buf, ULONG Count);
// Ends the call: Fault RPC_S_OK sends the end of the pipe and the out-arguments, any other
// value is the exception the client's call raises. Frees the call.
ZRAPI void ZrRpcServerEndCall(ZR_RPC_SERVER_CALL* Call, RPC_STATUS Fault, const void* Out, ULONG cbOut);
// Ends the call without any answer (the connection is closed). Frees the call.
ZRAPI void ZrRpcServerDropCall(ZR_RPC_SERVER_CALL* Call);
