#include "common/batchpipeline.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "common/messages.h"

namespace {

// Starts up to `threads` workers. Where the system has no room for more (memory, a process
// limit), the run goes on with those started: the output does not depend on their number.
template <class Worker>
void StartWorkers(std::vector<std::thread>& pool, int threads, Worker& worker) {
    for (int i = 0; i < threads; ++i) {
        try {
            pool.emplace_back(worker, i);
        } catch (const std::system_error& e) {
            if (pool.empty()) Fail(std::string("cannot start a thread: ") + e.what());
            return;
        }
    }
}

}  // namespace

size_t BatchSlots(int threads, size_t perThread) {
    return threads <= 1 ? 1 : (size_t)threads * perThread + 2;
}

int RunBatchPipeline(const BatchPipeline& p) {
    const int threads = std::max(1, p.threads);
    int status = -1;
    if (threads == 1) {
        while (status < 0 && p.fill(0)) {
            p.work(0, 0);
            status = p.write(0);
        }
        return status;
    }

    const size_t nslots = BatchSlots(threads, p.slotsPerThread);
    std::vector<int> state(nslots, 0);  // 0 free, 1 filled, 2 processed
    std::mutex mu;
    std::condition_variable workCv, doneCv;  // batches to process; batches processed
    size_t filled = 0, taken = 0, written = 0;  // batches read, handed to workers, written
    bool readDone = false, stop = false;

    auto worker = [&](int id) {
        for (;;) {
            size_t n;
            {
                std::unique_lock<std::mutex> lk(mu);
                workCv.wait(lk, [&] { return stop || taken < filled || readDone; });
                if (stop || (taken >= filled && readDone)) return;
                n = taken++;
            }
            p.work(n % nslots, id);
            {
                std::lock_guard<std::mutex> lk(mu);
                state[n % nslots] = 2;
            }
            doneCv.notify_one();
        }
    };
    std::vector<std::thread> pool;

    // Writes processed batches in order; with `wait`, first waits for the next one.
    auto writeReady = [&](bool wait) {
        for (;;) {
            size_t slot;
            {
                std::unique_lock<std::mutex> lk(mu);
                if (wait) doneCv.wait(lk, [&] { return written >= filled || state[written % nslots] == 2; });
                if (written >= filled || state[written % nslots] != 2) return;
                slot = written % nslots;
            }
            status = p.write(slot);
            {
                std::lock_guard<std::mutex> lk(mu);
                state[slot] = 0;
                ++written;
            }
            if (status >= 0) return;
            wait = false;
        }
    };

    for (;;) {
        // Wait for a free slot, writing finished batches meanwhile.
        while (status < 0 && filled - written >= nslots) writeReady(true);
        if (status >= 0) break;
        const size_t slot = filled % nslots;
        if (!p.fill(slot)) break;
        if (pool.empty()) StartWorkers(pool, threads, worker);
        {
            std::lock_guard<std::mutex> lk(mu);
            state[slot] = 1;
            ++filled;
        }
        workCv.notify_one();
        writeReady(false);
        if (status >= 0) break;
    }
    {
        std::lock_guard<std::mutex> lk(mu);
        readDone = true;
    }
    workCv.notify_all();
    while (status < 0 && written < filled) writeReady(true);
    {
        std::lock_guard<std::mutex> lk(mu);
        stop = true;
    }
    workCv.notify_all();
    for (auto& th : pool) th.join();
    return status;
}
