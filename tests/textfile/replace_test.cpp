// The one way the suite replaces a file, seen from the writers that use it: text files (the
// race files and the CSV), the live page, the PDF and the PNG.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/files/filereplace.h"
#include "platform/files/textfile.h"
#include "platform/graphics/graphics.h"
#include "platform/graphics/pngwriter.h"
#include "platform/printer/render/pdfwriter.h"
#include "tests/support/zvtest.h"

namespace fs = std::filesystem;
using zvtest::readFile;
using zvtest::TempDir;
using zvtest::writeFile;

namespace {

// The writers as the programs call them, each replacing path with bytes of its own.
struct Writer {
  const char* name;
  std::function<bool(const std::string& path)> write;
};

const std::vector<Writer>& writers() {
  static const uint8_t pixels[gfx::kScreenWidth * gfx::kScreenHeight] = {};
  static const std::vector<Writer> all = {
      {"text",
       [](const std::string& path) {
         plat::TextOutput out;
         if (plat::beginTextOutput(out, path) != 0) return false;
         plat::writeTextLine(out, "neu");
         return plat::commitTextOutput(out) == 0;
       }},
      {"page",
       [](const std::string& path) {
         return plat::replaceFile(path, "<html>", plat::ReplaceSync::Quick) == 0;
       }},
      {"pdf",
       [](const std::string& path) {
         std::string message;
         return plat::writePdfFile("%PDF-neu", path, message);
       }},
      {"png",
       [](const std::string& path) {
         return gfx::writePng(path, pixels, plat::ReplaceSync::Durable);
       }},
  };
  return all;
}

std::vector<std::string> namesIn(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

mode_t modeOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

TEST(FileReplace, NewFilesFollowTheUmaskAndOldFilesKeepTheirModes) {
  struct Case {
    mode_t umask;
    mode_t created;
  };
  const Case cases[] = {{022, 0644}, {077, 0600}, {002, 0664}, {027, 0640}};
  TempDir dir;
  for (const Writer& w : writers()) {
    for (const Case& c : cases) {
      std::string path = dir.file(std::string("neu.") + w.name);
      fs::remove(path);
      mode_t old = umask(c.umask);
      EXPECT_TRUE(w.write(path)) << w.name;
      umask(old);
      EXPECT_EQ(modeOf(path), c.created) << w.name << " with umask 0" << std::oct << c.umask;
    }
    std::string kept = dir.file(std::string("alt.") + w.name);
    writeFile(kept, "alt");
    ASSERT_EQ(chmod(kept.c_str(), 0604), 0);
    mode_t old = umask(077);
    EXPECT_TRUE(w.write(kept)) << w.name;
    umask(old);
    EXPECT_EQ(modeOf(kept), 0604u) << w.name;
    EXPECT_NE(readFile(kept), "alt") << w.name;
  }
}

// Another member of the group plants links in the race folder they share, at the file's own
// name and at the fixed temporary names earlier versions used, pointing at a private file of
// the official and at a file of their own that everybody may write.
TEST(FileReplace, LinksPlantedInASharedFolderAreNeverWrittenThrough) {
  TempDir dir;
  const std::string shared = dir.work() + "/gruppe";
  fs::create_directory(shared);
  // Writable for everybody but not sticky: the kernel's link protection does not apply.
  ASSERT_EQ(chmod(shared.c_str(), 0777), 0);
  const std::string secret = dir.root() + "/privat.txt", bait = shared + "/koeder";
  writeFile(secret, "geheim");
  ASSERT_EQ(chmod(secret.c_str(), 0600), 0);
  const std::vector<std::string> targets = {"rennen.pro", "RENNEN.html", "liste.pdf",
                                            "rennen_alle_kurven.png"};
  zvtest::asOrdinaryUser(dir, [&] {
    writeFile(bait, "");
    ASSERT_EQ(chmod(bait.c_str(), 0666), 0);
    for (std::size_t i = 0; i < targets.size(); ++i) {
      const std::string& link = i % 2 == 0 ? secret : bait;
      fs::create_symlink(link, shared + "/" + targets[i]);
      fs::create_symlink(link, shared + "/." + targets[i] + ".tmp");
      fs::create_symlink(link, shared + "/" + targets[i] + ".tmp");
    }
  });
  const mode_t old = umask(022);
  for (std::size_t i = 0; i < targets.size(); ++i) {
    std::string path = shared + "/" + targets[i];
    EXPECT_TRUE(writers()[i].write(path)) << path;
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(path))) << path;
    // The bait's 0666 is not lent to the new file.
    EXPECT_EQ(modeOf(path), 0644u) << path;
  }
  umask(old);
  EXPECT_EQ(readFile(secret), "geheim");
  EXPECT_EQ(readFile(bait), "");
  for (const std::string& t : targets) {
    EXPECT_TRUE(fs::is_symlink(shared + "/." + t + ".tmp")) << t;
    EXPECT_TRUE(fs::is_symlink(shared + "/" + t + ".tmp")) << t;
  }
}

