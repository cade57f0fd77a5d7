/*
 * Sends scripts and handler names to the frames of a page by answering messages that the frames
 * post. Each message brings a reply object, which a Line keeps until there is a command to send;
 * the frame's next message brings a fresh reply and, if the command was a call, its result.
 * Commands queue in the Line meanwhile, one Line for each frame and content world. calls_ links a
 * call's number to its completion, which is run from the main queue whether the call succeeds,
 * fails or loses its frame.
 */
#include "platform/web/gtk/FrameChannel.h"

#include <deque>
#include <utility>

#include "platform/core/DispatchQueue.h"
#include "platform/web/WKError.h"
#include "platform/web/gtk/JSCValueConversion.h"
#include "platform/web/gtk/ScriptErrors.h"

namespace platform::web {

namespace {

// Completions run in a later turn of the main queue, so one that calls back into the channel does
// not find its maps half changed.
void completeLater(FrameChannel::Completion completion, Result<Value> result) {
    DispatchQueue::main()->async(
        [completion = std::move(completion), result = std::move(result)]() mutable { completion(std::move(result)); });
}

Error frameGone() {
    return makeWKError(WKErrorCode::JavaScriptInvalidFrameTarget, "JavaScript execution targeted a frame that is gone");
}

const std::string* stringAt(const Value& message, const char* key) {
    const Value* v = message.find(key);
    return v ? v->asString() : nullptr;
}

// A missing list gives an empty set, and entries that are not strings are skipped.
std::set<std::string> namesIn(const Value* list) {
    std::set<std::string> names;
    if (!list || !list->isArray()) return names;
    for (const auto& item : *list->asArray()) {
        if (const std::string* name = item.asString()) names.insert(*name);
    }
    return names;
}

}  // namespace

// A frame's outstanding message in one world, and the commands waiting for it.
// The command is made in the script context of the message it answers.
struct FrameChannel::Line {
    // Null while the frame owes a message, that is, after a command has used the last reply.
    // `context` is set and cleared together with it.
    WebKitScriptMessageReply* reply = nullptr;
    JSCContext* context = nullptr;
    // Sent in the order queued, one for each reply.
    std::deque<Value> waiting;
    std::set<std::string> names;  // the handler names the frame has in this world, or is told

