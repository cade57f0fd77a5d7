#pragma once
// The global signal sources of the registry, by key. The user preferences and analytics sources
// join here as they are built.

#include <map>
#include <memory>
#include <string>

class GADSignalSource;

std::map<std::string, std::shared_ptr<GADSignalSource>> GADDefaultSignalSources();
