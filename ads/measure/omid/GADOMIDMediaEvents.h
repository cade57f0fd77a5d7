#pragma once
// The playback events of an audio or video session whose media events the library reports
// ("native" media owner). Made before the session starts; events pass only between its start
// and finish, any number of times; values out of range are dropped silently. While playback
// runs it follows the device volume and reports each change.

#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Error.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/Value.h"

class GADOMIDAdSession;

enum class GADOMIDPlayerState : unsigned { Minimized = 0, Collapsed = 1, Normal = 2, Expanded = 3, Fullscreen = 4 };
enum class GADOMIDInteractionType : unsigned { Click = 0, InvitationAccept = 1 };

class GADOMIDMediaEvents : public std::enable_shared_from_this<GADOMIDMediaEvents> {
public:
    // 1505 when the session is missing, already has one, has started or finished; 1504 for
    // another media owner (the attempt still counts).
    static platform::Result<std::shared_ptr<GADOMIDMediaEvents>> make(std::shared_ptr<GADOMIDAdSession> session);
    ~GADOMIDMediaEvents();

    // A positive duration and a volume in [0, 1]; then follows the device volume.
    void start(double duration, double mediaPlayerVolume);
    void firstQuartile();
    void midpoint();
    void thirdQuartile();
    // Both stop following the device volume.
    void complete();
    void skipped();
    void pause();
    void resume();
    void bufferStart();
    void bufferFinish();
    void volumeChange(double mediaPlayerVolume);
    void playerStateChange(GADOMIDPlayerState state);
    void adUserInteraction(GADOMIDInteractionType type);

    void publishEvent(const std::string& name, const std::optional<platform::Value>& parameters, bool requireStart = true);
    static const char* stringFromPlayerState(GADOMIDPlayerState state);
    static const char* stringFromInteractionType(GADOMIDInteractionType type);
    static double deviceVolume();

    void startListeningForDeviceVolumeChanges();
    void stopListeningForDeviceVolumeChanges();
    bool isListeningForDeviceVolume() const { return volumeObservation_.isValid(); }

    const std::shared_ptr<GADOMIDAdSession>& adSession() const { return adSession_; }
    double playerVolume() const { return playerVolume_; }

private:
    explicit GADOMIDMediaEvents(std::shared_ptr<GADOMIDAdSession> session) : adSession_(std::move(session)) {}

    std::shared_ptr<GADOMIDAdSession> adSession_;
    double playerVolume_ = 0;
    platform::KeyValueObservation volumeObservation_;
};
