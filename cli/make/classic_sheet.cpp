#include "cli/make/classic_sheet.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <optional>

#include "cli/make/card_files.h"
#include "cli/make/classic_card.h"
#include "cli/make/pdf_writer.h"
#include "platform/cmdline/options.h"
#include "platform/runtime/text_file.h"

namespace tallumo {
namespace {

constexpr double kPointsPerMm = 72 / 25.4;

// The time reproducible builds agree on, when it is set and a number.
std::optional<std::int64_t> SourceDateEpoch() {
  const char* text = std::getenv("SOURCE_DATE_EPOCH");
  if (text == nullptr) return std::nullopt;
  const std::optional<std::uint64_t> seconds =
      ParseUnsigned(text, std::numeric_limits<std::int64_t>::max());
  if (!seconds) return std::nullopt;
  return static_cast<std::int64_t>(*seconds);
}

void WritePages(TextFile& file, std::span<const Card> cards, const ClassicRequest& request,
                const CardSerialOf& serial_of, const CardClaimCodeOf& claim_code_of,
                const CardCodeOf& code_of) {
  const ClassicLayout layout = LayOutClassicSheet(request);
  PdfWriter pdf([&](std::string_view bytes) { file.WriteBytes(bytes); },
                layout.page_width * kPointsPerMm, layout.page_height * kPointsPerMm, "Bingo cards",
                SourceDateEpoch());
  const auto per_page = static_cast<std::size_t>(layout.CardsPerPage());
  std::string content;
  for (std::size_t first = 0; first < cards.size(); first += per_page) {
    content.clear();
    AppendPageTransform(content, layout.page_height);
    AppendCutLines(content, layout);
    for (std::size_t index = first; index < std::min(cards.size(), first + per_page); ++index) {
      const std::string serial = serial_of(index);
      const std::string claim_code = claim_code_of(index);
      AppendClassicCard(content, layout, static_cast<std::int32_t>(index - first), cards[index],
                        {serial, claim_code}, code_of(serial, claim_code));
    }
    pdf.AddPage(content);
  }
  pdf.Finish();
}

}  // namespace

void WriteClassicSheet(const std::string& path, std::span<const Card> cards,
                       const ClassicRequest& request, const CardSerialOf& serial_of,
                       const CardClaimCodeOf& claim_code_of, const CardCodeOf& code_of) {
  try {
    TextFile file;
    file.BeginWriting(path, TextFile::Durability::kEachFile, TextFile::Existing::kRefuse);
    WritePages(file, cards, request, serial_of, claim_code_of, code_of);
    file.Close();
  } catch (const std::exception& error) {
    throw WriteFailure(path, ExceptionText(error, OwnWords::kAsTheBoxShows));
  }
}

}  // namespace tallumo
