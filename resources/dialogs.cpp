// Dialog templates 101 (setup) and 102 (About box), resources of type RT_DIALOG.
#include "dialogs.h"

#include <cstddef>
#include <iterator>

#include "win_api.h"
#include "win_resources.h"

namespace {

// DS_SHELLFONT goes with the "MS Shell Dlg" face named in both templates, and DS_CENTER makes
// their 0, 0 position irrelevant.
constexpr DWORD kDialogStyle = DS_SHELLFONT | DS_MODALFRAME | DS_CENTER | WS_POPUP | WS_CAPTION | WS_SYSMENU;
constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;

// Positions and sizes are dialog units, which scale with the font. The right and bottom margins
// are 7: 105 + 50 = 155 of 162, and 72 + 14 = 86 of 93. The About button uses IDCANCEL, the id
// Windows also sends for Esc and the close box. The combo box sorts as text, so "1024" comes
// before "640", and its height of 84 includes the dropped list.
constexpr WinDialogItem kSetupItems[] = {
    {IDOK, "BUTTON", "Go!", 7, 72, 50, 14, kChild | BS_DEFPUSHBUTTON | WS_TABSTOP},
    {IDC_RESOLUTION, "COMBOBOX", nullptr, 13, 17, 133, 84,
     kChild | CBS_DROPDOWN | CBS_SORT | WS_VSCROLL | WS_TABSTOP},
    {IDC_FULLSCREEN, "BUTTON", "Fullscreen", 13, 34, 48, 10, kChild | BS_AUTOCHECKBOX | WS_TABSTOP},
    {IDC_STATIC, "BUTTON", nullptr, 7, 7, 148, 56, kChild | BS_GROUPBOX},
    {IDCANCEL, "BUTTON", "About...", 105, 72, 50, 14, kChild | BS_DEFPUSHBUTTON | WS_TABSTOP},
    {IDC_FSAA, "BUTTON", "Fsaa", 13, 45, 31, 10, kChild | BS_AUTOCHECKBOX | WS_TABSTOP},
};

// Same margins as the setup dialog: 154 + 50 = 204 of 211, and 101 + 14 = 115 of 122.
constexpr WinDialogItem kAboutItems[] = {
    {IDOK, "BUTTON", "OK", 154, 101, 50, 14, kChild | BS_DEFPUSHBUTTON | WS_TABSTOP},
    {IDC_STATIC, "BUTTON", nullptr, 7, 4, 197, 92, kChild | BS_GROUPBOX},
    {IDC_STATIC, "STATIC", "Lumenrig", 19, 17, 53, 8, kChild | SS_LEFT},
    {IDC_STATIC, "STATIC", "A real-time demo in 3-D", 19, 28, 118, 8, kChild | SS_LEFT},
    {IDC_STATIC, "STATIC", "Engine: D3Kestrin", 19, 44, 118, 8, kChild | SS_LEFT},
    {IDC_STATIC, "STATIC", "Thirteen scenes, one track", 19, 54, 118, 8, kChild | SS_LEFT},
    {IDC_STATIC, "STATIC", "Music: the Lumenrig theme", 19, 71, 118, 8, kChild | SS_LEFT},
    {IDC_STATIC, "STATIC", "Thanks for watching.", 19, 80, 118, 8, kChild | SS_LEFT},
};

constexpr WinDialogTemplate kSetupDialog = {
    "D3Kestrin Setup", kDialogStyle, 0, 0, 162, 93, "MS Shell Dlg", 8,
    kSetupItems, static_cast<int>(std::size(kSetupItems))};

constexpr WinDialogTemplate kAboutDialog = {
    "About...", kDialogStyle, 0, 0, 211, 122, "MS Shell Dlg", 8,
    kAboutItems, static_cast<int>(std::size(kAboutItems))};

// 5 is the numeric value of RT_DIALOG. The sizes are those of the template structures, without the
// item arrays they point to.
constexpr WinResourceEntry kDialogResources[] = {
    {nullptr, IDD_SETUP, 5, &kSetupDialog, sizeof kSetupDialog},
    {nullptr, IDD_ABOUT, 5, &kAboutDialog, sizeof kAboutDialog},
};

}  // namespace

// The table is static, so the caller must not free it; count may be null.
extern "C" const WinResourceEntry* LrDialogResources(std::size_t* count) {
  if (count) *count = std::size(kDialogResources);
  return kDialogResources;
}
