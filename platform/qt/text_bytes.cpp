#include "platform/qt/text_bytes.h"

#include <QByteArray>
#include <QByteArrayView>

namespace tallumo {

QString BytesToQString(std::string_view bytes) {
  return QString::fromLocal8Bit(
      QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
}

std::string QStringToBytes(const QString& text) {
  const QByteArray bytes = text.toLocal8Bit();
  return {bytes.constData(), static_cast<std::size_t>(bytes.size())};
}

}  // namespace tallumo
