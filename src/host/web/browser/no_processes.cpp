// A page starts no processes. The C library here declares posix_spawnp without having it; the
// renderer's video capture (which runs ffmpeg) then reports that it cannot start it, as it does on
// a machine without ffmpeg.
#include <errno.h>
#include <spawn.h>

extern "C" int posix_spawnp(pid_t*, const char*, const posix_spawn_file_actions_t*,
                            const posix_spawnattr_t*, char* const[], char* const[]) {
  return ENOSYS;
}
