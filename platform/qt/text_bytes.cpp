#include "platform/qt/text_bytes.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QStringDecoder>

#include <optional>

namespace tallumo {
namespace {

QByteArrayView ViewOf(std::string_view bytes) {
  return QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

// `bytes` decoded as `decoder`'s encoding, or nothing when they do not decode.
std::optional<QString> DecodeCleanly(QStringDecoder decoder, std::string_view bytes) {
  if (!decoder.isValid()) return std::nullopt;
  QString text = decoder.decode(ViewOf(bytes));
  if (decoder.hasError()) return std::nullopt;
  return text;
}

}  // namespace

QString BytesToQString(std::string_view bytes) { return QString::fromUtf8(ViewOf(bytes)); }

std::string QStringToBytes(const QString& text) {
  const QByteArray bytes = text.toUtf8();
  return {bytes.constData(), static_cast<std::size_t>(bytes.size())};
}

QString CellTextToQString(std::string_view bytes) {
  constexpr auto kWhole = QStringDecoder::Flag::Stateless;
  if (auto text = DecodeCleanly(QStringDecoder(QStringDecoder::Utf8, kWhole), bytes)) {
    return *text;
  }
  // Debian's Qt takes this code page from ICU.
  if (auto text = DecodeCleanly(QStringDecoder("windows-31j", kWhole), bytes)) return *text;
  return BytesToQString(bytes);
}

}  // namespace tallumo
