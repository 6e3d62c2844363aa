/*
 * Runs the server program as a child process and speaks HTTP to it. The constructor forks, sends
 * the child's standard error to the log file and reads that file until the line naming both ports
 * appears; tests then pass port() or metricsPort() to request(). Each request opens a fresh
 * connection and reports a failure as status 0 rather than throwing. The end of the child is
 * recorded once in status_, which exited() fills and the destructor consults, so a test calls
 * exited() before it reads status().
 */
#pragma once
// The intake server as the tests run it: the real program on loopback ports it chooses itself, its
// standard error in a file, stopped with SIGTERM (or killed) at the end; and a small HTTP client on
// Boost.Beast.

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace qelvane::serve::testing {

namespace http = boost::beast::http;
using tcp = boost::asio::ip::tcp;

class ServerProcess {
  public:
    ServerProcess(const std::vector<std::string>& arguments, const std::filesystem::path& log) : log_(log) {
        // Port 0 lets the system pick free ports, so servers can run side by side; the real
        // numbers come from the log.
        std::vector<std::string> all = {QELVANE_SERVE_PROGRAM, "--listen", "127.0.0.1:0", "--metrics",
                                        "127.0.0.1:0"};
        all.insert(all.end(), arguments.begin(), arguments.end());
        pid_ = ::fork();
        if (pid_ == 0) {
            // The descriptor made by dup2() does not inherit O_CLOEXEC, so standard error survives
            // the exec while fd itself is closed. O_TRUNC drops the ports of an earlier run, which
            // would otherwise be matched.
            const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
            ::dup2(fd, 2);
            // The pointers refer to the strings in `all`, which must stay unchanged until the
            // exec; the list ends with a null pointer as execv requires.
            std::vector<char*> argv;
            for (std::string& a : all) {
                argv.push_back(a.data());
            }
            argv.push_back(nullptr);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        // The program names its ports once it listens.
        const std::regex ports(R"(在 127\.0\.0\.1:(\d+) 收件，/metrics 在 127\.0\.0\.1:(\d+))");
        // Up to 300 rounds of 50 ms, about 15 s. The wait in exited() serves as the pause and also
        // notices a child that has ended, so a refused argument fails at once with the log in the
        // exception.
        for (int i = 0; i < 300; ++i) {
            std::smatch m;
            const std::string text = log_text();
            if (std::regex_search(text, m, ports)) {
                port_ = static_cast<unsigned short>(std::stoi(m[1]));
                metricsPort_ = static_cast<unsigned short>(std::stoi(m[2]));
                return;
            }
            if (exited(std::chrono::milliseconds(50))) {
                break;
            }
        }
        throw std::runtime_error("the server did not start: " + log_text());
    }
    ~ServerProcess() {
        // An empty status_ means the child has not been reaped. Once it has, its number may belong
        // to another process and must not be killed. The waitpid() after the kill leaves no
        // zombie.
        if (!status_) {
            ::kill(pid_, SIGKILL);
            int status = 0;
            ::waitpid(pid_, &status, 0);
        }
    }
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    unsigned short port() const { return port_; }
    unsigned short metricsPort() const { return metricsPort_; }
    pid_t pid() const { return pid_; }
    void signal(int number) const { ::kill(pid_, number); }

    // Whether the program ended within the time; its exit status then in status().
    bool exited(std::chrono::milliseconds within) {
        const auto end = std::chrono::steady_clock::now() + within;
        while (!status_) {
            int status = 0;
            // A child can be reaped just once, so the result is kept at once and later calls
            // answer from status_. The child is looked at before the clock, so even a time of zero
            // makes one check.
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                status_ = status;
                break;
            }
            if (std::chrono::steady_clock::now() >= end) {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    }
    std::optional<int> status() const { return status_; }

    // Reads the whole file anew on each call, as the child keeps writing to it. A file not yet
    // created gives an empty text.
    std::string log_text() const {
        std::ifstream in(log_);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

  private:
    std::filesystem::path log_;
    pid_t pid_ = -1;
    unsigned short port_ = 0, metricsPort_ = 0;
    // The raw value from waitpid(), to be read with WIFEXITED and its relatives; empty until the
    // child is reaped.
    std::optional<int> status_;
};

struct Answer {
    int status = 0;
    std::string body;
    http::fields headers;
    // Names match without regard to case. A missing header and one with an empty value both give
    // an empty string.
    std::string header(const std::string& name) const {
        const auto it = headers.find(name);
        return it == headers.end() ? std::string() : std::string(it->value());
    }
};

// One request on a connection of its own; status 0 when the connection failed.
inline Answer request(unsigned short port, http::verb method, const std::string& target,
                      const std::string& body = {},
                      const std::vector<std::pair<std::string, std::string>>& headers = {}) {
    boost::asio::io_context io;
    boost::beast::tcp_stream stream(io);
    Answer answer;
    boost::system::error_code error;
    stream.expires_after(std::chrono::seconds(30));
    stream.connect(tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), port), error);
    if (error) {
        return answer;
    }
    http::request<http::string_body> message(method, target, 11);
    message.set(http::field::host, "127.0.0.1");
    for (const auto& [name, value] : headers) {
        message.set(name, value);
    }
    message.body() = body;
    // Sets Content-Length, for a POST even when the body is empty (then 0); a GET without a body
    // goes out without one.
    if (method == http::verb::post || !body.empty()) {
        message.prepare_payload();
    }
    http::write(stream, message, error);
    if (error) {
        return answer;
    }
    boost::beast::flat_buffer buffer;
    http::response_parser<http::string_body> parser;
    // 64 << 20 is 67108864 bytes. A longer answer becomes a read error, and so status 0.
    parser.body_limit(64 << 20);
    // The answer to HEAD may state a length but carries no body; without this the read would wait
    // for bytes that never come.
    parser.skip(method == http::verb::head);
    http::read(stream, buffer, parser, error);
    if (error) {
        return answer;
    }
    http::response<http::string_body> response = parser.release();
    // Set after the whole answer has been read, so one broken off in the middle still shows as 0.
    answer.status = static_cast<int>(response.result_int());
    answer.body = response.body();
    for (const auto& field : response.base()) {
        // insert() keeps repeated headers side by side, where set() would leave the last one.
        answer.headers.insert(field.name_string(), field.value());
    }
    return answer;
}

// A multipart/form-data body with one file field, as a browser sends it.
inline std::string multipartBody(const std::string& boundary, const std::string& bytes,
                                 const std::string& field = "file") {
    // A text field comes first, so the receiver has to find the file by its field name. The line
    // break before each boundary belongs to the boundary, not to the bytes, and the boundary must
    // not occur in them.
    return "--" + boundary + "\r\nContent-Disposition: form-data; name=\"note\"\r\n\r\nhello\r\n--" +
           boundary + "\r\nContent-Disposition: form-data; name=\"" + field +
           "\"; filename=\"expert.si\"\r\nContent-Type: application/octet-stream\r\n\r\n" + bytes + "\r\n--" +
           boundary + "--\r\n";
}

}  // namespace qelvane::serve::testing
