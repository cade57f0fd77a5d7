/*
 * Writes the JavaScript a frame runs: the fixed body below, wrapped in a function that has the
 * caller's three values as variables. In the page the body settles the frame's token, puts the
 * handler names in place, then says hello on the channel. From there a loop runs: the answer to a
 * message is a command, run() carries it out and sends the outcome through reply(), and that
 * message waits for the next command. An answer that is not an object, or a rejected message, ends
 * the loop. Without the channel's port the names are still defined, but no hello is sent.
 */
#include "platform/web/gtk/FrameScript.h"

#include "platform/foundation/Value.h"

namespace platform::web {

namespace {

// Runs before any page script. Page scripts may later replace globals (Promise, JSON, Event), so
// the script keeps its own references from the start.
constexpr const char* kBody = R"JS(
var h = window.webkit && window.webkit.messageHandlers;
if (!h) return;
var then = Promise.prototype.then, resolve = Promise.resolve.bind(Promise), indirectEval = eval;
var clone = structuredClone;
var dispatch = EventTarget.prototype.dispatchEvent, listen = EventTarget.prototype.addEventListener;
var apply = Reflect.apply, create = Object.create, defineProperty = Object.defineProperty, freeze = Object.freeze;
function ask(type) {
  var e = new Event('sonvale-frame-' + type, {cancelable: true});
  dispatch.call(document, e);
  return e.defaultPrevented;
}
var token = 0;
if (ask('token')) {
  for (var i = 0; i < 31; i++) if (ask('bit-' + i)) token |= 1 << i;
} else {
  token = Math.floor(Math.random() * 0x7fffffff) || 1;
  var yes = function(e) { e.preventDefault(); };
  listen.call(document, 'sonvale-frame-token', yes);
  for (var b = 0; b < 31; b++) if (token & (1 << b)) listen.call(document, 'sonvale-frame-bit-' + b, yes);
}
function about() {
  return {frame: String(token), main: window === window.top, url: String(location.href),
          protocol: String(location.protocol).replace(/:$/, ''), host: String(location.hostname),
          port: Number(location.port) || 0};
}
// The world's handler names, made to be exactly `list`: at the start, and again whenever the
// application adds or removes a handler while the page is loaded.
var defined = create(null);
function define(list) {
  var wanted = create(null);
  for (var i = 0; i < list.length; i++) wanted[list[i]] = true;
  for (var gone in defined) {
    if (!wanted[gone]) { delete h[gone]; delete defined[gone]; }
  }
  for (var j = 0; j < list.length; j++) {
    var n = list[j];
    if (defined[n]) continue;
    defineProperty(h, n, {configurable: true, value: freeze({postMessage: poster(n)})});
    defined[n] = true;
  }
}
// The engine's port is looked up at each post: a handler removed and added again has a new one.
function poster(n) {
  return function(b) {
    var port = h[prefix + n];
    if (!port) return;
    var m = about(); m.body = b; apply(port.postMessage, port, [m]);
  };
}
function definedNames() {
  var list = [];
  for (var n in defined) list[list.length] = n;
  return list;
}
define(names);
var line = h[channel];
if (!line) return;
var send = line.postMessage.bind(line);
function message(e) {
  return e && typeof e === 'object' && 'message' in e ? String(e.message) : String(e);
}
function reply(m) {
  then.call(send(m), run, function() {});
}
function run(command) {
  if (!command || typeof command !== 'object') return;
  if (command.names) {
    define(command.names);
    reply({frame: String(token)});
    return;
  }
  var call = command.call;
  var done = function(v) {
    // The engine drops a message it cannot copy without a word: check first.
    try { clone(v); } catch (e) { reply({frame: String(token), call: call, unsupported: message(e)}); return; }
    reply({frame: String(token), call: call, value: v});
  };
  var fail = function(e) { reply({frame: String(token), call: call, error: message(e)}); };
  var result;
  try { result = indirectEval(command.script); } catch (e) { fail(e); return; }
  if (command.await) then.call(resolve(result), done, fail); else done(result);
}
listen.call(window, 'pagehide', function() { send({frame: String(token), gone: true}); });
var hello = about();
hello.hello = true;
hello.names = definedNames();
reply(hello);
)JS";

}  // namespace

// The token passes between worlds one bit at a time, as the script learns from an event just
// whether it was cancelled. For a token of 5, bits 0 and 2 are set: the world that made it cancels
// bit-0 and bit-2, and a later world adds up 1 | 4 = 5. A new token lies between 1 and 2^31 - 2,
// so it fits the 31 bits asked for and is not 0.
std::string frameScript(const std::string& handlerPrefix, const std::vector<std::string>& handlerNames,
                        const std::string& channelName) {
    Value::Array names;
    for (const auto& n : handlerNames) names.push_back(Value(n));
    // The body reads prefix, names and channel by these very names and leaves early with return,
    // so it needs the function around it, which also keeps its var declarations out of the
    // globals. The values go in as JSON, so a quote or backslash in a name stays within its string
    // literal.
    return "(function(){var prefix=" + Value(handlerPrefix).toJSON() + ",names=" + Value(std::move(names)).toJSON() +
           ",channel=" + Value(channelName).toJSON() + ";" + kBody + "})();";
}

}  // namespace platform::web
