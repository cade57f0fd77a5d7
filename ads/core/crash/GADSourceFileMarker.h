#pragma once
// Included ahead of every SDK source file (the build passes the file's marker name): the file's
// marker function, which hands back the tag it is given. It opens its file's code, so the file
// that holds a code address is the one whose marker has the highest address at or below it.
#ifdef GAD_SOURCE_FILE_MARKER
extern "C" const char* GAD_SOURCE_FILE_MARKER(const char* tag);
extern "C" [[gnu::noinline, gnu::used]] const char* GAD_SOURCE_FILE_MARKER(const char* tag) {
    return tag;
}
#endif
