// A stand-in for the print server's TMV loader service: serves the density interface on the
// named pipe, on TCP endpoint "101", or both, answering from a script and recording each call.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "zr/rpc.h"

namespace tmvtest {

struct DensityAnswer {
    enum Kind { Answer, Refuse, Drop } kind = Answer;
    std::vector<std::string> chunks;  // the bytes pushed back, chunk by chunk
    unsigned delayMs = 0;             // before each chunk, on the platform clock: a slow service
    bool echoShare = false;           // the text is the share name received
};

struct DensityCall {
    RPC_IF_ID iface{};
    unsigned long procNum = 0;
    std::string in;                   // the marshalled in-arguments
    std::vector<std::string> pipeIn;  // the chunks received, the closing empty one included
};

// The answer bytes: the status word, little-endian, then the text.
std::string StatusAndText(uint32_t status, const std::string& text);

class DensityServer {
public:
    // Listens for server name `server` on the transports asked.
    DensityServer(const std::string& server, bool namedPipe, bool tcp, DensityAnswer answer);
    ~DensityServer();
    bool Listening() const { return ok_; }
    std::vector<DensityCall> Calls();
    // Answer chunks that reached a client (a push after the client has gone fails and ends the
    // answer).
    size_t ChunksSent() const { return sent_; }

private:
    void Run(ZR_RPC_LISTENER* listener);
    void Handle(ZR_RPC_SERVER_CALL* call);
    DensityAnswer answer_;
    std::vector<ZR_RPC_LISTENER*> listeners_;
    std::vector<std::thread> threads_;
    std::atomic<bool> stop_{false};
    std::atomic<size_t> sent_{0};
    std::mutex lock_;
    std::vector<DensityCall> calls_;
    bool ok_ = true;
};

}  // namespace tmvtest
