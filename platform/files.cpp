// files.cpp -- DOS file names on a host file system: backslashes, drive
// letters from --mount, names matched without regard to case, and saves that
// replace the old file in one rename.
#include <array>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/bytes.h"
#include "platform/files.h"
#include "platform/host.h"
#include "platform/host_options.h"
#include "platform/posix.h"

namespace {

// Drive letters A..Z named by host_set_mount; the others are those of
// --mount ("" names nothing).
std::array<std::string, 26> mounts;

const std::string& drive_folder(char letter) {
    int d = ascii_lower(letter) - 'a';
    return mounts[d].empty() ? host_options().mounts[d] : mounts[d];
}

bool same_name(const std::string& a, const char* b) {
    size_t i = 0;
    for (; i < a.size() && b[i] != 0; ++i)
        if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
    return i == a.size() && b[i] == 0;
}

bool exists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

bool is_directory(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string join(const std::string& folder, const std::string& part) {
    if (folder.empty()) return part;
    if (folder.back() == '/') return folder + part;
    return folder + "/" + part;
}

// The entry of `folder` that is `name` without regard to case: the exact
// spelling when it exists, else the first match in byte order (so that the
// choice does not depend on the order the directory lists), else `name`
// itself (a new file takes the name as given).
std::string match_component(const std::string& folder, const std::string& name) {
    if (exists(join(folder, name))) return name;
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (dir == nullptr) return name;
    std::string best;
    while (const dirent* entry = ::readdir(dir)) {
        if (same_name(name, entry->d_name) && (best.empty() || best > entry->d_name))
            best = entry->d_name;
    }
    ::closedir(dir);
    return best.empty() ? name : best;
}

// Resolves a DOS name to a host path; false when it names a drive that is not
// mounted.
bool resolve(const char* dos_name, std::string& out) {
    std::string name = dos_name != nullptr ? dos_name : "";
    for (char& c : name)
        if (c == '\\') c = '/';

    // The start is taken as it stands: a mount folder, the root, or the
    // current folder (""). "C:NAME" and "C:\NAME" both mean NAME in the
    // folder mounted as C:.
    std::string path;
    size_t pos = 0;
    if (name.size() >= 2 && name[1] == ':' &&
        ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z'))) {
        path = drive_folder(name[0]);
        if (path.empty()) return false;
        pos = 2;
    } else if (!name.empty() && name[0] == '/') {
        path = "/";
    }

    // Each component is matched in the folder found so far; once a folder
    // does not exist, the rest is spelled as given.
    bool folder_exists = true;
    while (pos < name.size()) {
        size_t end = name.find('/', pos);
        if (end == std::string::npos) end = name.size();
        std::string part = name.substr(pos, end - pos);
        pos = end + 1;
        if (part.empty()) continue;
        if (folder_exists && part != "." && part != "..") part = match_component(path, part);
        path = join(path, part);
        if (folder_exists) folder_exists = exists(path);
    }
    out = path.empty() ? "." : path;
    return true;
}

// The file a save replaces: a symbolic link is followed to the file it
// names (which may not exist yet), so that the save writes into that file
// and the link stays a link.
std::string link_target(const std::string& path) {
    std::string at = path;
    for (int depth = 0; depth < 40; ++depth) {
        struct stat st;
        if (::lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return at;
        std::array<char, 4096> target{};
        ssize_t n = ::readlink(at.c_str(), target.data(), target.size() - 1);
        if (n <= 0) return at;
        std::string next(target.data(), static_cast<size_t>(n));
        if (next[0] != '/') {
            size_t slash = at.rfind('/');
            if (slash != std::string::npos) next = at.substr(0, slash + 1) + next;
        }
        at = next;
    }
    return at; // a loop of links: the open fails on it
}

// Creates `path` afresh for writing with `perms`: whatever stands there
// that is not a folder (a stale file, a symbolic link) is removed first, and
// the new file is made exclusively, so nothing is written through a link.
// Null (errno set) when it cannot be made.
FILE* create_fresh(const std::string& path, mode_t perms) {
    struct stat st;
    if (::lstat(path.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) {
            errno = EISDIR;
            return nullptr;
        }
        if (::unlink(path.c_str()) != 0) return nullptr;
    }
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, perms);
    if (fd < 0) return nullptr;
    ::fchmod(fd, perms); // exactly these, whatever the umask
    FILE* fp = ::fdopen(fd, "wb");
    if (fp == nullptr) {
        int err = errno;
        ::close(fd);
        ::unlink(path.c_str());
        errno = err;
    }
    return fp;
}

mode_t new_file_perms() {
    mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

// The temporary files of the saves under way, for the signal ending of a
// program that does not poll (host_end_on_signals): fixed buffers, so that
// the signal handler only reads memory and calls unlink.
constexpr size_t LIVE_SAVES = 8;
std::array<std::array<char, 4096>, LIVE_SAVES> live_temps{};

// Holds back the signals of host_end_on_signals for its lifetime, so that a
// temporary file is never made without being in live_temps.
using SignalBlock = PosixQuitSignalBlock;

void live_add(const std::string& temp) {
    if (temp.size() >= live_temps[0].size()) return;
    for (auto& slot : live_temps) {
        if (slot[0] != 0) continue;
        std::memcpy(slot.data(), temp.c_str(), temp.size() + 1);
        return;
    }
}

void live_remove(const std::string& temp) {
    for (auto& slot : live_temps) {
        if (slot[0] != 0 && temp == slot.data()) {
            slot[0] = 0;
        }
    }
}

void remove_live_temps() {
    for (auto& slot : live_temps)
        if (slot[0] != 0) ::unlink(slot.data());
}

} // namespace

void host_discard_unfinished_saves() {
    remove_live_temps();
    for (auto& slot : live_temps) slot[0] = 0;
}

void host_end_on_signals() {
    posix_end_on_quit_signals(remove_live_temps);
}

FILE* host_create_temp(const char* dos_name) {
    std::string path;
    if (!resolve(dos_name, path)) {
        errno = ENOENT;
        return nullptr;
    }
    return create_fresh(path, new_file_perms());
}

namespace {

constexpr char RUN_MARK[] = "~v3-";

// The process id in a name that carries a run's mark: the digits after the
// last mark, up to the end or (a save's temporary file) a dot and six
// characters of mkstemp's. 0 when the name has no such mark.
long run_of(const std::string& name) {
    size_t mark = name.rfind(RUN_MARK);
    if (mark == std::string::npos) return 0;
    size_t at = mark + std::strlen(RUN_MARK), end = at;
    while (end < name.size() && std::isdigit(static_cast<unsigned char>(name[end]))) ++end;
    if (end == at || end - at > 9) return 0;
    bool plain = end == name.size();
    bool save_temp = name[0] == '.' && end + 7 == name.size() && name[end] == '.';
    if (!plain && !save_temp) return 0;
    return std::strtol(name.c_str() + at, nullptr, 10);
}

bool process_alive(long pid) {
    if (pid <= 0) return false;
    if (pid == static_cast<long>(::getpid())) return true;
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

std::string run_suffix() {
    return RUN_MARK + std::to_string(static_cast<long>(::getpid()));
}

} // namespace

std::string host_run_name(const char* dos_name) {
    return std::string(dos_name != nullptr ? dos_name : "") + run_suffix();
}

void host_remove_orphan_temps(const char* dos_folder) {
    std::string folder;
    if (dos_folder == nullptr || dos_folder[0] == 0) {
        folder = ".";
    } else if (!resolve(dos_folder, folder)) {
        return;
    }
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) return;
    std::vector<std::string> gone;
    while (const dirent* entry = ::readdir(dir)) {
        std::string name = entry->d_name;
        long pid = run_of(name);
        if (pid != 0 && !process_alive(pid)) gone.push_back(join(folder, name));
    }
    ::closedir(dir);
    for (const std::string& path : gone) {
        struct stat st;
        // Only files and links: a folder of that name is nobody's temporary.
        if (::lstat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) ::unlink(path.c_str());
    }
}

HostFileLock::~HostFileLock() {
    if (fd >= 0) ::close(fd); // closing drops the lock
    fd = -1;
}

bool host_lock_file(const char* dos_name, HostFileLock& lock, int wait_ms) {
    if (lock.fd >= 0) ::close(lock.fd);
    lock.fd = -1;
    std::string path;
    if (!resolve(dos_name, path)) {
        errno = ENOENT;
        return false;
    }
    int waited_ms = 0;
    for (;;) {
        int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return false;
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            // The holder before may have put a new file in place of the one
            // locked: then the new one is the one to lock.
            struct stat held, now;
            if (::fstat(fd, &held) == 0 && ::stat(path.c_str(), &now) == 0 &&
                held.st_dev == now.st_dev && held.st_ino == now.st_ino) {
                lock.fd = fd;
                return true;
            }
            ::close(fd);
            continue;
        }
        int err = errno;
        ::close(fd);
        if (err != EWOULDBLOCK && err != EINTR) {
            errno = err;
            return false;
        }
        if (waited_ms >= wait_ms) {
            errno = EWOULDBLOCK;
            return false;
        }
        ::usleep(10 * 1000);
        waited_ms += 10;
    }
}

HostFileStamp host_file_stamp(const char* dos_name) {
    HostFileStamp stamp;
    std::string path;
    struct stat st;
    if (!resolve(dos_name, path) || ::stat(path.c_str(), &st) != 0) return stamp;
    stamp.exists = true;
    stamp.device = static_cast<uint64_t>(st.st_dev);
    stamp.inode = static_cast<uint64_t>(st.st_ino);
    stamp.size = static_cast<int64_t>(st.st_size);
    stamp.changed_ns = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return stamp;
}

void host_set_mount(char drive, const char* folder) {
    char d = ascii_lower(drive);
    if (d < 'a' || d > 'z') return;
    std::string f = folder != nullptr ? folder : "";
    while (f.size() > 1 && f.back() == '/') f.pop_back();
    mounts[d - 'a'] = f;
}

FILE* host_fopen(const char* dos_name, const char* mode) {
    std::string path;
    if (!resolve(dos_name, path)) {
        errno = ENOENT;
        return nullptr;
    }
    // DOS cannot open a folder as a file; the host could, for reading.
    if (is_directory(path)) {
        errno = EISDIR;
        return nullptr;
    }
    return std::fopen(path.c_str(), mode);
}

int host_remove(const char* dos_name) {
    std::string path;
    if (!resolve(dos_name, path)) {
        errno = ENOENT;
        return -1;
    }
    return std::remove(path.c_str()) == 0 ? 0 : -1;
}

int host_rename(const char* from, const char* to) {
    std::string from_path, to_path;
    if (!resolve(from, from_path) || !resolve(to, to_path)) {
        errno = ENOENT;
        return -1;
    }
    // rename() replaces an existing target in one step.
    return std::rename(from_path.c_str(), to_path.c_str()) == 0 ? 0 : -1;
}

bool host_file_exists(const char* dos_name) {
    std::string path;
    return resolve(dos_name, path) && exists(path);
}

long host_file_size(const char* dos_name) {
    std::string path;
    if (!resolve(dos_name, path)) return -1;
    struct stat st;
    if (::stat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return -1;
    return static_cast<long>(st.st_size);
}

bool host_same_file(const char* a, const char* b) {
    std::string path_a, path_b;
    if (!resolve(a, path_a) || !resolve(b, path_b)) return false;
    struct stat st_a, st_b;
    if (::stat(path_a.c_str(), &st_a) != 0 || ::stat(path_b.c_str(), &st_b) != 0) return false;
    return st_a.st_dev == st_b.st_dev && st_a.st_ino == st_b.st_ino;
}

std::string host_folder_of(const char* dos_name) {
    std::string path;
    if (!resolve(dos_name, path)) return dos_name != nullptr ? dos_name : "";
    size_t slash = path.rfind('/');
    std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    std::array<char, PATH_MAX> real{};
    if (::realpath(folder.c_str(), real.data()) != nullptr) return real.data();
    return folder;
}

std::string host_path(const char* dos_name) {
    std::string path;
    return resolve(dos_name, path) ? path : std::string();
}

namespace {

// Gives the new file the old one's owner and group, as far as the program
// may (as root, any; otherwise a group of its own); a new file keeps the
// program's.
void keep_owner(int fd, const struct stat& old) {
    if (::fchown(fd, old.st_uid, old.st_gid) != 0) {
        int ignored = ::fchown(fd, static_cast<uid_t>(-1), old.st_gid);
        (void)ignored;
    }
}

bool save_begin_path(std::string path, HostSaveFile& save, bool follow_link) {
    host_save_abort(save); // a record used before starts afresh
    save.final_path.clear();
    save.in_place = false;
    if (path.empty() || is_directory(path)) {
        errno = path.empty() ? ENOENT : EISDIR;
        return false;
    }
    if (follow_link) path = link_target(path);
    // A device or a pipe is no file to put a new file in the place of (a
    // link that is replaced rather than followed is).
    struct stat at;
    const int found = follow_link ? ::stat(path.c_str(), &at) : ::lstat(path.c_str(), &at);
    if (found == 0 && !S_ISREG(at.st_mode) && !S_ISLNK(at.st_mode)) {
        errno = S_ISDIR(at.st_mode) ? EISDIR : EINVAL;
        return false;
    }
    // Renaming over a file would replace it even where writing to it is
    // refused; a file that may not be written is not saved over.
    if (::access(path.c_str(), F_OK) == 0 && ::access(path.c_str(), W_OK) != 0) return false;
    size_t slash = path.rfind('/');
    std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    std::string leaf = slash == std::string::npos ? path : path.substr(slash + 1);
    std::string temp = folder + "." + leaf + run_suffix() + ".XXXXXX";
    std::vector<char> buf(temp.begin(), temp.end());
    buf.push_back(0);
    SignalBlock held;
    int fd = ::mkstemp(buf.data());
    if (fd < 0) return false;

    // mkstemp makes a private file; the saved file keeps the old one's
    // permissions and owner, or gets those of any newly created file.
    struct stat st;
    mode_t perms;
    if (::lstat(path.c_str(), &st) == 0 && !S_ISLNK(st.st_mode)) {
        perms = st.st_mode & 07777;
        keep_owner(fd, st);
        save.in_place = follow_link && S_ISREG(st.st_mode) && st.st_nlink > 1;
    } else {
        perms = new_file_perms();
    }
    ::fchmod(fd, perms); // after the owner: a change of owner clears set-id bits

    FILE* fp = ::fdopen(fd, "wb");
    if (fp == nullptr) {
        ::close(fd);
        ::unlink(buf.data());
        return false;
    }
    save.fp = fp;
    save.final_path = path;
    save.temp_path = buf.data();
    live_add(save.temp_path);
    return true;
}

bool save_begin(const char* dos_name, HostSaveFile& save, bool follow_link) {
    std::string path;
    if (!resolve(dos_name, path)) path.clear();
    return save_begin_path(path, save, follow_link);
}

// Copies the whole of file `from` over file `to` in place (the same file
// stays, with every link to it), cut to the new length: false (errno set)
// when anything failed.
bool copy_over(const std::string& from, const std::string& to) {
    int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return false;
    int out = ::open(to.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW);
    if (out < 0) {
        int err = errno;
        ::close(in);
        errno = err;
        return false;
    }
    std::array<char, 64 * 1024> block;
    bool ok = true;
    off_t length = 0;
    for (;;) {
        ssize_t got = ::read(in, block.data(), block.size());
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            ok = got == 0;
            break;
        }
        for (ssize_t done = 0; ok && done < got;) {
            ssize_t put = ::write(out, block.data() + done, static_cast<size_t>(got - done));
            if (put < 0 && errno == EINTR) continue;
            if (put <= 0) {
                if (put == 0) errno = ENOSPC;
                ok = false;
                break;
            }
            done += put;
        }
        if (!ok) break;
        length += got;
    }
    ok = ok && ::ftruncate(out, length) == 0 && ::fsync(out) == 0;
    int err = errno;
    ::close(in);
    if (::close(out) != 0)
        ok = false;
    else
        errno = err;
    return ok;
}

// Puts the finished new contents of a file with several hard links in place:
// a copy of the old contents is made beside it first and written back should
// the copy over fail part-way; it goes once the new contents are all there.
bool commit_in_place(HostSaveFile& save) {
    size_t slash = save.final_path.rfind('/');
    std::string folder =
        slash == std::string::npos ? std::string() : save.final_path.substr(0, slash + 1);
    std::string leaf =
        slash == std::string::npos ? save.final_path : save.final_path.substr(slash + 1);
    std::string backup = folder + "." + leaf + ".v3old";
    {
        FILE* fp = create_fresh(backup, 0600);
        if (fp == nullptr) return false;
        std::fclose(fp);
    }
    if (!copy_over(save.final_path, backup)) {
        int err = errno;
        ::unlink(backup.c_str());
        errno = err;
        return false;
    }
    if (!copy_over(save.temp_path, save.final_path)) {
        int err = errno;
        if (copy_over(backup, save.final_path)) ::unlink(backup.c_str());
        errno = err;
        return false;
    }
    ::unlink(backup.c_str());
    ::unlink(save.temp_path.c_str());
    return true;
}

} // namespace

bool host_save_begin_at(const std::string& host_path, HostSaveFile& save) {
    return save_begin_path(host_path, save, false);
}

bool host_save_begin(const char* dos_name, HostSaveFile& save) {
    return save_begin(dos_name, save, true);
}

bool host_save_begin_replacing(const char* dos_name, HostSaveFile& save) {
    return save_begin(dos_name, save, false);
}

bool host_save_begin_named(const char* dos_name, const char* temp_name, HostSaveFile& save) {
    host_save_abort(save); // a record used before starts afresh
    save.final_path.clear();
    save.in_place = false;
    std::string path, temp;
    if (!resolve(dos_name, path) || !resolve(temp_name, temp) || is_directory(path)) {
        errno = EINVAL;
        return false;
    }
    // Through a link, the rewrite goes beside the file the link names, so
    // that the rename stays on one file system.
    std::string target = link_target(path);
    if (target != path) {
        size_t slash = target.rfind('/');
        size_t temp_slash = temp.rfind('/');
        std::string leaf = temp_slash == std::string::npos ? temp : temp.substr(temp_slash + 1);
        temp = (slash == std::string::npos ? std::string() : target.substr(0, slash + 1)) + leaf;
        path = target;
    }
    if (temp == path || is_directory(temp)) {
        errno = EINVAL;
        return false;
    }
    if (::access(path.c_str(), F_OK) == 0 && ::access(path.c_str(), W_OK) != 0) return false;
    struct stat st;
    mode_t perms = ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : new_file_perms();
    SignalBlock held;
    FILE* fp = create_fresh(temp, perms);
    if (fp == nullptr) return false;
    if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
        keep_owner(fileno(fp), st);
        ::fchmod(fileno(fp), perms);
        save.in_place = st.st_nlink > 1;
    }
    save.fp = fp;
    save.final_path = path;
    save.temp_path = temp;
    live_add(save.temp_path);
    return true;
}

