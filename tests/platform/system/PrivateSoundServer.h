#pragma once
// A sound server of a test's own, with one silent output ("silent", recorded through
// "silent.monitor"), in a fresh folder, and a guard that points this process's sound-server
// clients at a server.

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "platform/foundation/FileLocations.h"

namespace soundtest {

// Whether the sound server and its tools are installed.
inline bool soundServerInstalled() {
    return std::system("command -v pulseaudio >/dev/null && command -v pacat >/dev/null") == 0;
}

// Points the sound-server client at the given server for the guard's lifetime.
class SoundServerAddress {
public:
    explicit SoundServerAddress(const std::string& address) {
        if (const char* value = std::getenv("PULSE_SERVER")) previous_ = value;
        setenv("PULSE_SERVER", address.c_str(), 1);
    }
    ~SoundServerAddress() {
        if (previous_) setenv("PULSE_SERVER", previous_->c_str(), 1);
        else unsetenv("PULSE_SERVER");
    }
    SoundServerAddress(const SoundServerAddress&) = delete;
    SoundServerAddress& operator=(const SoundServerAddress&) = delete;

private:
    std::optional<std::string> previous_;
};

class PrivateSoundServer {
public:
    PrivateSoundServer() {
        environment_ = "HOME='" + root_.path() + "' XDG_RUNTIME_DIR='" + root_.path() + "' ";
        std::string script = root_.path() + "/server.pa";
        FILE* file = fopen(script.c_str(), "w");
        if (!file) return;
        fprintf(file,
                "load-module module-null-sink sink_name=silent\n"
                "load-module module-native-protocol-unix socket=%s/native auth-anonymous=1\n"
                "set-default-sink silent\n",
                root_.path().c_str());
        fclose(file);
        // --start returns once the server is ready. The server refuses to start while a client
        // address is set, so its own command has none, and while another one holds its name on
        // the session bus, which tests running side by side share (or find through the display):
        // it is kept off the bus.
        started_ = std::system((kServerEnvironment + environment_ + "pulseaudio -n -F '" + script +
                                "' --exit-idle-time=-1 --start --log-target=stderr 2>/dev/null").c_str()) == 0;
    }
    ~PrivateSoundServer() {
        if (!player_.empty()) run("kill " + player_);
        if (started_) std::system((kServerEnvironment + environment_ + "pulseaudio --kill").c_str());
    }
    PrivateSoundServer(const PrivateSoundServer&) = delete;
    PrivateSoundServer& operator=(const PrivateSoundServer&) = delete;

    bool started() const { return started_; }
    std::string address() const { return "unix:" + root_.path() + "/native"; }
    bool run(const std::string& command) {
        return std::system((environment_ + "PULSE_SERVER='" + address() + "' " + command).c_str()) == 0;
    }
    // Another process plays silence until the server ends.
    void startPlayer() {
        const std::string command = environment_ + "PULSE_SERVER='" + address() +
                                    "' sh -c 'pacat --playback /dev/zero >/dev/null 2>&1 & echo $!'";
        if (FILE* pipe = popen(command.c_str(), "r")) {
            char buffer[64];
            if (fgets(buffer, sizeof buffer, pipe) != nullptr) player_ = buffer;
            pclose(pipe);
        }
        while (!player_.empty() && player_.back() == '\n') player_.pop_back();
    }

private:
    static constexpr const char* kServerEnvironment = "env -u PULSE_SERVER -u DBUS_SESSION_BUS_ADDRESS -u DISPLAY ";

    platform::TemporaryDataRoot root_;
    std::string environment_;
    std::string player_;
    bool started_ = false;
};

}  // namespace soundtest
