#pragma once
// Deletes folder trees on a thread of its own, so that a finished build hands the new site to the
// user without waiting for the old one's deletion. One queue per process, worked in order.
#include <filesystem>
#include <functional>
#include <string>

#include "core/file_ops.h"

namespace fendril {

// Queues the deletion of `path` through `files` (which must outlive it); a failure is handed to
// `on_failure` with the error's text, on the removal thread.
void remove_tree_in_background(std::filesystem::path path, core::FileOps& files,
                               std::function<void(const std::string&)> on_failure);
// Returns once every deletion queued so far has ended. The process also waits for them when it
// exits, so nothing queued is left half-deleted by a normal exit.
void wait_for_background_removals();

}  // namespace fendril