bool host_save_commit(HostSaveFile& save) {
    if (save.fp == nullptr) return false;
    bool ok = std::ferror(save.fp) == 0;
    ok = std::fflush(save.fp) == 0 && ok;
    ok = ::fsync(fileno(save.fp)) == 0 && ok;
    ok = std::fclose(save.fp) == 0 && ok;
    save.fp = nullptr;
    if (ok && save.in_place) {
        ok = commit_in_place(save);
    } else if (ok) {
        ok = std::rename(save.temp_path.c_str(), save.final_path.c_str()) == 0;
    }
    if (!ok) {
        int err = errno;
        host_save_abort(save);
        errno = err;
        return false;
    }
    live_remove(save.temp_path);
    save.temp_path.clear(); // committed: nothing left to discard
    // Make the rename itself durable.
    size_t slash = save.final_path.rfind('/');
    std::string folder = slash == std::string::npos ? "." : save.final_path.substr(0, slash + 1);
    int dfd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return true;
}

void host_save_abort(HostSaveFile& save) {
    const int err = errno; // the reason a save failed outlives its clearing up
    if (save.fp != nullptr) std::fclose(save.fp);
    save.fp = nullptr;
    if (!save.temp_path.empty()) {
        ::unlink(save.temp_path.c_str());
        live_remove(save.temp_path);
    }
    save.temp_path.clear();
    errno = err;
}

