#pragma once

#include "platform/platform_services.h"

#include <memory>

namespace kit {

// The desktop's file selection: the toolkit's open and save dialogs over the
// active window; saving starts in the documents folder.
std::shared_ptr<platform::FileSelector> fileDialogs();

}  // namespace kit
