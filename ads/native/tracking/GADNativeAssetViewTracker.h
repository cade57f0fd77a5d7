#pragma once
// The asset views of one native ad view: which application view shows which asset, clickable
// or not, and what user-interaction setting each view had before the SDK changed it. Views are
// held weakly, so a view that goes away drops out by itself. Main thread only.

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace platform {
class UIView;
}

class GADNativeAssetViewTracker {
public:
    using View = std::shared_ptr<platform::UIView>;
    using WeakView = std::weak_ptr<platform::UIView>;
    // Asset name to view, in registration order.
    using NamedViews = std::vector<std::pair<std::string, View>>;

    // Replaces every registration; saved interaction settings are dropped unrestored.
    void registerClickableAssetViews(const NamedViews& clickable, const NamedViews& nonclickable);
    // Replaces the clickable view of one asset held by the outlet `previous`, which takes the
    // new view; the previous view gets its interaction setting back at once.
    void setClickableAssetView(const View& view, const std::string& assetName, WeakView& previous);

    void configureUserInteractionForAssetView(const View& view);
    void restoreUserInteractionForAssetView(const View& view);
    void configureUserInteractionForAssetViews();
    void restoreUserInteractionForAssetViews();

    // Every live asset view with its name, in registration order.
    NamedViews assetViews() const;
    // The name of a registered view; none for another view.
    std::optional<std::string> assetNameForView(const platform::UIView* view) const;
    const std::set<std::string>& nonclickableAssetNames() const { return nonclickableAssetNames_; }
    NamedViews clickableAssetViews() const;
    NamedViews nonclickableAssetViews() const;
    View adChoicesContentView() const { return adChoicesContentView_.lock(); }
    void setAdChoicesContentView(const View& view) { adChoicesContentView_ = view; }

private:
    struct Entry {
        WeakView view;
        std::string name;
    };
    struct SavedInteraction {
        WeakView view;
        bool enabled;
    };
    static NamedViews live(const std::vector<Entry>& entries);
    static void erase(std::vector<Entry>& entries, const platform::UIView* view, const std::string* name);

    std::vector<Entry> assetViews_;
    std::set<std::string> nonclickableAssetNames_;
    std::vector<Entry> clickableAssetViews_;
    std::vector<Entry> nonclickableAssetViews_;
    std::optional<std::vector<SavedInteraction>> assetViewUserInteractions_;
    WeakView adChoicesContentView_;
};
