#pragma once
// The global signal sources of the registry, by key. Sources of the device, user preferences,
// audio, interface style, battery, scenes, consent form, persistent state and analytics join
// here as they are built.

#include <map>
#include <memory>
#include <string>

class GADSignalSource;

std::map<std::string, std::shared_ptr<GADSignalSource>> GADDefaultSignalSources();
