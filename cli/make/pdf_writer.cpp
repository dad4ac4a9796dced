/*
 * Writes a PDF 1.4 document straight through a byte sink, counting every byte so that the
 * cross-reference table can give each object's offset. The constructor writes the header, the two
 * Helvetica fonts, the shared resources and the document info. Each AddPage then writes a page
 * object and its deflated content stream, and Finish, called once after the last page, writes the
 * page tree, the catalog and the table. The tree and catalog hold the lowest numbers but go out
 * last, since the page count is known only then; pages name the tree by number before it is
 * written.
 */
#include "cli/make/pdf_writer.h"

#include <zlib.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <stdexcept>

namespace tallumo {
namespace {

// Objects 1 to 6 come first; then each page, and after it its content.
constexpr std::int64_t kCatalog = 1;
constexpr std::int64_t kPageTree = 2;
constexpr std::int64_t kBoldFont = 3;
constexpr std::int64_t kRegularFont = 4;
constexpr std::int64_t kResources = 5;
constexpr std::int64_t kInfo = 6;
constexpr std::int64_t kFirstPage = 7;

// Page n is object 7 + 2n and its content stream 8 + 2n: page 0 is 7 with content 8, page 1 is 9
// with content 10.
std::int64_t PageObject(std::int64_t page) { return kFirstPage + 2 * page; }

// An indirect reference at generation 0: 5 becomes "5 0 R".
std::string Reference(std::int64_t number) { return std::to_string(number) + " 0 R"; }

// Widths in thousandths of the font size, from the fonts' metrics.
double CharWidth(PdfFont font, char c) {
  // Digits share one width in both weights, so numbers with the same count of digits take the same
  // width; only a few letters differ between bold and regular.
  if (c >= '0' && c <= '9') return 556;
  const bool bold = font == PdfFont::kBold;
  switch (c) {
    case ' ':
      return 278;
    case 'B':
    case 'R':
    case 'N':
      return 722;
    case 'I':
      return 278;
    case 'G':
    case 'O':
      return 778;
    case 'F':
      return 611;
    case 'E':
      return 667;
    case 's':
      return bold ? 556 : 500;
    case 'e':
      return 556;
    case 'd':
      return bold ? 611 : 556;
    default:
      return 556;  // never drawn on a sheet; an average letter
  }
}

// "D:20261217045100Z".
std::string PdfDate(std::int64_t seconds) {
  // Formatted in UTC through gmtime_r, hence the trailing Z, so the local time zone never changes
  // the bytes.
  const auto time = static_cast<std::time_t>(seconds);
  std::tm parts{};
  ::gmtime_r(&time, &parts);
  char text[32];
  std::strftime(text, sizeof text, "D:%Y%m%d%H%M%SZ", &parts);
  return text;
}

}  // namespace

std::string_view PdfFontName(PdfFont font) { return font == PdfFont::kBold ? "F1" : "F2"; }

double PdfTextWidth(PdfFont font, std::string_view text) {
  double width = 0;
  // Widths are summed in thousandths, then scaled to size 1: "12" is (556 + 556) / 1000 = 1.112.
  for (const char c : text) width += CharWidth(font, c);
  return width / 1000;
}

void AppendPdfNumber(std::string& out, double value) {
  // Rounded to hundredths and written from integers, so no exponent or locale's decimal comma can
  // appear: 12.346 gives 1235, then "12" and fraction 35, so "12.35".
  const double hundredths = std::round(value * 100);
  auto whole = static_cast<std::int64_t>(hundredths);
  // The sign is written apart from the digits; a value that rounds to zero, -0.001 say, is written
  // as 0 with no sign.
  if (whole < 0) {
    out += '-';
    whole = -whole;
  }
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, whole / 100).ptr;
  out.append(digits, end);
  const std::int64_t fraction = whole % 100;
  if (fraction == 0) return;
  out += '.';
  out += static_cast<char>('0' + fraction / 10);
  // A trailing zero is left off: 3.10 gives 310 and fraction 10, written "3.1".
  if (fraction % 10 != 0) out += static_cast<char>('0' + fraction % 10);
}

void AppendPdfString(std::string& out, std::string_view text) {
  out += '(';
  for (const char c : text) {
    // Every other byte goes through unchanged.
    if (c == '(' || c == ')' || c == '\\') out += '\\';
    out += c;
  }
  out += ')';
}

struct PdfWriter::Deflater {
  Deflater() {
    if (deflateInit(&stream, Z_DEFAULT_COMPRESSION) != Z_OK) throw std::bad_alloc();
  }
  ~Deflater() { deflateEnd(&stream); }
  Deflater(const Deflater&) = delete;
  Deflater& operator=(const Deflater&) = delete;

