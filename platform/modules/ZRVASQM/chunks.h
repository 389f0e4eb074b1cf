// Encoder output kept as the chain of chunks the driver's callback reads.
#pragma once

#include "sqmmod.h"

#include <memory>
#include <vector>

namespace sqm {

class ChunkChain {
public:
    void Append(const BYTE* data, size_t length);
    // Hands the chain to the callback in pieces of at most batch chunks, in order; returns the
    // bytes delivered.
    size_t Deliver(PFN_JBIGDataOut out, PVOID context, size_t batch);

private:
    std::vector<std::unique_ptr<JBIGOutputChunk>> chunks_;
};

}  // namespace sqm
