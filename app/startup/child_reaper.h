// Ends this process's own child processes before it starts again in place of itself: a restart
// keeps the process id, so children left running or unreaped would stay as zombies of the new
// start, which knows nothing of them. Call on the main thread once the shell is gone.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace zanvel::app {

struct ChildProcess {
  pid_t pid = 0;
  std::string name;  // the kernel's short command name
};

// The direct children of this process, as /proc lists them.
std::vector<ChildProcess> child_processes();

// True for the web view's own processes (web content, network, GPU), which end with the shell.
bool is_web_view_process(const ChildProcess& child);

// Waits up to `grace` for the web view processes to end, kills those still running, and reaps
// them and every child that has already ended. Other running children are left as they are.
void reap_children_for_restart(std::chrono::milliseconds grace);

}  // namespace zanvel::app
