/*
 * Appends into fixed 4096-slot chunks, opening a new chunk whenever size_ is a multiple of the
 * chunk size.
 */
#include "core/live_store.h"

namespace tns {

void LiveStore::append(const Measurement& m)
{
    if ((size_ & kChunkMask) == 0)
        chunks_.push_back(std::make_unique<Chunk>());
    (*chunks_.back())[static_cast<std::size_t>(size_ & kChunkMask)] = m;
    ++size_;
}

} // namespace tns
