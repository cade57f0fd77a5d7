#pragma once
// Reads a local file in chunks on a serial queue of its own.

#include <atomic>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>

#include "platform/core/DispatchQueue.h"
#include "platform/video/ByteSource.h"

namespace platform::video {

class FileByteSource : public ByteSource, public std::enable_shared_from_this<FileByteSource> {
public:
    static constexpr size_t kChunkSize = 64 * 1024;

    static std::shared_ptr<FileByteSource> make(std::string path, std::weak_ptr<ByteSourceClient> client);
    ~FileByteSource() override;

    void read(uint64_t offset, uint64_t generation) override;
    void suspend() override;
    void resume() override;
    void cancel() override;

private:
    FileByteSource(std::string path, std::weak_ptr<ByteSourceClient> client);
    // On the queue: reads one chunk of the current generation and schedules the next.
    void step();
    void schedule();

    const std::string path_;
    const std::weak_ptr<ByteSourceClient> client_;
    const std::shared_ptr<DispatchQueue> queue_;
    std::mutex mutex_;
    std::FILE* file_ = nullptr;       // on the queue only
    bool opened_ = false;             // on the queue only
    uint64_t generation_ = 0;         // guarded by mutex_
    uint64_t offset_ = 0;             // guarded by mutex_
    bool reading_ = false;            // guarded by mutex_: the generation has not finished
    bool suspended_ = false;          // guarded by mutex_
    bool scheduled_ = false;          // guarded by mutex_
    bool lengthSent_ = false;         // guarded by mutex_
    bool cancelled_ = false;          // guarded by mutex_
};

}  // namespace platform::video