  // `in` compressed into `out`, one zlib stream.
  void Compress(std::string_view in, std::string& out) {
    // Reset, so that each content stream is a zlib stream of its own and total_out counts only
    // this one.
    deflateReset(&stream);
    // deflateBound gives the most bytes this input can become, so one Z_FINISH call must end the
    // stream; any other result is thrown.
    out.resize(deflateBound(&stream, static_cast<uLong>(in.size())));
    // zlib's next_in is not const, though deflate only reads through it.
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    stream.avail_in = static_cast<uInt>(in.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    if (deflate(&stream, Z_FINISH) != Z_STREAM_END) throw std::runtime_error("deflate failed");
    out.resize(stream.total_out);
  }

  z_stream stream{};
};

PdfWriter::PdfWriter(Sink sink, double width, double height, std::string_view title,
                     std::optional<std::int64_t> created)
    : sink_(std::move(sink)), deflater_(std::make_unique<Deflater>()) {
  // Written once, in points, and shared by every page.
  media_box_ = "[0 0 ";
  AppendPdfNumber(media_box_, width);
  media_box_ += ' ';
  AppendPdfNumber(media_box_, height);
  media_box_ += ']';
  // A comment of bytes past 127 tells file tools the file is binary.
  Write("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n");
  BeginObject(kBoldFont);
  Write(
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold /Encoding /WinAnsiEncoding >>\n"
      "endobj\n");
  BeginObject(kRegularFont);
  Write(
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>\n"
      "endobj\n");
  BeginObject(kResources);
  Write("<< /Font << /F1 " + Reference(kBoldFont) + " /F2 " + Reference(kRegularFont) +
        " >> /ProcSet [/PDF /Text] >>\nendobj\n");
  // The title is escaped as a PDF string; without `created` no date goes in, so the bytes depend
  // on the pages alone.
  std::string info = "<< /Title ";
  AppendPdfString(info, title);
  info += " /Producer (tallumo-make)";
  if (created) info += " /CreationDate (" + PdfDate(*created) + ")";
  info += " >>\nendobj\n";
  BeginObject(kInfo);
  Write(info);
}

PdfWriter::~PdfWriter() = default;

void PdfWriter::Write(std::string_view bytes) {
  sink_(bytes);
  // written_ counts every byte given to the sink, so it is the file offset of the next byte.
  written_ += bytes.size();
}

void PdfWriter::BeginObject(std::int64_t number) {
  const auto index = static_cast<std::size_t>(number - 1);
  // Objects begin out of number order: the catalog's and page tree's slots (1 and 2) stay 0 until
  // Finish fills them.
  if (offsets_.size() <= index) offsets_.resize(index + 1, 0);
  offsets_[index] = written_;
  Write(std::to_string(number) + " 0 obj\n");
}

void PdfWriter::WriteStream(std::int64_t number, std::string_view content) {
  deflater_->Compress(content, compressed_);
  BeginObject(number);
  // The length is that of the compressed bytes, as they stand between stream and endstream.
  Write("<< /Length " + std::to_string(compressed_.size()) + " /Filter /FlateDecode >>\nstream\n");
  Write(compressed_);
  Write("\nendstream\nendobj\n");
}

void PdfWriter::AddPage(std::string_view content) {
  const std::int64_t page = PageObject(pages_);
  BeginObject(page);
  Write("<< /Type /Page /Parent " + Reference(kPageTree) + " /MediaBox " + media_box_ +
        " /Resources " + Reference(kResources) + " /Contents " + Reference(page + 1) +
        " >>\nendobj\n");
  WriteStream(page + 1, content);
  ++pages_;
}

void PdfWriter::Finish() {
  BeginObject(kPageTree);
  std::string tree = "<< /Type /Pages /Count " + std::to_string(pages_) + " /Kids [";
  for (std::int64_t page = 0; page < pages_; ++page) {
    // Ten references a line keep the lines short however many pages there are.
    tree += page % 10 == 0 ? "\n" : " ";
    tree += Reference(PageObject(page));
  }
  tree += "\n] >>\nendobj\n";
  Write(tree);
  BeginObject(kCatalog);
  Write("<< /Type /Catalog /Pages " + Reference(kPageTree) + " >>\nendobj\n");
  // startxref must give the offset of the xref keyword, so it is taken before the table is
  // written.
  const std::uint64_t table = written_;
  // Entry 0 is the free head of the list, hence the size plus 1; each entry is exactly 20 bytes: a
  // 10-digit offset, a 5-digit generation, n and a two-byte line end.
  std::string xref = "xref\n0 " + std::to_string(offsets_.size() + 1) + "\n0000000000 65535 f \n";
  char entry[32];
  for (const std::uint64_t offset : offsets_) {
    std::snprintf(entry, sizeof entry, "%010llu 00000 n \n",
                  static_cast<unsigned long long>(offset));
    xref += entry;
  }
  xref += "trailer\n<< /Size " + std::to_string(offsets_.size() + 1) + " /Root " +
          Reference(kCatalog) + " /Info " + Reference(kInfo) + " >>\nstartxref\n" +
          std::to_string(table) + "\n%%EOF\n";
  Write(xref);
}

}  // namespace tallumo
