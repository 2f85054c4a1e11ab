/*
 * Starts a child process and exchanges text lines with it over two pipes. The constructor spawns
 * the child, so a caller checks started() before anything else. send writes to in_, while readLine
 * gathers bytes from out_ in buffer_ and hands them out line by line, in the order they came. wait
 * collects the exit status and sets reaped_, which tells sendSignal and the destructor whether the
 * pid may still be used.
 */
#pragma once
// The real program spawned with its stdin and stdout on pipes (stderr to a file), as the
// automation protocol drives it: one request line in, one answer line out. SDL runs on the
// offscreen and dummy drivers whatever the calling environment says.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

extern char** environ;

namespace e2etest {

inline const std::string kProgram = std::string(AP_BINARY_DIR) + "/bin/animal-puzzle";

class ProgramPipes {
  public:
    explicit ProgramPipes(std::vector<std::string> args,
                          const std::string& stderrPath = "/dev/null") {
        int in[2], out[2];
        if (pipe(in) != 0 || pipe(out) != 0) return;
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_adddup2(&fa, in[0], 0);
        posix_spawn_file_actions_adddup2(&fa, out[1], 1);
        posix_spawn_file_actions_addopen(&fa, 2, stderrPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        // The child drops its copies of the parent's ends. If it kept the write end of its own
        // stdin, closeInput would never give it an end of input.
        posix_spawn_file_actions_addclose(&fa, in[1]);
        posix_spawn_file_actions_addclose(&fa, out[0]);
        // argv points into these strings, so the insertion, which moves them, comes before the
        // pointers are taken.
        args.insert(args.begin(), kProgram);
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        std::vector<std::string> envs = {"SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy"};
        for (char** e = environ; *e; ++e)
            if (std::strncmp(*e, "SDL_", 4) != 0) envs.push_back(*e);
        std::vector<char*> envp;
        for (std::string& e : envs) envp.push_back(e.data());
        envp.push_back(nullptr);
        if (posix_spawn(&pid_, kProgram.c_str(), &fa, nullptr, argv.data(), envp.data()) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&fa);
        // With the parent's copy of the write end closed, read reports end of output once the
        // child has gone.
        close(in[0]);
        close(out[1]);
        in_ = in[1];
        out_ = out[0];
        // Holds for the whole test process: a write to an ended child then fails and send returns
        // false, instead of the signal killing the tests.
        signal(SIGPIPE, SIG_IGN);
    }
    ~ProgramPipes() {
        closeInput();
        if (out_ >= 0) close(out_);
        if (pid_ > 0 && !reaped_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    ProgramPipes(const ProgramPipes&) = delete;
    ProgramPipes& operator=(const ProgramPipes&) = delete;

    bool started() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }
    void sendSignal(int sig) {
        if (pid_ > 0 && !reaped_) ::kill(pid_, sig);
    }

    // One request line; false when it could not all be written.
    bool send(const std::string& line) {
        const std::string l = line + "\n";
        return write(in_, l.data(), l.size()) == ssize_t(l.size());
    }
    void closeInput() {
        if (in_ >= 0) close(in_);
        in_ = -1;
    }
    // One answer line; empty on timeout or end of output.
    std::string readLine(int timeoutMs = 30000) {
        // One deadline covers all rounds of the loop: with 20000 ms, bytes without a newline after
        // 15 s leave 5 s for the rest.
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (true) {
            const size_t nl = buffer_.find('\n');
            if (nl != std::string::npos) {
                std::string line = buffer_.substr(0, nl);
                // One read may bring several answers: from "a\nb\n" this call returns "a", and
                // "b\n" stays for the next, which finds it without polling.
                buffer_.erase(0, nl + 1);
                lines_.push_back(line);
                return line;
            }
            const int left = int(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     deadline - std::chrono::steady_clock::now())
                                     .count());
            if (left <= 0) return "";
            pollfd p{out_, POLLIN, 0};
            if (poll(&p, 1, left) <= 0) return "";
            char buf[65536];
            const ssize_t n = read(out_, buf, sizeof buf);
            if (n <= 0) return "";
            buffer_.append(buf, size_t(n));
        }
    }
    // Exit status, or -1 when it did not end in time.
    int wait(int timeoutMs = 30000) {
        for (int waited = 0; waited < timeoutMs; waited += 10) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                reaped_ = true;
                // An end by signal maps to 128 plus its number, so SIGKILL (9) gives 137 and can't
                // pass for a clean 0.
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            usleep(10000);
        }
        return -1;
    }
    // Every answer line read so far.
    const std::vector<std::string>& lines() const { return lines_; }

  private:
    pid_t pid_ = -1;
    int in_ = -1, out_ = -1;
    bool reaped_ = false;
    std::string buffer_;
    std::vector<std::string> lines_;
};

}  // namespace e2etest
