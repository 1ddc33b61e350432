// The device and file backends and the choice of backend by target text.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/printer/printerbackend.h"
#include "tests/support/zvtest.h"

namespace {

// Opens a writer on the FIFO and fills its buffer to the last byte: a printer whose buffer is
// full. Returns the writer (negative when it does not open).
int fillFifo(const std::string& fifo) {
  int filler = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
  char chunk[4096] = {};
  while (filler >= 0 && write(filler, chunk, sizeof chunk) > 0) {}
  while (filler >= 0 && write(filler, chunk, 1) > 0) {}
  return filler;
}

TEST(DevicePrinter, NotReadyAtOnceUntilThePrinterTakesBytes) {
  zvtest::TempDir dir;
  std::string fifo = dir.root() + "/lp0";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  auto printer = plat::makeDevicePrinter(fifo);
  // Nobody reading: the device does not even open.
  EXPECT_FALSE(printer->send(" ", true));

  int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  int filler = fillFifo(fifo);
  ASSERT_GE(filler, 0);
  char chunk[4096] = {};
  // A full buffer: the probe answers at once instead of blocking.
  EXPECT_FALSE(printer->send(" ", true));

  // The printer drains its buffer ("switched on"): the next probe goes through.
  while (read(reader, chunk, sizeof chunk) > 0) {}
  EXPECT_TRUE(printer->send(" ", true));
  EXPECT_TRUE(
      printer->send("\x1b"
                    "A\x07"
                    "Zeile\r\n",
                    false));
  std::string msg;
  EXPECT_TRUE(
      printer->finish(" \x1b"
                      "A\x07"
                      "Zeile\r\n",
                      msg));
  char got[32] = {};
  ssize_t n = read(reader, got, sizeof got);
  EXPECT_EQ(std::string(got, static_cast<std::size_t>(std::max<ssize_t>(n, 0))),
            " \x1b"
            "A\x07"
            "Zeile\r\n");
  close(filler);
  close(reader);
}

// A device opened by the readiness blank, with a reader at its other end.
class OpenedDevicePrinter : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    ASSERT_TRUE(printer->send(" ", true));
  }
  void TearDown() override {
    if (reader >= 0) close(reader);
  }
  zvtest::TempDir dir;
  std::string fifo = dir.root() + "/lp0";
  int reader = -1;
  std::unique_ptr<plat::PrinterBackend> printer = plat::makeDevicePrinter(fifo);
};

// "ALLE": the blank before the next run finds the printer still printing the run before.
TEST_F(OpenedDevicePrinter, APrinterBusyWithTheRunBeforeIsWaitedFor) {
  int filler = fillFifo(fifo);
  ASSERT_GE(filler, 0);
  // The printer works its buffer off a moment later.
  std::thread printing([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    char chunk[4096];
    while (read(reader, chunk, sizeof chunk) > 0) {}
  });
  EXPECT_TRUE(printer->send(" ", true));
  printing.join();
  close(filler);
}

TEST_F(OpenedDevicePrinter, AVanishedDeviceIsAWriteFailureNotTheEnd) {
  close(reader);
  reader = -1;
  // Without care the write would raise SIGPIPE and end the test program here.
  EXPECT_FALSE(printer->send("Zeile\r\n", false));
  EXPECT_FALSE(printer->send(" ", true));
}

TEST(FilePrinter, AppendsEveryPrintout) {
  zvtest::TempDir dir;
  std::string path = dir.root() + "/drucker.prn";
  zvtest::writeFile(path, "alt\r\n");
  std::string msg;
  for (int k = 0; k < 2; ++k) {
    auto printer = plat::makePrinterBackend("file:" + path);
    ASSERT_TRUE(printer->send(" ", true));
    ASSERT_TRUE(printer->send(std::string("\x1bW\x00", 3) + "x\r\n", false));
    EXPECT_TRUE(printer->finish("", msg));
  }
  EXPECT_EQ(zvtest::readFile(path), "alt\r\n " + std::string("\x1bW\x00", 3) + "x\r\n " +
                                        std::string("\x1bW\x00", 3) + "x\r\n");
  // A file that cannot be created is a printer that is not ready.
  EXPECT_FALSE(plat::makePrinterBackend("file:" + dir.root() + "/fehlt/x.prn")->send(" ", true));
}

TEST(PrinterChoice, UnknownTargetsAreNeverReady) {
  for (const char* target : {"lpt1:", "device", "pdf-raw:x"})
    EXPECT_FALSE(plat::makePrinterBackend(target)->send(" ", true)) << target;
}

}  // namespace