    ~Line() { release(); }
    // A newer message replaces a reply not yet used. Both objects are referenced because they are
    // needed after the message handler has returned.
    void keep(WebKitScriptMessageReply* r, JSCValue* message) {
        release();
        reply = webkit_script_message_reply_ref(r);
        context = JSC_CONTEXT(g_object_ref(jsc_value_get_context(message)));
    }
    // Clearing the pointers keeps the destructor from releasing twice and tells sendWaiting() that
    // there is no reply to use.
    void release() {
        if (reply) webkit_script_message_reply_unref(reply);
        if (context) g_object_unref(context);
        reply = nullptr;
        context = nullptr;
    }
};

FrameChannel::FrameChannel() = default;

FrameChannel::~FrameChannel() { forget(makeWKError(WKErrorCode::WebViewInvalidated, "The WKWebView was invalidated")); }

// Returns true when the reply has been kept for a later command, and false when the message was
// malformed, came from an unknown frame or said goodbye.
bool FrameChannel::received(const std::shared_ptr<WKContentWorld>& world, JSCValue* value,
                            WebKitScriptMessageReply* reply) {
    auto converted = valueFromJSC(value);
    if (!converted || !converted->isDictionary()) return false;
    const Value& message = converted.value();
    const std::string* token = stringAt(message, "frame");
    if (!token || token->empty()) return false;

    // A departing frame loses its lines in all worlds, and its outstanding calls fail.
    if (const Value* gone = message.find("gone"); gone && gone->isBool() && gone->boolValue()) {
        dropFrame(*token, frameGone());
        return false;
    }
    const Value* hello = message.find("hello");
    const bool saysHello = hello && hello->isBool() && hello->boolValue();
    if (saysHello) frames_[*token];  // what the frame says of itself comes with each of its messages
    auto frameIt = frames_.find(*token);
    if (frameIt == frames_.end()) return false;  // a frame we did not hear of, or one that is gone

    if (const Value* call = message.find("call"); call && call->isNumber()) {
        auto it = calls_.find(static_cast<uint64_t>(call->integerValue()));
        // The token must match too, so a frame can finish only calls that were sent to it.
        if (it != calls_.end() && it->second.token == *token) {
            Completion completion = std::move(it->second.completion);
            calls_.erase(it);
            // Stays a null value when the message carries neither an error, an unsupported mark
            // nor a value. An error takes precedence over the other two.
            Result<Value> result = Value();
            if (const std::string* error = stringAt(message, "error")) {
                result = exceptionError(*error);
            } else if (message.find("unsupported")) {
                result = makeWKError(WKErrorCode::JavaScriptResultTypeIsUnsupported,
                                     "JavaScript execution returned a result of an unsupported type");
            } else if (const Value* v = message.find("value")) {
                result = *v;
            }
            completeLater(std::move(completion), std::move(result));
        }
    }

    auto& line = frameIt->second.lines[world.get()];
    if (!line) line = std::make_unique<Line>();
    // Has to come before tellNames() and sendWaiting(), which can send only through a kept reply.
    line->keep(reply, value);
    if (saysHello) {
        line->names = namesIn(message.find("names"));
        // A handler added or removed while the frame was starting: its script had the names before.
        if (auto it = handlerNames_.find(world.get()); it != handlerNames_.end()) tellNames(*line, it->second);
    }
    // Does nothing if tellNames() has just used the reply; what is still queued then waits for the
    // frame's next message.
    sendWaiting(*line);
    return true;
}

void FrameChannel::setHandlerNames(const std::shared_ptr<WKContentWorld>& world, std::set<std::string> names) {
    // Remembered even when no frame is there yet: a frame that says hello later is compared with
    // this set.
    auto& current = handlerNames_[world.get()];
    current = std::move(names);
    for (auto& [token, frame] : frames_) {
        if (auto it = frame.lines.find(world.get()); it != frame.lines.end()) tellNames(*it->second, current);
    }
}

// Sends the whole set rather than the difference: going from {a} to {a, b} queues both names.
// line.names changes when the command is queued, not when it arrives, so repeating the same set
// queues nothing more.
void FrameChannel::tellNames(Line& line, const std::set<std::string>& names) {
    if (line.names == names) return;
    line.names = names;
    Value::Array list;
    for (const auto& name : names) list.push_back(Value(name));
    line.waiting.push_back(Value::dictionary({{"names", Value(std::move(list))}}));
    sendWaiting(line);
}

void FrameChannel::run(const std::string& token, const std::shared_ptr<WKContentWorld>& world, std::string script,
                       bool await, Completion completion) {
    auto frameIt = frames_.find(token);
    if (frameIt == frames_.end()) {
        completeLater(std::move(completion), frameGone());
        return;
    }
    // A line exists once the frame has sent a message from that world; without one there is no
    // reply to answer, and queueing would leave the caller waiting.
    auto lineIt = frameIt->second.lines.find(world.get());
    if (lineIt == frameIt->second.lines.end()) {
        completeLater(std::move(completion),
                      makeWKError(WKErrorCode::JavaScriptInvalidFrameTarget,
                                  "The frame has no way in for this content world: no handler or user script of the "
                                  "world was installed when the frame loaded"));
        return;
    }
    // The number travels with the command and comes back in the frame's answer, where received()
    // looks it up. The call is recorded before anything is sent.
    uint64_t id = nextCall_++;
    calls_[id] = Call{token, std::move(completion)};
    lineIt->second->waiting.push_back(Value::dictionary(
        {{"call", Value(static_cast<int64_t>(id))}, {"script", Value(std::move(script))}, {"await", Value(await)}}));
    sendWaiting(*lineIt->second);
}

// One reply carries one command. With a names command and a call waiting, the names go out now and
// the call goes with the next message.
void FrameChannel::sendWaiting(Line& line) {
    if (!line.reply || line.waiting.empty()) return;
    Value command = std::move(line.waiting.front());
    line.waiting.pop_front();
    JSCValue* value = jscFromValue(line.context, command);
    webkit_script_message_reply_return_value(line.reply, value);
    g_object_unref(value);
    // The reply is spent. This comes last because the value above is made in line.context, which
    // is released here as well.
    line.release();
}

// `token` must not refer to the key inside frames_, because it is still compared after that entry
// has been erased. Erasing the entry also releases its replies and discards its queued commands.
void FrameChannel::dropFrame(const std::string& token, const Error& error) {
    frames_.erase(token);
    for (auto it = calls_.begin(); it != calls_.end();) {
        if (it->second.token == token) {
            completeLater(std::move(it->second.completion), error);
            it = calls_.erase(it);
        } else {
            ++it;
        }
    }
}

// Fails every outstanding call but keeps handlerNames_, so frames that report afterwards are still
// told the current names. nextCall_ is not reset here, so a late answer to an old call does not
// match a new one.
void FrameChannel::forget(const Error& error) {
    frames_.clear();
    auto calls = std::move(calls_);
    calls_.clear();
    for (auto& [id, call] : calls) completeLater(std::move(call.completion), error);
}

}  // namespace platform::web
