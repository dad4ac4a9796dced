#include "cli/make/card_sheet.h"

#include <QFontMetricsF>
#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include "cli/make/card_files.h"
#include "cli/make/sheet_file.h"
#include "painting/card_painting.h"
#include "platform/cmdline/options.h"

namespace tallumo {
namespace {

constexpr int kDotsPerInch = 1200;
constexpr qreal kUnitsPerMm = kDotsPerInch / 25.4;
constexpr qreal kSerialHeight = 4.5;  // mm
constexpr qreal kKindHeight = 2.5;    // mm
// Typed off the card, yet small enough to leave the kind its room beside
// the serial over a 4 x 4 card.
constexpr qreal kCodeHeight = 3.5;  // mm
constexpr qreal kTitleGap = 1;      // mm between the title and the card

QString FromBytes(std::string_view bytes) {
  return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

qreal Units(double mm) { return mm * kUnitsPerMm; }

// The fonts of a sheet, sized once for its device.
struct SheetFonts {
  explicit SheetFonts(QPainter& painter, const CardGeometry& geometry)
      : number(FontOfCellHeight(CardNumberFace(), geometry.TextHeight(), painter)),
        serial(FontOfCellHeight(CardNumberFace(), Units(kSerialHeight), painter)),
        kind(FontOfCellHeight(CardNumberFace(), Units(kKindHeight), painter)),
        code(FontOfCellHeight(CardNumberFace(), Units(kCodeHeight), painter)) {}
  QFont number;
  QFont serial;
  QFont kind;
  QFont code;
};

// The serial at the card's left, the kind in small print after it, the
// claim code at the card's right, on one baseline just above the card.
void PaintTitle(QPainter& painter, const SheetFonts& fonts, const QRectF& card,
                const QString& serial, const QString& kind, const QString& code) {
  const QFontMetricsF serial_metrics(fonts.serial, painter.device());
  const qreal baseline = card.top() - Units(kTitleGap) - serial_metrics.descent();
  const QFontMetricsF code_metrics(fonts.code, painter.device());
  const qreal space = serial_metrics.horizontalAdvance(QLatin1Char(' '));
  painter.setPen(kCardBlack);
  painter.setFont(fonts.serial);
  painter.drawText(QPointF(card.left(), baseline), serial);
  painter.setFont(fonts.code);
  painter.drawText(QPointF(card.right() - code_metrics.horizontalAdvance(code), baseline), code);
  painter.setFont(fonts.kind);
  painter.drawText(
      QPointF(card.left() + serial_metrics.horizontalAdvance(serial) + space, baseline), kind);
}

QPageSize PageSizeOf(Paper paper) {
  return QPageSize(paper == Paper::kLetter ? QPageSize::Letter : QPageSize::A4);
}

}  // namespace

void WriteCardSheet(const std::string& path, std::span<const Card> cards,
                    std::string_view kind_name, Paper paper, const CardTitleOf& title_of,
                    const CardClaimCodeOf& claim_code_of) {
  SheetFile file(path);
  if (!file.Create()) throw WriteFailure(path, ErrnoText(file.Error()));
  {
    QPdfWriter writer(&file);
    writer.setResolution(kDotsPerInch);
    writer.setPageLayout(
        QPageLayout(PageSizeOf(paper), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
    writer.setTitle(QStringLiteral("Bingo cards"));
    writer.setCreator(QStringLiteral("tallumo-make"));
    const std::int32_t size = cards.empty() ? 0 : cards.front().CardCols();
    const SheetLayout layout = LayOutSheet(paper, size);
    const CardGeometry geometry(Units(layout.cell));
    const QString kind = FromBytes(kind_name);
    QPainter painter;
    if (!painter.begin(&writer)) {
      throw WriteFailure(path, ErrnoText(file.Error() != 0 ? file.Error() : EIO));
    }
    painter.setRenderHint(QPainter::Antialiasing);
    const SheetFonts fonts(painter, geometry);
    for (std::size_t index = 0; index < cards.size(); ++index) {
      const auto slot =
          static_cast<std::int32_t>(index % static_cast<std::size_t>(layout.CardsPerPage()));
      if (index > 0 && slot == 0) writer.newPage();
      const QPointF corner(Units(layout.CardLeft(slot)), Units(layout.CardTop(slot)));
      PaintCard(painter, kScaledCardFace, cards[index], corner, geometry, fonts.number, FromBytes);
      const std::string code = claim_code_of(index);
      PaintTitle(painter, fonts, QRectF(corner, QSizeF(Units(layout.card), Units(layout.card))),
                 FromBytes(title_of(index)), kind,
                 code.empty() ? QString() : QStringLiteral("code ") + FromBytes(code));
    }
    painter.end();
  }
  if (!file.Commit()) throw WriteFailure(path, ErrnoText(file.Error()));
}

}  // namespace tallumo
