#include "platform.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <unistd.h>
#include <vector>

long cpu_clock_ms()
{
    // The processor clock counts CLOCKS_PER_SEC ticks a second; limits and
    // logs are in milliseconds.
    return static_cast<long>(static_cast<long long>(clock()) * 1000 / CLOCKS_PER_SEC);
}

std::string local_date_text()
{
    time_t now = time(nullptr);
    struct tm local;
    char text[32];
    if (localtime_r(&now, &local) == nullptr || asctime_r(&local, text) == nullptr)
        return std::string(19, '?');
    return std::string(text, std::min<size_t>(19, strlen(text)));
}

namespace {

// Names of the temporary files this process created and has not removed.
// Kept on the heap for the whole run so the exit handler never sees it
// destroyed.
std::vector<std::string>& temp_registry()
{
    static auto* names = new std::vector<std::string>;
    return *names;
}

void remove_temp_files_at_exit()
{
    remove_temp_files();
}

}  // namespace

FILE* create_temp_file(std::string& path)
{
    static bool handler_installed = false;
    if (!handler_installed) {
        atexit(remove_temp_files_at_exit);
        handler_installed = true;
    }

    const char* dir = getenv("TMPDIR");
    if (dir == nullptr || *dir == '\0')
        dir = "/tmp";
    std::string name = std::string(dir) + "/vexoXXXXXX";
    std::vector<char> buf(name.begin(), name.end());
    buf.push_back('\0');

    int fd = mkstemp(buf.data());
    if (fd < 0) {
        fprintf(stderr, "Could not create a temporary file in %s: %s\n", dir, strerror(errno));
        return nullptr;
    }
    path.assign(buf.data());
    temp_registry().push_back(path);

    FILE* file = fdopen(fd, "w+");
    if (file == nullptr) {
        fprintf(stderr, "Could not open temporary file %s: %s\n", path.c_str(), strerror(errno));
        close(fd);
        remove_temp_file(path);
        return nullptr;
    }
    return file;
}

void remove_temp_file(const std::string& path)
{
    auto& names = temp_registry();
    auto it = std::find(names.begin(), names.end(), path);
    if (it == names.end())
        return;
    unlink(path.c_str());
    names.erase(it);
}

void remove_temp_files()
{
    auto& names = temp_registry();
    for (const std::string& name : names)
        unlink(name.c_str());
    names.clear();
}

bool reopen_error_file(const char* mode)
{
    // freopen would lose standard error for good when it fails, so the file
    // is opened first and then put in its place.
    FILE* file = fopen("kora.error", mode);
    if (file == nullptr)
        return false;
    fflush(stderr);
    bool ok = dup2(fileno(file), STDERR_FILENO) >= 0;
    fclose(file);
    return ok;
}
