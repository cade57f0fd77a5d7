#pragma once
// The text Foundation's `description` gives a value, as developers read it in the SDK's debug
// output: dictionaries as "{\n    key = value;\n}" with keys in order, arrays as "(\n    a,\n
// b\n)", strings bare unless they hold anything but letters, digits and "_$./:" (then quoted,
// with quotes, backslashes and newlines escaped), null as "\"<null>\"", booleans as 1 and 0. With
// an indentation level the nested lines move right by four spaces per level; the first line
// does not, since the caller places it.

#include <string>

#include "platform/foundation/Value.h"

std::string GADObjectDescription(const platform::Value& value, int indentLevel = 0);