bool HostFile::close() {
    bool ok = fp != nullptr && std::fclose(fp) == 0;
    fp = nullptr;
    return ok;
}

HostSaveFile::~HostSaveFile() {
    host_save_abort(*this);
}

namespace {

bool save_bytes(const char* dos_name, std::span<const uint8_t> bytes, bool follow_link) {
    HostSaveFile save;
    if (!save_begin(dos_name, save, follow_link)) return false;
    if (std::fwrite(bytes.data(), 1, bytes.size(), save.fp) != bytes.size()) return false;
    return host_save_commit(save);
}

} // namespace

bool host_save_bytes(const char* dos_name, std::span<const uint8_t> bytes) {
    return save_bytes(dos_name, bytes, true);
}

bool host_save_bytes_replacing(const char* dos_name, std::span<const uint8_t> bytes) {
    return save_bytes(dos_name, bytes, false);
}

std::string host_error_text(int err) {
    return err != 0 ? std::strerror(err) : "unknown error";
}

std::string host_error_short(int err) {
    switch (err) {
    case ENOSPC:
    case EDQUOT:
        return "disk full";
    case EFBIG:
        return "file too large";
    case EROFS:
        return "read-only disk";
    case EACCES:
    case EPERM:
        return "not allowed";
    case ENOENT:
    case ENOTDIR:
        return "no such folder";
    case EISDIR:
        return "a folder";
    case EINVAL:
        return "not a plain file";
    case EIO:
        return "disk error";
    default:
        return host_error_text(err);
    }
}
