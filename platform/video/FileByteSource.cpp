/*
 * Feeds a client the bytes of one file, from a given offset on, in chunks read one after another
 * on a private serial queue. A read, a resume or a delivered chunk asks for the next step, and
 * flags under the mutex let at most one step wait at a time. The generation number of a read
 * travels with its reports, so the client can tell late bytes from current ones. Reports are made
 * with the mutex released, since the client may call suspend from inside one.
 */
#include "platform/video/FileByteSource.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/video/VideoErrors.h"

namespace platform::video {

std::shared_ptr<FileByteSource> FileByteSource::make(std::string path, std::weak_ptr<ByteSourceClient> client) {
    return std::shared_ptr<FileByteSource>(new FileByteSource(std::move(path), std::move(client)));
}

FileByteSource::FileByteSource(std::string path, std::weak_ptr<ByteSourceClient> client)
    : path_(std::move(path)), client_(std::move(client)), queue_(DispatchQueue::makeSerial("video.file-source")) {}

FileByteSource::~FileByteSource() {
    if (file_) std::fclose(file_);
}

void FileByteSource::read(uint64_t offset, uint64_t generation) {
    {
        std::lock_guard lock(mutex_);
        if (cancelled_) return;
        generation_ = generation;
        offset_ = offset;
        reading_ = true;
        lengthSent_ = false;
    }
    schedule();
}

void FileByteSource::suspend() {
    std::lock_guard lock(mutex_);
    suspended_ = true;
}

void FileByteSource::resume() {
    {
        std::lock_guard lock(mutex_);
        suspended_ = false;
    }
    schedule();
}

void FileByteSource::cancel() {
    std::lock_guard lock(mutex_);
    cancelled_ = true;
}

void FileByteSource::schedule() {
    {
        std::lock_guard lock(mutex_);
        // A suspended source drops the request here and loses nothing: offset_ and reading_ stay
        // as they are, and resume asks again.
        if (scheduled_ || cancelled_ || suspended_ || !reading_) return;
        scheduled_ = true;
    }
    std::weak_ptr<FileByteSource> weak = shared_from_this();
    queue_->async([weak] {
        if (auto self = weak.lock()) self->step();
    });
}

void FileByteSource::step() {
    uint64_t generation, offset;
    bool sendLength;
    {
        std::lock_guard lock(mutex_);
        scheduled_ = false;
        if (cancelled_ || suspended_ || !reading_) return;
        generation = generation_;
        offset = offset_;
        sendLength = !lengthSent_;
        lengthSent_ = true;
    }
    auto client = client_.lock();
    if (!client) return;
    auto finish = [&](std::optional<Error> error) {
        {
            std::lock_guard lock(mutex_);
            // A newer read may have begun during this step; its reading_ flag must survive the end
            // of the old one.
            if (generation_ == generation) reading_ = false;
        }
        client->byteSourceDidFinish(generation, error);
    };
    if (!opened_) {
        opened_ = true;
        file_ = std::fopen(path_.c_str(), "rb");
    }
    struct stat info {};
    if (!file_ || fstat(fileno(file_), &info) != 0 || !S_ISREG(info.st_mode)) {
        const Error cause = Error::withDescription("NSPOSIXErrorDomain", errno ? errno : ENOENT, std::strerror(errno ? errno : ENOENT));
        if (sendLength) client->byteSourceDidLearnLength(generation, std::nullopt);
        finish(videoError(AVErrorContentIsUnavailable, "The file " + path_ + " cannot be read.", &cause));
        return;
    }
    const uint64_t length = static_cast<uint64_t>(info.st_size);
    if (sendLength) client->byteSourceDidLearnLength(generation, length);
    // A read at or past the end, as in an empty file, finishes without data and without an error.
    if (offset >= length) {
        finish(std::nullopt);
        return;
    }
    std::vector<uint8_t> chunk(kChunkSize);
    size_t got = 0;
    if (fseeko(file_, static_cast<off_t>(offset), SEEK_SET) == 0) got = std::fread(chunk.data(), 1, chunk.size(), file_);
    if (got == 0) {
        const Error cause = Error::withDescription("NSPOSIXErrorDomain", EIO, "read failed");
        finish(videoError(AVErrorContentIsUnavailable, "The file " + path_ + " cannot be read.", &cause));
        return;
    }
    {
        std::lock_guard lock(mutex_);
        // A read that came in meanwhile has set its own offset_, which this chunk must not
        // overwrite.
        if (generation_ != generation || cancelled_) return;
        offset_ = offset + got;
    }
    client->byteSourceDidReceive(generation, chunk.data(), got);
    // A file of 150000 bytes goes out as 65536, 65536 and 18928 bytes; the third chunk reaches the
    // length and finishes the read.
    if (offset + got >= length) {
        finish(std::nullopt);
        return;
    }
    schedule();
}

}  // namespace platform::video
