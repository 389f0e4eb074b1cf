/*
 * Cuts a byte stream into chunks of at most JBIG_CHUNK_DATA bytes and passes them to a callback as
 * linked lists, freeing them all afterwards.
 */
#include "chunks.h"

#include <algorithm>
#include <cstring>

namespace sqm {

void ChunkChain::Append(const BYTE* data, size_t length) {
    while (length > 0) {
        // A new chunk starts only when the last one is full, so every chunk but the last is full
        // and none is empty.
        if (chunks_.empty() || chunks_.back()->used == JBIG_CHUNK_DATA) {
            auto chunk = std::make_unique<JBIGOutputChunk>();
            chunk->used = 0;
            chunk->next = nullptr;
            chunks_.push_back(std::move(chunk));
        }
        JBIGOutputChunk& last = *chunks_.back();
        const size_t n = std::min<size_t>(length, JBIG_CHUNK_DATA - last.used);
        std::memcpy(last.data + last.used, data, n);
        last.used += DWORD(n);
        data += n;
        length -= n;
    }
}

size_t ChunkChain::Deliver(PFN_JBIGDataOut out, PVOID context, size_t batch) {
    size_t total = 0;
    for (size_t first = 0; first < chunks_.size(); first += batch) {
        const size_t end = std::min(chunks_.size(), first + batch);
        DWORD count = 0;
        for (size_t i = first; i < end; ++i) {
            // The link stops at the end of the batch: 10 chunks in batches of 8 go out as chains
            // of 8 and 2.
            chunks_[i]->next = i + 1 < end ? chunks_[i + 1].get() : nullptr;
            count += chunks_[i]->used;
        }
        out(chunks_[first].get(), count, context);
        total += count;
    }
    chunks_.clear();
    return total;
}

}  // namespace sqm
