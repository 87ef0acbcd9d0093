#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

extern char** environ;

namespace koralind::engine::test {

// A peer program in a process of its own, spoken to one line at a time: each command gets one
// line back holding a number. Started with posix_spawn, because a forked child would share this
// process's open file descriptions and with them its locks.
class PeerProcess {
public:
    explicit PeerProcess(const char* programPath) {
        int toPeer[2];
        int fromPeer[2];
        if (::pipe2(toPeer, O_CLOEXEC) != 0) return;
        if (::pipe2(fromPeer, O_CLOEXEC) != 0) {
            ::close(toPeer[0]);
            ::close(toPeer[1]);
            return;
        }
        posix_spawn_file_actions_t actions;
        ::posix_spawn_file_actions_init(&actions);
        ::posix_spawn_file_actions_adddup2(&actions, toPeer[0], STDIN_FILENO);
        ::posix_spawn_file_actions_adddup2(&actions, fromPeer[1], STDOUT_FILENO);
        std::string program = programPath;
        char* arguments[] = {program.data(), nullptr};
        if (::posix_spawn(&pid_, program.c_str(), &actions, nullptr, arguments, environ) != 0)
            pid_ = -1;
        ::posix_spawn_file_actions_destroy(&actions);
        ::close(toPeer[0]);
        ::close(fromPeer[1]);
        commands_ = toPeer[1];
        answers_ = ::fdopen(fromPeer[0], "r");
    }

    ~PeerProcess() { Quit(); }
    PeerProcess(const PeerProcess&) = delete;
    PeerProcess& operator=(const PeerProcess&) = delete;

    bool Started() const { return pid_ > 0 && answers_ != nullptr; }

    // Sends one command and returns the peer's answer; kGone when the peer is gone.
    int Ask(const std::string& command) {
        if (!Send(command)) return kGone;
        const std::optional<std::string> answer = ReadLine();
        return answer ? std::atoi(answer->c_str()) : kGone;
    }

    // Sends one line without waiting for an answer; false when the peer is gone.
    bool Send(const std::string& line) {
        const std::string text = line + "\n";
        return ::write(commands_, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    }

    // The peer's next line, without its end; nothing when the peer is gone.
    std::optional<std::string> ReadLine() {
        char line[64] = {};
        if (std::fgets(line, sizeof line, answers_) == nullptr) return std::nullopt;
        std::string text = line;
        if (!text.empty() && text.back() == '\n') text.pop_back();
        return text;
    }

    // Closes the peer's input and waits for it to end, which releases all it holds.
    void Quit() {
        if (commands_ >= 0) ::close(commands_);
        commands_ = -1;
        if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
        if (answers_ != nullptr) std::fclose(answers_);
        answers_ = nullptr;
    }

    static constexpr int kGone = -1000;

private:
    pid_t pid_ = -1;
    int commands_ = -1;
    FILE* answers_ = nullptr;
};

}  // namespace koralind::engine::test
