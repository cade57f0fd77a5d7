#pragma once
// An ad view built from one of the SDK's native templates; its template type name is reported
// with the view signals.

#include <string>

#include "platform/ui/kit/UIView.h"

class GADNativeTemplateView : public platform::UIView {
public:
    using platform::UIView::UIView;
    const std::string& getTemplateTypeName() const { return templateTypeName_; }
    void setTemplateTypeName(std::string name) { templateTypeName_ = std::move(name); }

private:
    std::string templateTypeName_;
};
