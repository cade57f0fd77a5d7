// Plays one video file to its end with our player and says when its first frame arrived:
//   play_video FILE
// prints "first-frame-ms N" and "ended-ms N" (milliseconds since the start of main), exit 0 at
// the end, 1 when the item failed or the end did not come within the video's length plus 30 s.

#include <chrono>
#include <cstdio>
#include <string>

#include "platform/core/RunLoop.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/video/AVPlayer.h"
#include "platform/video/AVPlayerItem.h"
#include "platform/video/AVPlayerLayer.h"
#include "platform/video/AVURLAsset.h"

using namespace platform;
using namespace platform::video;

int main(int argc, char** argv) {
    const auto start = std::chrono::steady_clock::now();
    auto elapsed = [&] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    };
    if (argc != 2) {
        std::fprintf(stderr, "usage: play_video FILE\n");
        return 2;
    }
    RunLoop::main();
    auto asset = AVURLAsset::make(std::string("file://") + argv[1]);
    if (!asset) return 2;
    auto item = AVPlayerItem::make(asset);
    auto player = AVPlayer::make(item);
    auto layer = AVPlayerLayer::make(player);
    bool ended = false;
    auto token = NotificationCenter::defaultCenter()->addObserver(AVPlayerItemDidPlayToEndTimeNotification, item.get(),
                                                                  nullptr, [&](const Notification&) { ended = true; });
    player->play();
    RunLoop::main().runUntil([&] { return layer->isReadyForDisplay() || item->status() == AVPlayerItemStatus::Failed; }, 30);
    if (!layer->isReadyForDisplay()) return 1;
    std::printf("first-frame-ms %lld\n", static_cast<long long>(elapsed()));
    const double length = CMTimeGetSeconds(item->duration());
    RunLoop::main().runUntil([&] { return ended || item->status() == AVPlayerItemStatus::Failed; }, length + 30);
    NotificationCenter::defaultCenter()->removeObserver(token);
    if (!ended) return 1;
    std::printf("ended-ms %lld\n", static_cast<long long>(elapsed()));
    return 0;
}
