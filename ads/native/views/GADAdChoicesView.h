#pragma once
// The container into which an application lets the SDK put a native ad's AdChoices content
// view. The content keeps its own size and sits centred in this view. Main thread only.

#include <memory>

#include "platform/ui/kit/UIView.h"

class GADAdChoicesView : public platform::UIView {
public:
    using platform::UIView::UIView;

    const std::shared_ptr<platform::UIView>& adChoicesContentView() const { return adChoicesContentView_; }
    // Takes out the previous content when it is still ours; null leaves the container empty.
    void setAdChoicesContentView(const std::shared_ptr<platform::UIView>& view);

    platform::CGSize intrinsicContentSize() const override;
    void layoutSubviews() override;

private:
    std::shared_ptr<platform::UIView> adChoicesContentView_;
};
