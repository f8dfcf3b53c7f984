// Starting a program as posix_spawn does, with the user's own file mode mask put back in the
// child before it executes the program (posix_spawn has no way to set it). The child shares this
// process's memory until its exec (a vfork) and runs only async-signal-safe calls; the calling
// thread waits that long. Safe to call from any thread.
#pragma once

#include <sys/types.h>

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace zanvel::util {

// What the child does before it executes the program, in this order: every signal with a handler
// and those asked for set back to their default action, the caller's signal mask put back (or
// cleared when asked), a process group of its own, a session of its own, the working folder,
// then the descriptor steps in the order they were added.
class SpawnSetup {
 public:
  // `from` becomes descriptor `target`, open across the exec.
  SpawnSetup& dup_to(int from, int target);
  // /dev/null opened with `flags` as descriptor `target`.
  SpawnSetup& null_to(int target, int flags);
  SpawnSetup& default_signal(int signal);
  SpawnSetup& clear_signal_mask();
  SpawnSetup& own_process_group();
  // A session of its own (setsid), apart from this process's terminal and signals.
  SpawnSetup& own_session();
  SpawnSetup& working_folder(std::filesystem::path folder);

  struct Step {
    int from;  // -1 opens /dev/null
    int target;
    int flags;
  };
  const std::vector<Step>& steps() const { return steps_; }
  const std::vector<int>& default_signals() const { return default_signals_; }
  bool clears_signal_mask() const { return clear_mask_; }
  bool has_own_process_group() const { return own_group_; }
  bool has_own_session() const { return own_session_; }
  const std::optional<std::filesystem::path>& folder() const { return folder_; }

 private:
  std::vector<Step> steps_;
  std::vector<int> default_signals_;
  bool clear_mask_ = false;
  bool own_group_ = false;
  bool own_session_ = false;
  std::optional<std::filesystem::path> folder_;
};

// Starts `program` (a path) with `argv` and `envp`; the child's pid, or the errno of the step
// that failed (the exec's included).
std::expected<pid_t, int> spawn_program(const std::string& program, char* const argv[], char* const envp[],
                                        const SpawnSetup& setup = {});

// The same with `name` looked up in the folders of this process's PATH when it holds no slash,
// as posix_spawnp does; ENOENT when no folder has it.
std::expected<pid_t, int> spawn_program_in_path(const std::string& name, char* const argv[], char* const envp[],
                                                const SpawnSetup& setup = {});

}  // namespace zanvel::util
