#pragma once
// How the host writes a user's file so that a failure never leaves half a file
// under the chosen name nor spoils the file already there: the new version is written to a
// temporary file beside it and moved over it only once it is complete and on disk.
#include <string>
#include <string_view>

namespace kx::host {

// Writes `bytes` to a new file in the folder of `path` and only once it is complete and on
// disk moves it over `path`, so a failed write leaves a file already there as it was and
// never leaves half a file under the name. False with the reason in `why`.
bool WriteFileReplacing(const std::string& path, std::string_view bytes,
                        std::string* why = nullptr);

// Creates an empty temporary file ".<name>.XXXXXX" in the folder of `path` and returns it open
// for writing, its name in `temp`; -1 with errno set (and `temp` naming the folder's pattern)
// when it cannot be made.
int CreateReplacement(const std::string& path, std::string& temp);

// Gives the finished temporary file (open as `fd`, closed here) the permissions a new file of
// the user's gets, puts it on disk and moves it over `path` in one step; removes it when any of
// that fails. 0, or the errno of what failed.
int CommitReplacement(int fd, const std::string& temp, const std::string& path);

}  // namespace kx::host
