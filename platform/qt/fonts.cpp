#include "platform/qt/fonts.h"

#include <QFont>
#include <QString>
#include <QStringList>

namespace tallumo {

void InstallFontSubstitutions() {
  QFont::insertSubstitutions(QString::fromUtf8(kWindowFontFace),
                             {QStringLiteral("IPAPGothic"), QStringLiteral("Noto Sans CJK JP")});
}

}  // namespace tallumo
