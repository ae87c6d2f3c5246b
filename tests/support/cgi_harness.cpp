#include "tests/support/cgi_harness.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <algorithm>
#include <fstream>
#include <poll.h>
#include <sstream>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Reports the errno of the call that just failed, so it must come before anything else that may
// set errno.
[[noreturn]] void fail(const std::string& what)
{
    throw std::runtime_error("cgi_harness: " + what + ": " + strerror(errno));
}

// Variables of the test process that the program inherits.
const char* const passed_through[] = {"PATH", "TZ", "ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"};
const char* const sanitizer_variables[] = {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"};

// The programs send standard error to their error file, so a sanitizer
// report on standard error would go unseen: each sanitizer writes to files
// below report_dir instead and ends the program with an exit code of its
// own. The options after the test process's own take precedence.
std::vector<std::string> build_environment(const cgi_request& req, const std::string& tmpdir,
                                           const std::string& report_dir)
{
    std::map<std::string, std::string> vars;
    for (const char* name : passed_through)
        if (const char* value = getenv(name))
            vars[name] = value;
    for (const char* name : sanitizer_variables) {
        std::string& options = vars[name];
        if (!options.empty())
            options += ':';
        options += "log_path=" + report_dir + "/report:exitcode=" + std::to_string(sanitizer_exit_status);
    }
    vars["TMPDIR"] = tmpdir;
    for (const auto& [name, value] : req.env)
        vars[name] = value;
    std::vector<std::string> env;
    for (const auto& [name, value] : vars)
        env.push_back(name + "=" + value);
    return env;
}

// Monotonic time, so that setting the system clock neither moves a deadline nor distorts a
// duration.
double now_seconds()
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// Feeds the body and drains both output pipes until the program closes them;
// kills the program when the deadline passes.
void exchange_with_child(pid_t pid, int in_fd, int out_fd, int err_fd, const std::string& body, int timeout,
                         double terminate_after, cgi_result& res)
{
    size_t written = 0;
    if (body.empty()) {
        close(in_fd);
        in_fd = -1;
    } else {
        fcntl(in_fd, F_SETFL, fcntl(in_fd, F_GETFL) | O_NONBLOCK);
    }
    double deadline = now_seconds() + timeout;
    double terminate_at = terminate_after > 0 ? now_seconds() + terminate_after : 0;
    char buf[65536];
    while (out_fd >= 0 || err_fd >= 0) {
        struct pollfd fds[3];
        int n = 0;
        int in_at = -1, out_at = -1, err_at = -1;
        if (in_fd >= 0) { fds[n] = {in_fd, POLLOUT, 0}; in_at = n++; }
        if (out_fd >= 0) { fds[n] = {out_fd, POLLIN, 0}; out_at = n++; }
        if (err_fd >= 0) { fds[n] = {err_fd, POLLIN, 0}; err_at = n++; }

        double left = deadline - now_seconds();
        if (left <= 0) {
            kill(pid, SIGKILL);
            res.timed_out = true;
            break;
        }
        if (terminate_at > 0) {
            double until = terminate_at - now_seconds();
            if (until <= 0) {
                kill(pid, SIGTERM);
                terminate_at = 0;
            } else {
                left = std::min(left, until);
            }
        }
        int ready = poll(fds, static_cast<nfds_t>(n), static_cast<int>(left * 1000) + 1);
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            fail("poll");
        }
        if (in_at >= 0 && fds[in_at].revents) {
            ssize_t w = write(in_fd, body.data() + written, body.size() - written);
            if (w > 0)
                written += static_cast<size_t>(w);
            // A program that stops reading closes the pipe: the rest of the
            // body is simply not delivered.
            if (written == body.size() || (w < 0 && errno != EAGAIN && errno != EINTR)) {
                close(in_fd);
                in_fd = -1;
            }
        }
        auto drain = [&](int at, int& fd, std::string& into) {
            if (at < 0 || !fds[at].revents)
                return;
            ssize_t r = read(fd, buf, sizeof buf);
            if (r > 0) {
                into.append(buf, static_cast<size_t>(r));
            } else if (r == 0 || (errno != EAGAIN && errno != EINTR)) {
                close(fd);
                fd = -1;
            }
        };
        drain(out_at, out_fd, res.out);
        drain(err_at, err_fd, res.err);
    }
    for (int fd : {in_fd, out_fd, err_fd})
        if (fd >= 0)
            close(fd);
}

}  // namespace

