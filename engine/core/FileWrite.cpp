/*
 * Uses raw descriptors so that each step's result can be checked and its errno put into the
 * message. WriteFileAtomically opens, writes, syncs, closes and renames in that order, and a
 * failure in one of these leaves through a shared lambda; SyncFolder then handles the directory
 * entry. Calls for the same path must not overlap, because they would share one temporary name.
 */
#include "engine/core/FileWrite.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace sandsmash {

namespace {

// A bare name such as "prefs.txt" has an empty parent path, so the current folder is opened
// instead.
bool SyncFolder(const std::string& path) {
    std::string dir = std::filesystem::path(path).parent_path().string();
    if (dir.empty()) dir = ".";
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = ::fsync(fd) == 0 || errno == EINVAL;  // some filesystems cannot sync folders
    ::close(fd);
    return ok;
}

}  // namespace

bool WriteFileAtomically(const std::string& path, const std::string& contents, std::string* error) {
    const std::string temp = path + ".tmp";
    // The error code comes in as an argument because unlink may overwrite errno before the message
    // is built.
    auto fail = [&](const char* step, int err) {
        ::unlink(temp.c_str());
        if (error) *error = "cannot write " + path + ": " + step + " failed (" + std::strerror(err) + ")";
        return false;
    };
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return fail("open", errno);
    const char* data = contents.data();
    size_t left = contents.size();
    // write may take fewer bytes than asked: with 10 left and 4 taken, the pointer moves 4 and 6
    // remain. An interrupted call is retried from the same place.
    while (left > 0) {
        ssize_t n = ::write(fd, data, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A return of zero sets no errno, so it is reported as a full disk.
            int err = n < 0 ? errno : ENOSPC;
            ::close(fd);
            return fail("write", err);
        }
        data += n;
        left -= static_cast<size_t>(n);
    }
    // Must come before the rename, or a power cut could leave the final name on a file whose data
    // never reached the disk.
    if (::fsync(fd) != 0) {
        int err = errno;
        ::close(fd);
        return fail("sync", err);
    }
    // Some filesystems report a failed write only here.
    if (::close(fd) != 0) return fail("close", errno);
    if (::rename(temp.c_str(), path.c_str()) != 0) return fail("rename", errno);
    if (!SyncFolder(path)) {
        // The new file is in place; only its survival across a power cut is unsure.
        if (error) *error = "cannot write " + path + ": folder sync failed (" + std::strerror(errno) + ")";
        return false;
    }
    return true;
}

}  // namespace sandsmash
