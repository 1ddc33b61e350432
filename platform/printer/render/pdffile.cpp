#include "pdffile.h"

#include <cstdio>

namespace plat {
namespace {

// Deflate's fastest level: the 3 MB of page text of the largest "ALLE" become 0.7 MB, in a
// third of the time the default level takes for 0.6 MB.
constexpr int kDeflateLevel = Z_BEST_SPEED;
constexpr std::size_t kLengthDigits = 10;

bool deflateInto(PdfFile& file, std::string_view data) {
  if (!file.zlibOpen) {
    if (deflateInit(&file.zlib, kDeflateLevel) != Z_OK) return false;
    file.zlibOpen = true;
  } else if (deflateReset(&file.zlib) != Z_OK) {
    return false;
  }
  std::string& out = *file.out;
  std::size_t start = out.size();
  out.resize(start + deflateBound(&file.zlib, static_cast<uLong>(data.size())));
  file.zlib.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  file.zlib.avail_in = static_cast<uInt>(data.size());
  file.zlib.next_out = reinterpret_cast<Bytef*>(out.data() + start);
  file.zlib.avail_out = static_cast<uInt>(out.size() - start);
  int status = deflate(&file.zlib, Z_FINISH);
  out.resize(out.size() - file.zlib.avail_out);
  return status == Z_STREAM_END;
}

}  // namespace

void beginPdfFile(PdfFile& file, std::string& out) {
  file.out = &out;
  out.clear();
  // The comment's bytes above 127 tell a transfer that the file is binary.
  out += "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
  file.offsets.assign(1, 0);
}

int reservePdfObject(PdfFile& file) {
  file.offsets.push_back(0);
  return static_cast<int>(file.offsets.size() - 1);
}

void beginPdfObject(PdfFile& file, int number) {
  file.offsets[static_cast<std::size_t>(number)] = file.out->size();
  appendNumber(*file.out, number);
  *file.out += " 0 obj\n";
}

void endPdfObject(PdfFile& file) { *file.out += "\nendobj\n"; }

bool writePdfStream(PdfFile& file, int number, std::string_view entries, std::string_view data,
                    bool compress) {
  beginPdfObject(file, number);
  std::string& out = *file.out;
  out += "<<";
  out += entries;
  if (compress) out += "/Filter/FlateDecode";
  out += "/Length ";
  // The length is known once the data is written: its digits go into room kept for them.
  std::size_t lengthAt = out.size();
  out.append(kLengthDigits, ' ');
  out += ">>\nstream\n";
  std::size_t start = out.size();
  bool ok = true;
  if (compress)
    ok = deflateInto(file, data);
  else
    out += data;
  char digits[24];
  int n = std::snprintf(digits, sizeof digits, "%zu", out.size() - start);
  out.replace(lengthAt, static_cast<std::size_t>(n), digits, static_cast<std::size_t>(n));
  out += "\nendstream";
  endPdfObject(file);
  return ok;
}

void finishPdfFile(PdfFile& file, int catalog, int info) {
  std::string& out = *file.out;
  std::size_t xref = out.size();
  out += "xref\n0 ";
  appendNumber(out, static_cast<long>(file.offsets.size()));
  out += "\n0000000000 65535 f \n";
  char entry[24];
  for (std::size_t n = 1; n < file.offsets.size(); ++n) {
    std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", file.offsets[n]);
    out += entry;
  }
  out += "trailer\n<</Size ";
  appendNumber(out, static_cast<long>(file.offsets.size()));
  out += "/Root ";
  appendNumber(out, catalog);
  out += " 0 R/Info ";
  appendNumber(out, info);
  out += " 0 R>>\nstartxref\n";
  appendNumber(out, static_cast<long>(xref));
  out += "\n%%EOF\n";
}

void appendNumber(std::string& out, long value) {
  char digits[24];
  int n = 0;
  unsigned long v = value < 0 ? 0UL - static_cast<unsigned long>(value) : value;
  do {
    digits[n++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v != 0);
  if (value < 0) out.push_back('-');
  while (n > 0) out.push_back(digits[--n]);
}

void appendMilli(std::string& out, long milli) {
  if (milli < 0) {
    out.push_back('-');
    milli = -milli;
  }
  appendNumber(out, milli / 1000);
  long fraction = milli % 1000;
  if (fraction == 0) return;
  out.push_back('.');
  for (long unit = 100; fraction != 0; unit /= 10) {
    out.push_back(static_cast<char>('0' + fraction / unit));
    fraction %= unit;
  }
}

}  // namespace plat