// The official's own link to a protocol kept elsewhere (on a stick) is written through: the
// file it names is replaced in its own folder, with its permissions, and the link stays. A
// link that names nothing (the stick not plugged in) is replaced by the file, so nothing is
// lost.
TEST(FileReplace, TheUsersOwnLinkIsWrittenThroughToItsFile) {
  TempDir dir;
  const std::string stick = dir.root() + "/stick";
  fs::create_directory(stick);
  writeFile(stick + "/RENNEN.PRO", "alt");
  ASSERT_EQ(chmod((stick + "/RENNEN.PRO").c_str(), 0640), 0);
  const std::string link = dir.work() + "/rennen.pro";
  fs::create_symlink(stick + "/RENNEN.PRO", link);
  ASSERT_EQ(plat::replaceFile(link, "neu", plat::ReplaceSync::Durable), 0);
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(readFile(stick + "/RENNEN.PRO"), "neu");
  EXPECT_EQ(modeOf(stick + "/RENNEN.PRO"), 0640u);
  EXPECT_EQ(namesIn(stick), std::vector<std::string>{"RENNEN.PRO"});

  const std::string dangling = dir.work() + "/weg.pro";
  fs::create_symlink(dir.root() + "/nicht-eingesteckt/WEG.PRO", dangling);
  ASSERT_EQ(plat::replaceFile(dangling, "gerettet", plat::ReplaceSync::Durable), 0);
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dangling)));
  EXPECT_EQ(readFile(dangling), "gerettet");
}

// A child killed (SIGKILL) at every step of a replace leaves the old file or the new one,
// and nothing but the suite's own temporary names, which the next write there removes once
// they are stale. Unnamed temporary files leave nothing at all until they are named.
TEST(FileReplace, KilledAtEveryStepLeavesOldOrNewAndNoForeignLeftovers) {
  const std::string fresh(200000, 'n');
  for (bool named : {false, true}) {
    TempDir dir;
    const std::string path = dir.file("rennen.pro");
    plat::useNamedTempFiles(named);
    writeFile(path, "alt");
    plat::setWriteFaultAt(0);
    ASSERT_EQ(plat::replaceFile(dir.file("probe.pro"), fresh, plat::ReplaceSync::Durable), 0);
    const int steps = plat::writeStepsTaken();
    fs::remove(dir.file("probe.pro"));
    int leftovers = 0;
    for (int step = 1; step <= steps + 1; ++step) {
      writeFile(path, "alt");
      pid_t pid = fork();
      ASSERT_GE(pid, 0);
      if (pid == 0) {
        plat::setWriteFaultAt(step, plat::WriteFault::Kill);
        _exit(plat::replaceFile(path, fresh, plat::ReplaceSync::Durable) == 0 ? 0 : 1);
      }
      int status = 0;
      ASSERT_EQ(waitpid(pid, &status, 0), pid);
      EXPECT_EQ(WIFSIGNALED(status), step <= steps) << "step " << step;
      std::string now = readFile(path);
      EXPECT_TRUE(now == "alt" || now == fresh) << "step " << step << ": " << now.size();
      for (const std::string& name : namesIn(dir.work())) {
        if (name == "rennen.pro") continue;
        EXPECT_TRUE(name.starts_with(".zvtmp") && name.size() == 12) << name;
        EXPECT_TRUE(named || step == steps) << "step " << step << " left " << name;
        ++leftovers;
        auto stale = fs::file_time_type::clock::now() -
                     std::chrono::seconds(plat::kStaleTempFileSeconds + 60);
        fs::last_write_time(dir.file(name), stale);
      }
    }
    EXPECT_GT(leftovers, 0);
    ASSERT_EQ(plat::replaceFile(path, "zuletzt", plat::ReplaceSync::Durable), 0);
    EXPECT_EQ(namesIn(dir.work()), std::vector<std::string>{"rennen.pro"});
  }
  plat::useNamedTempFiles(false);
  plat::setWriteFaultAt(0);
}

TEST(FileReplace, FailuresNameTheirReason) {
  TempDir dir;
  const std::string locked = dir.work() + "/gesperrt";
  fs::create_directory(locked);
  ASSERT_EQ(chmod(locked.c_str(), 0555), 0);
  zvtest::asOrdinaryUser(dir, [&] {
    EXPECT_EQ(plat::replaceFailureText(
                  plat::replaceFile(locked + "/x.pdf", "x", plat::ReplaceSync::Quick)),
              "kein Schreibrecht");
  });
  EXPECT_EQ(plat::replaceFailureText(
                plat::replaceFile(dir.work() + "/fehlt/x.pdf", "x", plat::ReplaceSync::Quick)),
            "Ordner nicht vorhanden");
  EXPECT_EQ(plat::replaceFailureText(plat::replaceFile(locked, "x", plat::ReplaceSync::Quick)),
            "keine gewoehnliche Datei");
  EXPECT_TRUE(fs::is_directory(locked));
}

}  // namespace
