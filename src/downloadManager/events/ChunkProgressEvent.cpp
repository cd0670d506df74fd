/*
 * Builds and copies progress events.
 */
#include "downloadManager/events/ChunkProgressEvent.h"

namespace varn {

ChunkProgressEvent::ChunkProgressEvent(QString type, bool bubbles, bool cancelable,
                                       qint64 bytesLoaded, qint64 bytesTotal)
    : type(std::move(type)), bubbles(bubbles), cancelable(cancelable), bytesLoaded(bytesLoaded),
      bytesTotal(bytesTotal) {}

ChunkProgressEvent ChunkProgressEvent::clone() const {
    ChunkProgressEvent copy(type, bubbles, cancelable, bytesLoaded, bytesTotal);
    // The constructor takes no chunk counts or source, so they are copied by hand; a new field
    // without a constructor parameter must be added here too, or clones lose it.
    copy.chunkBytesLoaded = chunkBytesLoaded;
    copy.chunkBytesTotal = chunkBytesTotal;
    copy.target2 = target2;
    return copy;
}

} // namespace varn
