#pragma once
// The two steps every writer of a user's file takes so that a failure never leaves half a file
// under the chosen name nor spoils the file already there: the new version is written to a
// temporary file beside it and moved over it only once it is complete and on disk.
#include <string>

namespace kx::host {

// Creates an empty temporary file ".<name>.XXXXXX" in the folder of `path` and returns it open
// for writing, its name in `temp`; -1 with errno set (and `temp` naming the folder's pattern)
// when it cannot be made.
int CreateReplacement(const std::string& path, std::string& temp);

// Gives the finished temporary file (open as `fd`, closed here) the permissions a new file of
// the user's gets, puts it on disk and moves it over `path` in one step; removes it when any of
// that fails. 0, or the errno of what failed.
int CommitReplacement(int fd, const std::string& temp, const std::string& path);

}  // namespace kx::host
