/*
 * Wraps a function as an operation whose main() calls it; an empty function makes an operation
 * that does nothing.
 */
#include "platform/core/DispatchQueue.h"

namespace platform {

BlockOperation::BlockOperation(std::function<void()> block) : block_(std::move(block)) {}

std::shared_ptr<BlockOperation> BlockOperation::make(std::function<void()> block) {
    return std::make_shared<BlockOperation>(std::move(block));
}

void BlockOperation::main() {
    if (block_) block_();
}

}  // namespace platform
