// The wizard window's colours, shared by the pages that paint with them.
#pragma once

#include "wizard/ui/ui_controls.h"

namespace velmor {

// Colours as 0x00BBGGRR.
inline constexpr ui::TColor kSidebar = 11118919;     // #47A9A9
inline constexpr ui::TColor kSidebarText = 793737;   // #891C0C
inline constexpr ui::TColor kStep1Back = 7446394;    // #7A9F71
inline constexpr ui::TColor kAccent = 4562880;       // #C09F45
inline constexpr ui::TColor kButtonBar = 15790320;   // #F0F0F0
inline constexpr ui::TColor kTitle = 9291547;        // #1BC78D
inline constexpr ui::TColor kBodyText = 5395026;     // #525252
inline constexpr ui::TColor kCaptionText = 3355443;  // #333333
inline constexpr ui::TColor kGrey = 8421504;         // #808080
inline constexpr ui::TColor kWarnOrange = 26367;     // #FF6600
inline constexpr ui::TColor kDivider = 14540253;     // #DDDDDD
inline constexpr ui::TColor kOptionText = 4210752;   // #404040
inline constexpr ui::TColor kWhite = 16777215;
inline constexpr ui::TColor kRed = 255;
inline constexpr ui::TColor kGreen = 32768;

}  // namespace velmor
