#include "platform/web/gtk/ProcessProbe.h"

#include <webkit2/webkit2.h>

#include <algorithm>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace platform::web {

namespace {

// Probes by identifier: an answer may come after its probe is gone. Never destroyed: views that
// static objects hold go at exit, after function statics.
std::map<uint64_t, ProcessProbe*>& probes() {
    static auto* all = new std::map<uint64_t, ProcessProbe*>;
    return *all;
}

uint64_t nextIdentifier = 0;
guint roundTimer = 0;

struct Probe {
    uint64_t probe;
    uint64_t serial;
};

}  // namespace

struct ProcessProbeRounds {
    static gboolean onRound(gpointer);
    static void onAnswer(GObject* source, GAsyncResult* result, gpointer data);
};

ProcessProbe::ProcessProbe(WebKitWebView* view, std::function<void(bool answered)> answered)
    : view_(view), answered_(std::move(answered)), identifier_(++nextIdentifier) {
    probes()[identifier_] = this;
}

ProcessProbe::~ProcessProbe() {
    pause();
    probes().erase(identifier_);
}

void ProcessProbe::watch() {
    watching_ = true;
    if (!roundTimer) roundTimer = g_timeout_add_seconds(kProcessProbeRound, &ProcessProbeRounds::onRound, nullptr);
}

void ProcessProbe::pause() {
    watching_ = false;
    awaited_ = 0;
    const bool anyWatching =
        std::any_of(probes().begin(), probes().end(), [](const auto& entry) { return entry.second->watching_; });
    if (!anyWatching && roundTimer) {
        g_source_remove(roundTimer);
        roundTimer = 0;
    }
}

bool ProcessProbe::roundsRunning() { return roundTimer != 0; }

gboolean ProcessProbeRounds::onRound(gpointer) {
    std::vector<uint64_t> watched;
    for (const auto& [identifier, probe] : probes()) {
        if (probe->watching_) watched.push_back(identifier);
    }
    // What a probe reports may end other probes.
    for (uint64_t identifier : watched) {
        auto found = probes().find(identifier);
        if (found == probes().end() || !found->second->watching_) continue;
        ProcessProbe& probe = *found->second;
        if (probe.awaited_) {
            probe.answered_(false);
        } else {
            probe.probe();
        }
    }
    return G_SOURCE_CONTINUE;
}

void ProcessProbe::probe() {
    awaited_ = ++sent_;
    // The page's own world: no world of ours is made in the page for it, and a literal is all
    // that runs there.
    webkit_web_view_evaluate_javascript(view_, "0", -1, nullptr, nullptr, nullptr, &ProcessProbeRounds::onAnswer,
                                        new Probe{identifier_, awaited_});
}

void ProcessProbeRounds::onAnswer(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<Probe> sent(static_cast<Probe*>(data));
    GError* error = nullptr;
    // An error is an answer too: the process ran the script's turn (a page with scripts off).
    if (JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error)) {
        g_object_unref(value);
    }
    if (error) g_error_free(error);
    auto found = probes().find(sent->probe);
    if (found == probes().end() || found->second->awaited_ != sent->serial) return;
    ProcessProbe& probe = *found->second;
    probe.awaited_ = 0;
    probe.answered_(true);
}

}  // namespace platform::web
