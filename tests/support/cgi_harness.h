// Runs a built program the way a web server runs a CGI back-end: a chosen
// environment, the request body on standard input, a fresh scratch working
// directory; returns what it wrote and what it left behind.
#pragma once

#include <map>
#include <string>
#include <vector>

struct cgi_request {
    std::string program;                     // path of the executable
    std::vector<std::string> args;           // argv[1] ...
    std::map<std::string, std::string> env;  // the variables it sees; any other CGI variable is unset
    std::string body;                        // standard input
    std::map<std::string, std::string> files;  // placed in the working directory before the run
    // TMPDIR of the program. Empty: a fresh directory that the harness makes
    // and removes. Given: used as it is and left in place.
    std::string tmpdir;
    int timeout_seconds = 120;  // safety net only: the program is killed after this
    // When above 0: SIGTERM is sent after this many seconds, as a server
    // does to a request it stops.
    double terminate_after_seconds = 0;
};

struct cgi_result {
    std::string out;          // standard output
    std::string err;          // standard error
    int exit_status = -1;     // 0..255 after a normal exit, else -1
    int signal = 0;           // signal that ended the program, else 0
    bool timed_out = false;   // killed by the safety net
    std::map<std::string, std::string> files;  // regular files left in the working directory
    std::vector<std::string> temp_files;       // names of the entries left in TMPDIR
    double seconds = 0;       // wall time from start to exit
    double cpu_seconds = 0;   // processor time of the program (user and system)
    // What the sanitizers reported: the contents of their report files, and
    // a line when the program ended with their exit code. A run with a
    // report is a test failure as well.
    std::string sanitizer_report;
};

// A POST of body to the program, with its CONTENT_LENGTH.
inline cgi_request post_request(const std::string& program, const std::string& body) {
    cgi_request req;
    req.program = program;
    req.env["REQUEST_METHOD"] = "POST";
    req.env["CONTENT_LENGTH"] = std::to_string(body.size());
    req.body = body;
    return req;
}

// The exit status the sanitizers end a program with when they report.
constexpr int sanitizer_exit_status = 86;

// Runs the program and waits for it. Besides req.env the program sees
// TMPDIR and the sanitizer and PATH settings of the test process; the
// sanitizers write their reports to files of a scratch directory of their
// own and exit with sanitizer_exit_status, and every report fails the
// running test.
cgi_result run_cgi(const cgi_request& req);

// The regular files of a directory, name to contents.
std::map<std::string, std::string> read_directory_files(const std::string& dir);

// Makes a fresh directory under the test process's TMPDIR (or /tmp).
std::string make_scratch_directory(const char* prefix);
