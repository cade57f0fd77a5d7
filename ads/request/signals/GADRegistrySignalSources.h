#pragma once
// Sources of the global registry that are no classes of their own: "analytics", "multi_scene",
// "c_form" and "loop".

#include <memory>

class GADSignalSource;

// The analytics identifiers ("zmp_app_id", "zbs_aiid", "zbs_aeid", "apm_id_origin") while the
// application carries an analytics framework, else nothing; on the main queue.
std::shared_ptr<GADSignalSource> GADAnalyticsSignalSource();
// {"multi_scene": whether the application supports multiple scenes}, on the main queue.
std::shared_ptr<GADSignalSource> GADMultipleScenesSignalSource();
// {"consent_form_action_identifier": the application's identifier}, on the main queue.
std::shared_ptr<GADSignalSource> GADConsentFormActionSignalSource();
// "sessions_without_flags", "crashes_without_flags" and "did_reset", read at the first call;
// every call answers that same source, so the values stay fixed for the process.
std::shared_ptr<GADSignalSource> GADPersistentStateSignalSource();
