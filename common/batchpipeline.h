// Ordered batch pipeline: batches are filled in order on the calling thread, processed on any
// number of worker threads and written in order on the calling thread, with a bounded number
// of batches in flight. Output is the same whatever the number of threads.
#ifndef BATCHPIPELINE_H
#define BATCHPIPELINE_H

#include <cstddef>
#include <functional>

struct BatchPipeline {
    int threads = 1;
    // Batches in flight per worker: more where batches are small and their times vary, so
    // that one slow batch holds back no worker.
    size_t slotsPerThread = 2;
    // Fills batch slot `slot` (0 .. BatchSlots(threads, slotsPerThread) - 1) with the next piece of work;
    // false when nothing is left.
    std::function<bool(size_t slot)> fill;
    // Processes a filled slot on worker `worker` (0 .. threads - 1); each worker may keep
    // scratch space of its own under that number.
    std::function<void(size_t slot, int worker)> work;
    // Writes a processed slot; returns an exit status that ends the run, or -1 to go on.
    std::function<int(size_t slot)> write;
};

// The number of batch slots the pipeline cycles through.
size_t BatchSlots(int threads, size_t perThread = 2);

// Runs the pipeline. The workers start after the first successful fill. Returns the status
// of the write that ended the run, or -1 when every batch was written.
int RunBatchPipeline(const BatchPipeline& p);

#endif
