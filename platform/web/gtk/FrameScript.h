#pragma once
// The script that every frame runs at document start in each world we serve. Internal to the web
// library.
//
// It gives the frame a token shared by all worlds of that frame (the first world's script makes
// it; the others read it through cancellable DOM events, which all worlds see), puts each handler
// NAME of the world in front of the engine's port under an internal name (adding what the engine
// does not tell: the frame's token, whether it is the main frame, its URL and origin), and keeps
// one message to the world's frame channel outstanding, whose reply is the next script to run in
// that frame and world; the result comes back with the next message. A reply {names: [...]}
// instead makes the world's handler names those (names appear and go in a loaded page); the
// frame's hello tells the names it has.

#include <string>
#include <vector>

namespace platform::web {

std::string frameScript(const std::string& handlerPrefix, const std::vector<std::string>& handlerNames,
                        const std::string& channelName);

}  // namespace platform::web
