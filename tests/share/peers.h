#pragma once

// Real peers for the sharing tests, started and stopped by the tests themselves on 127.0.0.1: the scripts' webhook
// and SMTP servers, a listener that takes connections and never says a word, and a test CA with server certificates
// made by openssl.

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "test_paths.h"

extern char** environ;

namespace share_test {

namespace fs = std::filesystem;

inline std::string read_bytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void write_bytes(const fs::path& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

// A folder of this test program's own, emptied at the start.
inline fs::path scratch_folder(const std::string& name)
{
    const fs::path folder = fs::temp_directory_path() / ("corvalith-" + name + "-" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder;
}

// One of the server scripts in this folder, run by the system's Python (the one that has python3-aiosmtpd) in a
// child process. It prints its port first; it writes what it receives into `out`, emptied first.
class ScriptServer
{
public:
    ScriptServer(const std::string& script, const fs::path& out, std::vector<std::string> options) : _out(out)
    {
        fs::remove_all(out);
        fs::create_directories(out);
        std::vector<std::string> words = {"/usr/bin/python3", CORVALITH_SOURCE_DIR "/tests/share/" + script, "--out",
                                          out.string()};
        words.insert(words.end(), options.begin(), options.end());
        std::vector<char*> argv;
        for (std::string& word : words)
            argv.push_back(word.data());
        argv.push_back(nullptr);

        int pipe_ends[2];
        if (::pipe(pipe_ends) != 0)
            throw std::runtime_error("pipe failed");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, pipe_ends[0]);
        const int failed = posix_spawn(&_pid, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(pipe_ends[1]);
        if (failed) {
            ::close(pipe_ends[0]);
            throw std::runtime_error("could not start " + script);
        }
        std::string line;
        pollfd ready{pipe_ends[0], POLLIN, 0};
        char c = 0;
        while (::poll(&ready, 1, 20000) == 1 && ::read(pipe_ends[0], &c, 1) == 1 && c != '\n')
            line += c;
        ::close(pipe_ends[0]);
        _port = std::atoi(line.c_str());
        if (_port <= 0) {
            stop();
            throw std::runtime_error(script + " did not start (it printed \"" + line + "\")");
        }
    }
    ~ScriptServer() { stop(); }
    ScriptServer(const ScriptServer&) = delete;
    ScriptServer& operator=(const ScriptServer&) = delete;

    int port() const { return _port; }
    const fs::path& out() const { return _out; }

private:
    void stop()
    {
        if (_pid <= 0)
            return;
        ::kill(_pid, SIGTERM);
        int status = 0;
        ::waitpid(_pid, &status, 0);
        _pid = 0;
    }

    fs::path _out;
    pid_t _pid = 0;
    int _port = 0;
};

// A port on 127.0.0.1 where the system completes every connection but nobody ever reads or answers.
class SilentListener
{
public:
    SilentListener()
    {
        _socket = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (_socket < 0 || ::bind(_socket, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            ::listen(_socket, 8) != 0 || ::getsockname(_socket, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            throw std::runtime_error("could not listen on 127.0.0.1");
        _port = ntohs(address.sin_port);
    }
    ~SilentListener() { ::close(_socket); }
    SilentListener(const SilentListener&) = delete;
    SilentListener& operator=(const SilentListener&) = delete;

    int port() const { return _port; }
    // Whether a client has connected since the last call.
    bool connected()
    {
        bool any = false;
        for (int client; (client = ::accept(_socket, nullptr, nullptr)) >= 0; any = true)
            ::close(client);
        return any;
    }

private:
    int _socket = -1;
    int _port = 0;
};

// A port on 127.0.0.1 where nothing listens.
inline int closed_port()
{
    return SilentListener().port();
}

// A test CA and two server certificates it signed: one for localhost and 127.0.0.1, one for another name only.
struct TestCertificates {
    fs::path ca, server_cert, server_key, other_cert, other_key;
};

inline TestCertificates make_certificates(const fs::path& folder)
{
    fs::create_directories(folder);
    const std::string dir = folder.string();
    const std::string key = " -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes";
    const auto leaf = [&](const std::string& name, const std::string& alt_names) {
        std::ofstream(folder / (name + ".ext")) << "subjectAltName=" << alt_names << "\n";
        return "openssl req" + key + " -keyout " + dir + "/" + name + ".key -out " + dir + "/" + name +
               ".csr -subj /CN=" + name + " && openssl x509 -req -in " + dir + "/" + name + ".csr -CA " + dir +
               "/ca.pem -CAkey " + dir + "/ca.key -CAcreateserial -days 2 -out " + dir + "/" + name + ".pem -extfile " +
               dir + "/" + name + ".ext";
    };
    const std::string commands = "(openssl req -x509" + key + " -keyout " + dir + "/ca.key -out " + dir +
                                 "/ca.pem -days 2 -subj '/CN=Corvalith test CA' -addext "
                                 "basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign && " +
                                 leaf("server", "DNS:localhost,IP:127.0.0.1") + " && " +
                                 leaf("other", "DNS:other.example") + ") > " + dir + "/openssl.log 2>&1";
    if (std::system(commands.c_str()) != 0)
        throw std::runtime_error("openssl failed: " + read_bytes(folder / "openssl.log"));
    return {folder / "ca.pem", folder / "server.pem", folder / "server.key", folder / "other.pem",
            folder / "other.key"};
}

} // namespace share_test
