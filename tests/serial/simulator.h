// bahnsim, the device simulator, as a child process of a test: its script, the device it
// names, and the frames it received.
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/serial/lapsource.h"
#include "tests/support/zvtest.h"

extern char** environ;

namespace zvtest {

// bahnsim as a child process; its log lines are collected as they come.
class Simulator {
 public:
  Simulator(const TempDir& dir, std::vector<std::string> args, const std::string& script) {
    std::string scriptPath = dir.root() + "/sim.script";
    writeFile(scriptPath, script);
    args.insert(args.begin(), programPath("bahnsim"));
    args.push_back("--script");
    args.push_back(scriptPath);
    int out[2];
    EXPECT_EQ(pipe(out), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    EXPECT_EQ(posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    fd_ = out[0];
    fcntl(fd_, F_SETFL, O_NONBLOCK);
  }
  ~Simulator() {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    close(fd_);
  }
  // Reads what the simulator logged so far.
  void collect() {
    char buffer[4096];
    ssize_t n;
    while ((n = read(fd_, buffer, sizeof buffer)) > 0)
      partial_.append(buffer, static_cast<std::size_t>(n));
    std::size_t nl;
    while ((nl = partial_.find('\n')) != std::string::npos) {
      lines.push_back(partial_.substr(0, nl));
      partial_.erase(0, nl + 1);
    }
  }
  // The value of ZV_LAPSOURCE the simulator printed ("" when it named none in 5 s).
  std::string sourceText() {
    for (int i = 0; i < 5000; ++i) {
      collect();
      for (const std::string& l : lines)
        if (l.rfind("ZV_LAPSOURCE=", 0) == 0) return l.substr(13);
      usleep(1000);
    }
    ADD_FAILURE() << "bahnsim named no device";
    return "";
  }
  // The device as ZV_LAPSOURCE names it.
  plat::LapSourceChoice source() {
    for (int i = 0; i < 5000; ++i) {
      collect();
      for (const std::string& l : lines) {
        if (l.rfind("ZV_LAPSOURCE=", 0) != 0) continue;
        plat::LapSourceChoice chosen;
        std::string error;
        EXPECT_TRUE(plat::parseLapSourceChoice(l.substr(13), chosen, error)) << l;
        return chosen;
      }
      usleep(1000);
    }
    ADD_FAILURE() << "bahnsim named no device";
    return {};
  }
  // The frames received ("RX ..." lines), in order.
  std::vector<std::string> received() {
    collect();
    std::vector<std::string> rx;
    for (const std::string& l : lines)
      if (l.rfind("RX ", 0) == 0) rx.push_back(l.substr(3));
    return rx;
  }
  std::vector<std::string> lines;

 private:
  pid_t pid_ = -1;
  int fd_ = -1;
  std::string partial_;
};

}  // namespace zvtest
