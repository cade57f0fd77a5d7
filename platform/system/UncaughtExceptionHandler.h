#pragma once
// The handler that sees a platform::Exception nobody caught, just before the process ends.
//
// Setting a handler returns nothing and replaces the one before it: a handler that wants the
// earlier one to run keeps getUncaughtExceptionHandler()'s answer and calls it itself. The process
// still ends afterwards: once the handler returns, the terminate handler that was installed before
// the first call of setUncaughtExceptionHandler runs (by default it aborts), also when the handler
// throws (what it throws is dropped). Exceptions of other types never reach the handler; they go
// straight to that earlier terminate handler.
//
// The handler runs on the thread that let the exception escape.

namespace platform {

class Exception;

using UncaughtExceptionHandler = void (*)(const Exception&);

void setUncaughtExceptionHandler(UncaughtExceptionHandler handler);  // nullptr removes it
UncaughtExceptionHandler getUncaughtExceptionHandler();

}  // namespace platform
