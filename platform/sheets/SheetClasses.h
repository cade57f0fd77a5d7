#pragma once
// Puts the sheets that code finds by class name into a class registry: "SFSafariViewController"
// (with the class method "initWithURL:", std::shared_ptr<Object>(const URL&), which answers
// nullptr for a URL the browser sheet cannot show), "MFMailComposeViewController",
// "MFMessageComposeViewController" and "SKStoreProductViewController" (made with their
// factories), each a subclass of "UIViewController". A program that wants them found calls
// this once at start; a class left out is simply missing, as on a system without it.

namespace platform {

class ClassRegistry;

void registerSheetClasses(ClassRegistry& registry);

}  // namespace platform
