#pragma once

// A small, plain PDF writer for sheets of cards: pages of the same size
// whose content streams draw lines, rectangles and text in two of the
// standard fonts, which every viewer and printer has, so nothing is
// embedded. The objects go out in one fixed order and nothing depends on
// the clock, so the same pages make the same bytes.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tallumo {

// The fonts a content stream names: /F1 and /F2.
enum class PdfFont { kBold, kRegular };

// The font's resource name, "F1" or "F2".
std::string_view PdfFontName(PdfFont font);

// The width of `text` set in `font` at size 1, from the font's metrics.
// Covers the digits, the blank and the letters of the sheet's texts.
double PdfTextWidth(PdfFont font, std::string_view text);

// How high a digit stands above the baseline, at size 1.
inline constexpr double kPdfDigitHeight = 0.71;

// A number as a content stream writes it: at most 2 decimals, no exponent,
// no trailing zeros ("12.5", "3", "-0.25").
void AppendPdfNumber(std::string& out, double value);

// Text as a PDF string literal, "(...)", with ( ) and \ escaped.
void AppendPdfString(std::string& out, std::string_view text);

class PdfWriter {
 public:
  // The file's bytes, in order.
  using Sink = std::function<void(std::string_view bytes)>;

  // Starts a document of pages `width` x `height` points. `created` is a
  // time in seconds since 1970 for the document's creation date, which is
  // left out without it.
  PdfWriter(Sink sink, double width, double height, std::string_view title,
            std::optional<std::int64_t> created);
  ~PdfWriter();
  PdfWriter(const PdfWriter&) = delete;
  PdfWriter& operator=(const PdfWriter&) = delete;

  // Adds a page drawn by `content`, an uncompressed content stream; it is
  // compressed on the way out.
  void AddPage(std::string_view content);

  // Writes the page tree, the catalog and the cross-reference table.
  void Finish();

 private:
  void Write(std::string_view bytes);
  void BeginObject(std::int64_t number);
  void WriteStream(std::int64_t number, std::string_view content);

  Sink sink_;
  std::uint64_t written_ = 0;
  std::vector<std::uint64_t> offsets_;  // of object n at n - 1
  std::string media_box_;
  std::int64_t pages_ = 0;
  std::string compressed_;
  struct Deflater;
  std::unique_ptr<Deflater> deflater_;
};

}  // namespace tallumo
