#pragma once
// Child processes of the renderer: the encoders and the renderers of a video's pieces.
#include <sys/types.h>

#include <string>
#include <vector>

namespace halcyone {

// Starts args[0] (looked up on the PATH) with `args`: standard input from `input` (or
// /dev/null), standard output to /dev/null, standard error appended to `log`, in `directory`
// (or the current one). The child gets SIGTERM when this process ends, however it ends; it stays
// in this process's group, so that the terminal's Ctrl+C reaches it too. The process id, or -1
// with the reason in `error`.
pid_t spawn_process(const std::vector<std::string>& args, int input, const std::string& log,
                    std::string& error, const std::string& directory = {});

// Waits for the process; its exit status, or -1 when it did not exit normally.
int wait_for(pid_t pid);

// The last line a process wrote to its log, to say why it failed.
std::string last_line_of(const std::string& path);

}  // namespace halcyone
