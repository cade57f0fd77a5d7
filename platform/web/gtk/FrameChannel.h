#pragma once
// One web view's way into its frames: the frames that said hello through the frame script (see
// FrameScript.h), each with the reply of its outstanding message in every world we serve, and the
// script calls waiting for an answer from a frame. Internal to the web library.
//
// Contract: main thread only. Each call is completed exactly once, on the main queue, never inside
// run(): with the frame's answer; with error 12 when the frame is unknown or gone (it navigated
// away or was removed, or the main document was replaced); with the error given to forget().

#include <webkit2/webkit2.h>

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"
#include "platform/web/WKContentWorld.h"

namespace platform::web {

class FrameChannel {
public:
    using Completion = std::function<void(Result<Value>)>;

    FrameChannel();
    ~FrameChannel();
    FrameChannel(const FrameChannel&) = delete;
    FrameChannel& operator=(const FrameChannel&) = delete;

    // A message of a frame's channel in `world`. Returns whether the reply is kept (to be given
    // later); a message not in the expected form is dropped and its reply not kept.
    bool received(const std::shared_ptr<WKContentWorld>& world, JSCValue* message, WebKitScriptMessageReply* reply);

    // Runs `script` (an expression; its promise awaited when `await`) in the frame and world.
    void run(const std::string& token, const std::shared_ptr<WKContentWorld>& world, std::string script, bool await,
             Completion completion);

    // The handler names of `world` are now `names`: every frame that has a line in that world and
    // other names (now or when it says hello) is told the new ones.
    void setHandlerNames(const std::shared_ptr<WKContentWorld>& world, std::set<std::string> names);

    // Every frame is gone (the main document was replaced, the process ended, the view went);
    // waiting calls complete with `error`.
    void forget(const Error& error);

private:
    struct Line;
    struct Call {
        std::string token;
        Completion completion;
    };
    struct Frame {
        std::map<const WKContentWorld*, std::unique_ptr<Line>> lines;
    };

    void sendWaiting(Line& line);
    void tellNames(Line& line, const std::set<std::string>& names);
    void dropFrame(const std::string& token, const Error& error);

    std::map<std::string, Frame> frames_;
    std::map<uint64_t, Call> calls_;
    std::map<const WKContentWorld*, std::set<std::string>> handlerNames_;
    uint64_t nextCall_ = 1;
};

}  // namespace platform::web
