#pragma once

namespace tallumo {

// The window font's face, as the form names it (UTF-8).
inline constexpr char kWindowFontFace[] = "ＭＳ Ｐゴシック";

// Maps kWindowFontFace to an installed Japanese face, so that the window's
// Japanese texts render: IPA P Gothic, or else Noto Sans CJK JP.
void InstallFontSubstitutions();

}  // namespace tallumo