std::string make_scratch_directory(const char* prefix)
{
    const char* base = getenv("TMPDIR");
    if (base == nullptr || *base == '\0')
        base = "/tmp";
    std::string templ = std::string(base) + "/" + prefix + "XXXXXX";
    // mkdtemp replaces the X's in place, so it needs a writable, terminated copy.
    std::vector<char> name(templ.begin(), templ.end());
    name.push_back('\0');
    if (mkdtemp(name.data()) == nullptr)
        fail("mkdtemp " + templ);
    return name.data();
}

std::map<std::string, std::string> read_directory_files(const std::string& dir)
{
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(dir)) {
        if (!entry.is_regular_file())
            continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        files[entry.path().filename().string()] = text.str();
    }
    return files;
}

cgi_result run_cgi(const cgi_request& req)
{
    // A program that exits without reading all of its input must not kill
    // the test with SIGPIPE.
    signal(SIGPIPE, SIG_IGN);

    cgi_result res;
    std::string workdir = make_scratch_directory("cgi-work-");
    bool own_tmpdir = req.tmpdir.empty();
    std::string tmpdir = own_tmpdir ? make_scratch_directory("cgi-tmp-") : req.tmpdir;
    std::string report_dir = make_scratch_directory("cgi-reports-");

    for (const auto& [name, contents] : req.files) {
        std::ofstream out(fs::path(workdir) / name, std::ios::binary);
        out << contents;
    }

    // Everything the child needs is prepared before fork.
    std::vector<std::string> env = build_environment(req, tmpdir, report_dir);
    std::vector<char*> envp;
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> args;
    args.push_back(req.program);
    args.insert(args.end(), req.args.begin(), req.args.end());
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    int in_pipe[2], out_pipe[2], err_pipe[2];
    if (pipe2(in_pipe, O_CLOEXEC) < 0 || pipe2(out_pipe, O_CLOEXEC) < 0 || pipe2(err_pipe, O_CLOEXEC) < 0)
        fail("pipe");

    double started = now_seconds();
    pid_t pid = fork();
    if (pid < 0)
        fail("fork");
    if (pid == 0) {
        signal(SIGPIPE, SIG_DFL);
        if (chdir(workdir.c_str()) < 0)
            _exit(126);
        dup2(in_pipe[0], STDIN_FILENO);
        dup2(out_pipe[1], STDOUT_FILENO);
        dup2(err_pipe[1], STDERR_FILENO);
        execve(argv[0], argv.data(), envp.data());
        static const char msg[] = "cgi_harness: exec failed\n";
        ssize_t ignored = write(STDERR_FILENO, msg, sizeof msg - 1);
        (void)ignored;
        _exit(127);
    }
    close(in_pipe[0]);
    close(out_pipe[1]);
    close(err_pipe[1]);

    exchange_with_child(pid, in_pipe[1], out_pipe[0], err_pipe[0], req.body, req.timeout_seconds,
                        req.terminate_after_seconds, res);

    int status = 0;
    struct rusage usage {};
    while (wait4(pid, &status, 0, &usage) < 0)
        if (errno != EINTR)
            fail("wait4");
    res.seconds = now_seconds() - started;
    auto tv = [](const struct timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6; };
    res.cpu_seconds = tv(usage.ru_utime) + tv(usage.ru_stime);
    if (WIFEXITED(status))
        res.exit_status = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        res.signal = WTERMSIG(status);

    res.files = read_directory_files(workdir);
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(tmpdir, ec))
        res.temp_files.push_back(entry.path().filename().string());
    for (const auto& [name, text] : read_directory_files(report_dir))
        res.sanitizer_report += name + ":\n" + text;
    // UndefinedBehaviorSanitizer beside AddressSanitizer ignores log_path and
    // reports on standard error, which the programs send to "kora.error".
    auto scan = [&](const std::string& where, const std::string& text) {
        for (const char* mark : {"runtime error:", "AddressSanitizer", "LeakSanitizer", "UndefinedBehaviorSanitizer"}) {
            size_t at = text.find(mark);
            if (at == std::string::npos)
                continue;
            size_t from = text.rfind('\n', at);
            from = from == std::string::npos ? 0 : from + 1;
            res.sanitizer_report += where + ":\n" + text.substr(from, 4000) + "\n";
            return;
        }
    };
    scan("standard error", res.err);
    for (const auto& [name, text] : res.files)
        scan(name, text);
    if (res.exit_status == sanitizer_exit_status)
        res.sanitizer_report += "exit status " + std::to_string(sanitizer_exit_status) + " (a sanitizer's)\n";
    if (!res.sanitizer_report.empty())
        ADD_FAILURE() << "sanitizer report from " << req.program << ":\n" << res.sanitizer_report.substr(0, 8000);
    fs::remove_all(report_dir);
    fs::remove_all(workdir);
    if (own_tmpdir)
        fs::remove_all(tmpdir);
    return res;
}
