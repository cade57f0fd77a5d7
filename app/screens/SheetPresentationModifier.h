#pragma once
// The look of the menu sheet's content: half height where the system offers sheet detents
// (version 16 and later), else a rounded card with a soft shadow on the system background.

#include "platform/ui/declarative/View.h"

namespace app {

platform::declarative::View sheetPresentation(const platform::declarative::View& content);

}  // namespace app
