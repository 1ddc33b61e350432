// The structure of a PDF file written front to back: numbered objects, streams (deflated
// through zlib where asked), the cross-reference table and the trailer.
#pragma once

#include <zlib.h>

#include <string>
#include <string_view>
#include <vector>

namespace plat {

struct PdfFile {
  PdfFile() = default;
  PdfFile(const PdfFile&) = delete;
  PdfFile& operator=(const PdfFile&) = delete;
  ~PdfFile() {
    if (zlibOpen) deflateEnd(&zlib);
  }
  std::string* out = nullptr;
  std::vector<std::size_t> offsets;  // of each object by number; 0 while not yet written
  z_stream zlib{};
  bool zlibOpen = false;  // one deflate state for every stream of the file
};

// Starts the file in out (emptied) with its header.
void beginPdfFile(PdfFile& file, std::string& out);
// A number for an object written later.
int reservePdfObject(PdfFile& file);
// Starts object number (reserved) at the end of the file; its text follows, then endPdfObject.
void beginPdfObject(PdfFile& file, int number);
void endPdfObject(PdfFile& file);
// Object number as a stream: dictionary entries (without << >> and /Length), then the data,
// deflated when compress is true. False when zlib fails.
bool writePdfStream(PdfFile& file, int number, std::string_view entries, std::string_view data,
                    bool compress);
// The cross-reference table and the trailer; every reserved object must have been written.
void finishPdfFile(PdfFile& file, int catalog, int info);

// A length in thousandths of a point as the shortest PDF number: 7200 -> "7.2".
void appendMilli(std::string& out, long milli);
void appendNumber(std::string& out, long value);

}  // namespace plat
