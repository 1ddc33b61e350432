// A heat printed as a raw job and as a PDF job through a print spooler of the test's own:
// cupsd on a free private port with its folders in a temporary directory, a queue whose
// device is a file. No system service is touched. Skipped only where cupsd cannot start.
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "tests/ergebnis/fixturerace.h"
#include "tests/support/zvtest.h"

namespace {

constexpr const char* kCupsd = "/usr/sbin/cupsd";
constexpr const char* kLpadmin = "/usr/sbin/lpadmin";

int freePort() {
  int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  bool ok = bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
            getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) == 0;
  close(s);
  return ok ? ntohs(a.sin_port) : 0;
}

bool accepts(int port) {
  int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bool ok = connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  close(s);
  return ok;
}

pid_t spawn(const std::vector<std::string>& args, const std::string& log) {
  pid_t pid = fork();
  if (pid == 0) {
    FILE* out = std::freopen(log.c_str(), "a", stdout);
    FILE* err = std::freopen(log.c_str(), "a", stderr);
    if (!out || !err) _exit(126);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  return pid;
}

int runToEnd(const std::vector<std::string>& args, const std::string& log) {
  pid_t pid = spawn(args, log);
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The spooler of one test.
class PrivateCups {
 public:
  explicit PrivateCups(const std::string& root) : root_(root) {
    mkdir(root_.c_str(), 0755);
    for (const char* sub : {"conf", "spool", "cache", "state", "tmp", "log", "out"})
      mkdir((root_ + "/" + sub).c_str(), 0755);
    chmod((root_ + "/tmp").c_str(), 01777);
    chmod((root_ + "/out").c_str(), 0777);
    port_ = freePort();
    std::ofstream(root_ + "/conf/cupsd.conf")
        << "Listen 127.0.0.1:" << port_ << "\nLogLevel warn\nBrowsing Off\n"
        << "DefaultAuthType None\nWebInterface No\n"
        << "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
        << "<Location /admin>\n  Order allow,deny\n  Allow all\n</Location>\n"
        << "<Policy default>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n</Policy>\n";
    std::ofstream(root_ + "/conf/cups-files.conf")
        << "FileDevice Yes\nSystemGroup root\n"
        << "ServerRoot " << root_ << "/conf\nRequestRoot " << root_ << "/spool\n"
        << "CacheDir " << root_ << "/cache\nStateDir " << root_ << "/state\n"
        << "TempDir " << root_ << "/tmp\nErrorLog " << root_ << "/log/error_log\n"
        << "AccessLog " << root_ << "/log/access_log\nPageLog " << root_ << "/log/page_log\n";
  }
  ~PrivateCups() { stop(); }

  bool start() {
    if (port_ == 0 || access(kCupsd, X_OK) != 0) return false;
    pid_ = spawn(
        {kCupsd, "-f", "-c", root_ + "/conf/cupsd.conf", "-s", root_ + "/conf/cups-files.conf"},
        root_ + "/log/cupsd.out");
    for (int k = 0; k < 100; ++k) {
      if (accepts(port_)) return true;
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = 0;
        return false;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }
  void stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    pid_ = 0;
  }
  // A queue whose device is the file out/<name>.prn. CUPS 2.4 runs no program for a raw
  // job to a file device and so writes nothing; the queue's small PPD names a pass-through
  // filter for raw jobs, which writes the bytes unchanged.
  bool addQueue(const std::string& name,
                const std::string& ppd = zvtest::sourcePath("tests/printer/passthrough.ppd")) {
    return runToEnd({kLpadmin, "-h", server(), "-p", name, "-E", "-v", "file://" + output(name),
                     "-P", ppd},
                    root_ + "/log/lpadmin.out") == 0;
  }
  // A queue that takes PDF jobs too and writes them to its file unchanged.
  bool addPdfQueue(const std::string& name) {
    std::string ppd = root_ + "/conf/" + name + ".ppd";
    zvtest::writeFile(ppd, zvtest::readFile(zvtest::sourcePath("tests/printer/passthrough.ppd")) +
                               "*cupsFilter: \"application/pdf 0 gziptoany\"\n");
    return addQueue(name, ppd);
  }
  bool makeDefault(const std::string& name) {
    return runToEnd({kLpadmin, "-h", server(), "-d", name}, root_ + "/log/lpadmin.out") == 0;
  }
  bool disableQueue(const std::string& name) {
    return runToEnd({"/usr/sbin/cupsdisable", "-h", server(), name}, root_ + "/log/lpadmin.out") ==
           0;
  }
  std::string server() const { return "127.0.0.1:" + std::to_string(port_); }
  std::string output(const std::string& name) const { return root_ + "/out/" + name + ".prn"; }
  std::string errorLog() const { return zvtest::readFile(root_ + "/log/error_log"); }

 private:
  std::string root_;
  int port_ = 0;
  pid_t pid_ = 0;
};

// ergebnis PRINTER on the first protocol, run 1, answering N should the question come.
// An empty target leaves the choice to the program.
zvtest::RunResult printHeat(const zvtest::TempDir& dir, const PrivateCups& cups,
                            const std::string& target,
                            std::vector<std::string> keys = {"Enter", "Enter", "\"N\"", "Enter"}) {
  std::map<std::string, std::string> env = {{"CUPS_SERVER", cups.server()}, {"HOME", dir.root()}};
  if (!target.empty()) env["ZV_PRINTER"] = target;
  return zvtest::runProgram("ergebnis", dir, {{"PRINTER"}, keys, env});
}

// The file of a queue once the spooler has written it whole (up to 20 s).
std::string jobFile(const PrivateCups& cups, const std::string& queue, std::size_t wholeSize) {
  std::string printed;
  for (int k = 0; k < 200 && printed.size() < wholeSize; ++k) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    printed = zvtest::readFile(cups.output(queue));
  }
  return printed;
}

// A whole PDF ends with its end-of-file mark.
std::string pdfJobFile(const PrivateCups& cups, const std::string& queue) {
  std::string printed;
  for (int k = 0; k < 200; ++k) {
    printed = zvtest::readFile(cups.output(queue));
    std::size_t end = printed.rfind("%%EOF");
    if (end != std::string::npos && printed.find_first_not_of("\r\n", end + 5) == std::string::npos)
      break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return printed;
}

// The text of a PDF on the 10-cpi grid.
std::string pdfText(const zvtest::TempDir& dir, const std::string& pdf) {
  std::string pdfPath = dir.root() + "/job.pdf", textPath = dir.root() + "/job.txt";
  zvtest::writeFile(pdfPath, pdf);
  if (std::system(("pdftotext -fixed 7.2 " + pdfPath + " " + textPath).c_str()) != 0) return "";
  return zvtest::readFile(textPath);
}

bool askedForThePrinter(const zvtest::RunResult& r) {
  return zvtest::cells(r.finalText(), 10, 26, 54) == "Programm wird abgebrochen !!!";
}

TEST(CupsRaw, HeatPrintedThroughAPrivateSpooler) {
  zvtest::TempDir dir;
  chmod(dir.root().c_str(), 0755);  // the spooler's filters run as its own user
  PrivateCups cups(dir.root() + "/cups");
  if (access(kCupsd, X_OK) != 0) GTEST_SKIP() << "cupsd is not installed";
  if (!cups.start()) GTEST_SKIP() << "cupsd did not start: " << cups.errorLog();
  ASSERT_TRUE(cups.addQueue("zvraw")) << zvtest::readFile(dir.root() + "/cups/log/lpadmin.out");
  fixture::writeSmallRace(dir.file("rennen.pro"), 8);

  zvtest::RunResult r = printHeat(dir, cups, "cups-raw:zvraw");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_FALSE(askedForThePrinter(r));
  EXPECT_NE(zvtest::row(r.screenText(r.screenCount()), 25).find("Ausdruck an Warteschlange zvraw"),
            std::string::npos)
      << r.screenText(r.screenCount());
  std::string golden = zvtest::readFile(zvtest::sourcePath("tests/ergebnis/expected/heat.prn"));
  std::string printed = jobFile(cups, "zvraw", golden.size());
  EXPECT_TRUE(printed == golden) << "job: " << printed.size() << " bytes, golden " << golden.size()
                                 << "\n"
                                 << cups.errorLog();

  // A queue that does not exist, a stopped queue and a stopped scheduler: not ready.
  EXPECT_TRUE(askedForThePrinter(printHeat(dir, cups, "cups-raw:keine")));
  ASSERT_TRUE(cups.disableQueue("zvraw"));
  EXPECT_TRUE(askedForThePrinter(printHeat(dir, cups, "cups-raw:zvraw")));
  cups.stop();
  EXPECT_TRUE(askedForThePrinter(printHeat(dir, cups, "cups-raw:zvraw")));
}

// The heat drawn as a PDF and sent as an ordinary job: the queue's file is that PDF, with
// the list's text in its columns. Also the default destination without ZV_PRINTER, a job
// the spooler refuses, and the readiness of a PDF queue.
TEST(CupsPdf, HeatArrivesAsAPdfJob) {
  zvtest::TempDir dir;
  chmod(dir.root().c_str(), 0755);
  PrivateCups cups(dir.root() + "/cups");
  if (access(kCupsd, X_OK) != 0) GTEST_SKIP() << "cupsd is not installed";
  if (std::system("command -v pdftotext >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "pdftotext (poppler-utils) not installed";
  if (!cups.start()) GTEST_SKIP() << "cupsd did not start: " << cups.errorLog();
  std::string lpadminLog = dir.root() + "/cups/log/lpadmin.out";
  ASSERT_TRUE(cups.addPdfQueue("zvpdf")) << zvtest::readFile(lpadminLog);
  ASSERT_TRUE(cups.addQueue("zvraw")) << zvtest::readFile(lpadminLog);
  fixture::writeSmallRace(dir.file("rennen.pro"), 8);

  zvtest::RunResult r = printHeat(dir, cups, "cups:zvpdf");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_FALSE(askedForThePrinter(r));
  std::string pdf = pdfJobFile(cups, "zvpdf");
  ASSERT_EQ(pdf.substr(0, 5), "%PDF-") << cups.errorLog();
  std::string text = pdfText(dir, pdf);
  EXPECT_NE(text.find("Sommerpokal"), std::string::npos) << text;
  EXPECT_NE(
      text.find("| Rang | Startnr. | Name                      | Runden | Abzug | Endzeit      |"),
      std::string::npos)
      << text;
  EXPECT_NE(text.find("|    1 |     1    | Berger Anna               |    17  |    0  |"),
            std::string::npos)
      << text;

  // Without ZV_PRINTER and without a printer device, the default destination gets the PDF.
  if (access("/dev/usb/lp0", W_OK) == 0 || access("/dev/lp0", W_OK) == 0) {
    std::printf("a printer device is present: the automatic choice would take it, not tested\n");
  } else {
    ASSERT_TRUE(cups.makeDefault("zvpdf")) << zvtest::readFile(lpadminLog);
    std::remove(cups.output("zvpdf").c_str());
    r = printHeat(dir, cups, "");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(pdfText(dir, pdfJobFile(cups, "zvpdf")).find("Berger Anna"), std::string::npos);
  }

  // A queue that takes raw jobs only refuses the PDF: the message says so, nothing arrives.
  r = printHeat(dir, cups, "cups:zvraw", {"Enter", "Enter", "Esc"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  bool refused = false;
  for (int n = 1; n <= r.screenCount(); ++n)
    refused = refused || r.screenText(n).find("Auftrag von zvraw abgelehnt") != std::string::npos;
  EXPECT_TRUE(refused) << r.finalText();
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_FALSE(zvtest::fileExists(cups.output("zvraw")));

  ASSERT_TRUE(cups.disableQueue("zvpdf"));
  EXPECT_TRUE(askedForThePrinter(printHeat(dir, cups, "cups:zvpdf")));
  EXPECT_TRUE(askedForThePrinter(printHeat(dir, cups, "cups:keine")));
}

}  // namespace
