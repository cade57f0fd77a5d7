// A main queue that always has blocks (a loaded machine) and the loop's other sources take turns:
// GLib dispatches only the most urgent ready priority in a turn, so without turns one side waits
// for as long as the other stays ready.
#include <glib.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "platform/core/DispatchQueue.h"
#include "platform/core/RunLoop.h"

namespace platform {
namespace {

constexpr TimeInterval kBound = 10;

// A GLib source that is ready on every turn and counts how often it ran.
class AlwaysReady {
public:
    explicit AlwaysReady(gint priority) : source_(g_idle_source_new()) {
        g_source_set_priority(source_, priority);
        g_source_set_callback(
            source_,
            [](gpointer count) -> gboolean {
                ++*static_cast<int*>(count);
                return G_SOURCE_CONTINUE;
            },
            &runs_, nullptr);
        g_source_attach(source_, g_main_context_default());
    }
    ~AlwaysReady() {
        g_source_destroy(source_);
        g_source_unref(source_);
    }
    AlwaysReady(const AlwaysReady&) = delete;
    AlwaysReady& operator=(const AlwaysReady&) = delete;
    int runs() const { return runs_; }

private:
    GSource* source_;
    int runs_ = 0;
};

// A main-queue block that posts itself again until stopped, so the queue always has work.
class EndlessBlocks {
public:
    EndlessBlocks() { post(); }
    ~EndlessBlocks() {
        *going_ = false;
        RunLoop::main().pump();  // lets the last posted block see the stop
    }
    EndlessBlocks(const EndlessBlocks&) = delete;
    EndlessBlocks& operator=(const EndlessBlocks&) = delete;
    int runs() const { return *runs_; }

private:
    void post() {
        DispatchQueue::main()->async([this, going = going_, runs = runs_] {
            if (!*going) return;
            ++*runs;
            post();
        });
    }
    std::shared_ptr<bool> going_ = std::make_shared<bool>(true);
    std::shared_ptr<int> runs_ = std::make_shared<int>(0);
};

TEST(MainQueueTurnsTest, ABusyQueueAndASourceOfAnyPriorityBothKeepRunning) {
    struct Case {
        const char* name;
        gint priority;
    };
    // The web engine hands its messages to the main thread at HIGH_IDLE and the toolkit paints
    // just below it: a queue that never stood aside would leave them no turn at all. A source as
    // urgent as the queue, or less, must not starve it either.
    const Case cases[] = {{"default", G_PRIORITY_DEFAULT},
                          {"high idle", G_PRIORITY_HIGH_IDLE},
                          {"redraw", G_PRIORITY_HIGH_IDLE + 20},
                          {"default idle", G_PRIORITY_DEFAULT_IDLE},
                          {"low", G_PRIORITY_LOW}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EndlessBlocks blocks;
        AlwaysReady other(c.priority);
        EXPECT_TRUE(RunLoop::main().runUntil([&] { return blocks.runs() >= 20 && other.runs() >= 20; }, kBound))
            << "queue " << blocks.runs() << ", other source " << other.runs();
    }
}

TEST(MainQueueTurnsTest, APumpStillRunsEveryBlockThatIsReady) {
    // Standing aside must not make a pump return while blocks wait.
    int ran = 0;
    for (int i = 0; i < 3; ++i) {
        DispatchQueue::main()->async([&ran] {
            ++ran;
            DispatchQueue::main()->async([&ran] { ++ran; });
        });
    }
    RunLoop::main().pump();
    EXPECT_EQ(ran, 6);
}

}  // namespace
}  // namespace platform
