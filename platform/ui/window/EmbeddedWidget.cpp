#include "platform/ui/window/EmbeddedWidget.h"

#include <algorithm>

namespace platform {

namespace {
// Never destroyed: web views held by process-wide objects end during exit, after a static
// registry would already be gone.
std::vector<std::weak_ptr<EmbeddedWidget>>& registry() {
    static auto* widgets = new std::vector<std::weak_ptr<EmbeddedWidget>>();
    return *widgets;
}
}  // namespace

void EmbeddedWidget::add(const std::shared_ptr<EmbeddedWidget>& widget) { registry().push_back(widget); }

void EmbeddedWidget::remove(const EmbeddedWidget& widget) {
    auto& widgets = registry();
    widgets.erase(std::remove_if(widgets.begin(), widgets.end(),
                                 [&](const std::weak_ptr<EmbeddedWidget>& w) {
                                     auto alive = w.lock();
                                     return !alive || alive.get() == &widget;
                                 }),
                  widgets.end());
}

std::vector<std::shared_ptr<EmbeddedWidget>> EmbeddedWidget::all() {
    std::vector<std::shared_ptr<EmbeddedWidget>> alive;
    for (const auto& w : registry())
        if (auto widget = w.lock()) alive.push_back(std::move(widget));
    return alive;
}

}  // namespace platform
