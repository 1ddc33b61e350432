// A rennserver started in a race folder for tests and benchmarks: its own free port
// (ZV_HTTP_PORT=0, the port read back from its first line), stopped with SIGTERM.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace rennservertest {

struct ServerProcess {
  pid_t pid = -1;
  int port = 0;
  std::string outPath;

  // Starts program in folder with the further environment lines ("NAME=value").
  bool start(const std::string& program, const std::string& folder,
             std::vector<std::string> env = {}, std::vector<std::string> args = {}) {
    outPath = folder + "/../rennserver.out";
    std::vector<std::string> envLines{"ZV_HTTP_PORT=0"};
    for (char** e = environ; *e != nullptr; ++e)
      if (std::string(*e).rfind("ZV_HTTP_PORT=", 0) != 0) envLines.push_back(*e);
    for (std::string& e : env) envLines.push_back(e);
    std::vector<char*> envp, argv{const_cast<char*>(program.c_str())};
    for (std::string& e : envLines) envp.push_back(e.data());
    envp.push_back(nullptr);
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    std::string cwd = folder;
    // The folder is the server's current directory: changed in the child only.
    posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return false;
    for (int i = 0; i < 500 && port == 0; ++i) {
      std::ifstream in(outPath);
      std::string word;
      while (in >> word)
        if (word == "Port") {
          in >> port;
          break;
        }
      if (port == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      int status;
      if (port == 0 && waitpid(pid, &status, WNOHANG) == pid) {
        pid = -1;
        return false;
      }
    }
    return port != 0;
  }

  std::string output() const {
    std::ifstream in(outPath);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  // SIGTERM; the exit code, or -1 when it had to be killed.
  int stop() {
    if (pid < 0) return -1;
    kill(pid, SIGTERM);
    int status = 0;
    for (int i = 0; i < 500; ++i) {
      if (waitpid(pid, &status, WNOHANG) == pid) {
        pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    pid = -1;
    return -1;
  }

  ~ServerProcess() { stop(); }
};

}  // namespace rennservertest
